/*
 * Paints one cell of text for each entry in Sections, laid side by side from the left edge. The
 * painter takes widths, texts and data columns as it finds them and asks the grid only for the
 * field behind a column, whose name selects a settings line. Grid and footer point at each other,
 * so attaching and destroying must keep both pointers in step.
 */
#include "Client/controls/kCSFooterControl.h"

#include "Client/controls/kCSDBGrid.h"
#include "Client/helpers/kStyleSettings.h"
#include "Platform/data/DataSet.h"
#include "Platform/data/Field.h"
#include "Platform/ui/ExitVeto.h"

#include <QPainter>

TkCSFooterControl::TkCSFooterControl(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents); // it takes no clicks
}

TkCSFooterControl::~TkCSFooterControl()
{
    // The grid's pointer is cleared only when it still refers to this footer; a grid that has
    // since been given another one keeps it.
    if (grid && grid->FooterComponent() == this)
        grid->footer = nullptr;
}

void TkCSFooterControl::SetGridComponent(TkCSDBGrid *value)
{
    // Stored before the grid is told, so GridComponent() already answers during
    // SetFooterComponent. A grid that has a footer keeps its own.
    grid = value;
    if (grid && !grid->FooterComponent())
        grid->SetFooterComponent(this);
}

void TkCSFooterControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    const QFont base = parentWidget() ? parentWidget()->font() : font();
    int x = 0;
    for (size_t k = 0; k < Sections.size(); ++k) {
        const Section &s = Sections[k];
        const QRect r(x, 0, s.Width, height());
        x += s.Width;
        TFont look;
        look.Font = base;
        look.Color = clBlue;
        TField *f = nullptr;
        if (grid && s.DataColumn >= 0)
            f = grid->ColumnField(s.DataColumn);
        if (f) {
            for (const QString &line : ExtraLayoutSettingsField) {
                if (line.section(QLatin1Char('='), 0, 0).compare(f->FieldName(), Qt::CaseInsensitive) != 0)
                    continue;
                // A setting without "=" names a field of the current record that holds the settings. A
                // wrong one (no such field, no colour) must not break the painting: it goes to the
                // application's handler and the section keeps the standard look.
                try {
                    // Everything after the first "=" is taken: "AMOUNT=FOOTERFONTCOLOR=clRed"
                    // leaves "FOOTERFONTCOLOR=clRed", which still holds a "=" and so is used
                    // directly.
                    QString settings = line.section(QLatin1Char('='), 1);
                    if (!settings.contains(QLatin1Char('=')))
                        settings = f->DataSet()->FieldByName(settings)->AsString();
                    ExtraLayoutSettings.clear();
                    ApplyStyleSettings(look, settings, &ExtraLayoutSettings, QStringLiteral("FOOTER"));
                } catch (...) {
                    ReportUiError(std::current_exception());
                }
                break;
            }
            // Comes after the settings, so these fields are bold whatever style the settings gave.
            if (f->FieldName().startsWith(QLatin1String("999.")))
                look.Font.setBold(true);
        }
        p.setFont(look.Font);
        p.setPen(ColorToQColor(look.Color));
        p.drawText(r.adjusted(0, 2, -4, 0), Qt::AlignRight | Qt::AlignTop, s.Text);
        p.setPen(QColor(Qt::gray).lighter(130)); // silver
        p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 2);
        if (k + 1 < Sections.size()) {
            p.drawLine(r.left(), r.bottom() - 3 + 1, width(), r.bottom() - 3 + 1);
            p.setPen(Qt::white);
            p.drawLine(r.left(), r.bottom() - 2 + 1, width(), r.bottom() - 2 + 1);
        }
    }
}
