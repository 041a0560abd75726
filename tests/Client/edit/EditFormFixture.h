/*
 * Puts metadata rows into the data module's tables, makes a form on them and reads back where its
 * controls ended up. Spec and tab builders collect column values, Metadata turns them into tables,
 * and Form attaches a request, a record and the fixed metrics. Both use ViewId, so a test that
 * changes it does so before calling either. Form stops short of the layout: the test runs
 * DoAfterCreate itself, and only then do the reading helpers have controls to find.
 */
#pragma once

// A record edit form over hand-filled metadata and a one-row record, with fixed metrics: every letter
// 7 pixels wide, a row 21 pixels high, a label 13, margins 19 (top margin 21, gap between rows 4).
// Fields are written with a small builder; geometry reads back as "x,y,w,h".

#include "Client/edit/TClientEdit.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/xml/XMLDocument.h"
#include "tests/Client/session/SessionTablesFixture.h"

#include <QLabel>
#include <QTabWidget>

#include <memory>
#include <vector>

// Values are kept as text, so an empty string can stand for a column left unset. Each builder call
// returns the same object, so a chain on a temporary has to be copied within its own expression,
// as the vector initializers do; a reference kept from it would dangle.
struct TSpecRow
{
    int Id = 0;
    QString Name;
    QString Tab = QStringLiteral("1");
    int Kind = 1;
    QString Visible = QStringLiteral("1");
    // The default width of 10 letters makes a control (10 + 2) x 7 = 84 pixels wide in the layout
    // tests.
    QString Line, AlignTo, Gap, Column, Width = QStringLiteral("10"), Memo, Before, Above, After, Extra, Label;
    QString Wizard, WizardConstr, Required = QStringLiteral("1"), WhenNode, PickValues, SetValue;
    // Zero means the place in the list decides the order; another value goes into both order
    // columns.
    int Order = 0;
    // Further columns of the row by name (EditEnabled, EditMask, EditServerCheck, ...).
    std::vector<std::pair<QString, QString>> More;

    // The default caption keeps the first letter and lowers the rest: "NAZIV" becomes "Naziv".
    TSpecRow(int id, const QString &name) : Id(id), Name(name), Label(name.left(1) + name.mid(1).toLower()) {}
    TSpecRow &OnTab(const QString &v) { Tab = v; return *this; }
    TSpecRow &OfKind(int v) { Kind = v; return *this; }
    TSpecRow &EditVisible(const QString &v) { Visible = v; return *this; }
    // One column takes a row count, a heading or layout directives. "0" stays on the previous row;
    // "3" after a first row at 25 gives 25 + 3 x 25 = 100.
    TSpecRow &InsertLine(const QString &v) { Line = v; return *this; }
    TSpecRow &AlignedTo(const QString &v) { AlignTo = v; return *this; }
    TSpecRow &EditGap(const QString &v) { Gap = v; return *this; }
    TSpecRow &EditColumn(const QString &v) { Column = v; return *this; }
    // A negative width ties the control to the right edge as well, and "0" makes it fill the
    // width.
    TSpecRow &DisplayWidth(const QString &v) { Width = v; return *this; }
    // A negative count lets the control grow with the bottom edge, and "0" makes it fill the
    // height.
    TSpecRow &MemoLines(const QString &v) { Memo = v; return *this; }
    TSpecRow &TextBefore(const QString &v) { Before = v; return *this; }
    TSpecRow &TextAbove(const QString &v) { Above = v; return *this; }
    TSpecRow &TextAfter(const QString &v) { After = v; return *this; }
    TSpecRow &Settings(const QString &v) { Extra = v; return *this; }
    TSpecRow &Caption(const QString &v) { Label = v; return *this; }
    TSpecRow &WizardInput(const QString &v) { Wizard = v; return *this; }
    TSpecRow &WizardCondition(const QString &v) { WizardConstr = v; return *this; }
    TSpecRow &RequiredForLoad(const QString &v) { Required = v; return *this; }
    TSpecRow &EditWhenNode(const QString &v) { WhenNode = v; return *this; }
    TSpecRow &Picks(const QString &v) { PickValues = v; return *this; }
    TSpecRow &SetValueConstraint(const QString &v) { SetValue = v; return *this; }
    // Meant for columns without a member here: Metadata would define a column such as EditGap a
    // second time.
    TSpecRow &With(const QString &column, const QString &v) { More.emplace_back(column, v); return *this; }
    // The name must match exactly, case included. The first entry wins, and a column never given
    // reads as empty.
    QString Column_(const char *column) const
    {
        for (const auto &c : More)
            if (c.first == QLatin1String(column))
                return c.second;
        return QString();
    }
};

struct TTabRow
{
    int Id;
    QString Caption;
    QString GridStyle = QStringLiteral("0");
    QString Visible = QStringLiteral("1");
    QString OnDemand = QStringLiteral("0");
    // Left empty, the code is made from the id: tab 1 gets "T1".
    QString Code;

    TTabRow(int id, const QString &caption) : Id(id), Caption(caption) {}
    TTabRow &Style(const QString &v) { GridStyle = v; return *this; }
    TTabRow &Shown(const QString &v) { Visible = v; return *this; }
    TTabRow &Demand(const QString &v) { OnDemand = v; return *this; }
    TTabRow &WithCode(const QString &v) { Code = v; return *this; }
};

// The view's one tab "Osnovno", which most forms of these tests lay out on.
inline const std::vector<TTabRow> OneTab = {TTabRow(1, QStringLiteral("Osnovno"))};

class EditFormTest : public SessionTablesTest
{
protected:
    // ksDM gets a plain pointer; dm keeps the ownership.
    EditFormTest() { ksDM = dm.get(); }

    // The view (ViewId, 1 unless a test sets it) with its tabs and fields; the record holds a value for every
    // field named in recordFields ("Name:s"), all "v" + name unless values says otherwise.
    void Metadata(const std::vector<TTabRow> &tabs, const std::vector<TSpecRow> &specs, const QString &view = {},
                  const QString &minWidth = {}, const QString &minHeight = {}, const QString &treeIsLeaf = {})
    {
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;Caption:s;TreeIsLeafField:s;EditMinWidth:s;EditMinHeight:s"),
                  {{Variant(ViewId), Variant(view.isEmpty() ? QStringLiteral("Partnerji") : view), Variant(treeIsLeaf),
                    Variant(minWidth), Variant(minHeight)}});
        // Tabs are numbered from 1 in list order. The cells of a row follow the column list given
        // to FillTable, so the two change together.
        std::vector<std::vector<Variant>> tabRows;
        int order = 0;
        for (const TTabRow &t : tabs)
            tabRows.push_back({Variant(t.Id), Variant(ViewId), Variant(t.Code.isEmpty() ? QStringLiteral("T%1").arg(t.Id) : t.Code),
                               Variant(t.Caption), Variant(++order), Variant(t.GridStyle), Variant(t.Visible),
                               Variant(t.OnDemand), Variant(QString()), Variant(QString()), Variant(QString())});
        FillTable(dm->ksEditTabCDS.get(),
                  QStringLiteral("ksEditTabId:i;ksViewId:i;Code:s;Caption:s;FOrder:i;GridStyle:s;Visible:s;TabOnDemand:s;"
                                 "Tab_ksViewId:s;VisConstraintFields:s;UpdConstraintFields:s"),
                  tabRows);
        std::vector<std::vector<Variant>> rows;
        // The extra columns of all fields are gathered before a row is built, because every row
        // needs a cell for each. MultiValue, Localizable and Description are left out, having
        // fixed columns already.
        QStringList more;
        for (const TSpecRow &s : specs)
            for (const auto &c : s.More)
                if (!more.contains(c.first) && c.first != QLatin1String("MultiValue") &&
                    c.first != QLatin1String("Localizable") && c.first != QLatin1String("Description"))
                    more << c.first;
        order = 0;
        for (const TSpecRow &s : specs) {
            // The counter moves on even for a field with its own Order: the third field gets 30
            // whatever the second one set.
            order += 10;
            // Values go by position, 28 of them, in the order of the column list below. A value
            // added in only one of the two places would shift the cells after it.
            rows.push_back({Variant(s.Id), Variant(ViewId), Variant(s.Name), Variant(s.Order ? s.Order : order),
                            Variant(s.Order ? s.Order : order), Variant(s.Required), Variant(s.Label), Variant(s.Kind),
                            Variant(s.Tab), Variant(s.Width), Variant(s.Visible), Variant(s.WhenNode), Variant(s.Line),
                            Variant(s.AlignTo), Variant(s.Gap), Variant(s.Column), Variant(s.Before), Variant(s.Above),
                            Variant(s.After), Variant(s.Extra), Variant(s.Memo), Variant(s.Wizard),
                            Variant(s.WizardConstr), Variant(s.SetValue), Variant(s.PickValues), Variant(s.Column_("MultiValue")),
                            Variant(s.Column_("Localizable")), Variant(s.Column_("Description"))});
            for (const QString &column : more) {
                // A field that lacks this column gets an empty cell, which keeps the rows equally
                // long.
                QString v;
                for (const auto &c : s.More)
                    if (c.first == column)
                        v = c.second;
                rows.back().push_back(Variant(v));
            }
        }
        // Built in the same order as the extra cells. Each name brings its own leading semicolon,
        // so the text joins straight onto the fixed list and is empty when there are no extras.
        QString moreDefs;
        for (const QString &column : more)
            moreDefs += QLatin1Char(';') + column + QStringLiteral(":s");
        FillTable(dm->ksViewSpecCDS.get(),
                  QStringLiteral("ksViewSpecId:i;ksViewId:i;FieldName:s;FOrder:i;EditOrder:i;RequiredForLoad:s;"
                                 "EditDisplayLabel:s;ksSfkId:i;ksEditTabId:s;EditDisplayWidth:s;EditVisible:s;"
                                 "EditWhenNode:s;InsertLine:s;EditVerticalAlignTo:s;EditGap:s;EditColumn:s;TextBefore:s;"
                                 "TextAbove:s;TextAfter:s;ExtraEditSettings:s;MemoLines:s;WizardInput:s;"
                                 "WizardinputConstrFields:s;SetValueConstraintFields:s;PickValues:s;MultiValue:s;"
                                 "Localizable:s;Description:s") + moreDefs,
                  rows);
        // The ids that OfKind refers to; 1 is the default of a spec row.
        FillTable(dm->ksSfkCDS.get(), QStringLiteral("ksSfkId:i;Code:s"),
                  {{Variant(1), Variant(QStringLiteral("TEXT"))},
                   {Variant(2), Variant(QStringLiteral("INTEGER"))},
                   {Variant(21), Variant(QStringLiteral("TAB"))},
                   {Variant(2004), Variant(QStringLiteral("CHECK"))}});
    }

    // A form whose record has the named text fields ("A;B;C"), each holding its values entry.
    TClientEdit &Form(const QString &recordFields, bool isInsert = false, const QStringList &values = {},
                      std::unique_ptr<TClientEdit> made = {})
    {
        // A second call destroys the earlier form, so references and control pointers taken from
        // it are no longer valid. A caller can pass in a form it has already prepared.
        form = made ? std::move(made) : std::make_unique<TClientEdit>();
        TClientEdit &f = *form;
        // The request is assigned before its body is filled, as a later assignment would replace
        // the values set below.
        f.Request = dm->GetNullRequest(*f.RequestDoc);
        f.Request.Body().Set_Master_ksViewId(ViewId);
        f.Request.Body().Set_MasterViewIsInsert(isInsert);
        QStringList defs;
        std::vector<Variant> row;
        const QStringList names = recordFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (int i = 0; i < names.size(); ++i) {
            defs << names[i] + QStringLiteral(":s");
            // Values pair with names by position: "A;B" with one value "x" gives A "x" and B "vB".
            // An empty string counts as a given value.
            row.push_back(Variant(i < values.size() ? values[i] : QStringLiteral("v") + names[i]));
        }
        // Without names the form gets neither a record nor a packet.
        if (!names.isEmpty()) {
            const QByteArray packet = TestPacket(defs.join(QLatin1Char(';')), {row});
            f.ClientDataSet->SetData(packet);
            f.ClientDataSet->First();
            // The show step's load takes the packet in place of the server's.
            f.ClientDataSetBase64Data = QString::fromLatin1(packet.toBase64());
        }
        SetMetrics(f);
        return f;
    }

    static void SetMetrics(TClientEdit &f)
    {
        // The widest line counts and the font is ignored: "  Glava" over "  računa" is 8 x 7 = 56.
        // Empty text measures 0.
        f.TextWidthOf = [](const QFont &, const QString &text) {
            int widest = 0;
            for (const QString &line : text.split(QStringLiteral("\r\n")))
                widest = std::max(widest, int(line.size()) * 7);
            return widest;
        };
        // The same height for any text and font, so the number of lines in a heading is not
        // reflected here.
        f.TextHeightOf = [](const QFont &, const QString &) { return 13; };
        // Each measure is set as current and as default alike, since after a field with a larger
        // font the next one is expected back at the form's own height.
        f.defAvgLetterWidth = f.AvgLetterWidth = 7;
        f.defMaxLetterWidth = f.MaxLetterWidth = 7;
        f.defCompHeight = f.CompHeight = 21;
        f.defCompItemHeight = f.CompItemHeight = 15;
        f.defLabelHeight = f.LabelHeight = 13;
        // With these the first row starts at 21 + 4 = 25 and the next at 25 + 21 + 4 = 50.
        // Controls after a widest caption of 28 pixels start at 19 + 28 = 47.
        f.LeftMargin = 19;
        f.TopMargin = 21;
        f.Offset = 4;
    }

    QWidget *Control(const QString &name) const { return form->CompListControl(name); }

    QString Geometry(const QString &name) const
    {
        // A field left out of the layout has no control and reads as "none". Positions are
        // relative to the control's parent, not to the form.
        const QWidget *c = Control(name);
        if (!c)
            return QStringLiteral("none");
        return QStringLiteral("%1,%2,%3,%4").arg(c->x()).arg(c->y()).arg(c->width()).arg(c->height());
    }

    // The component just before the control: its caption label.
    QLabel *CaptionOf(const QString &name) const
    {
        // This goes by component order, not by place on screen, so it also finds a check box's
        // caption, which sits to the right. The result is null if that component is not a label.
        return qobject_cast<QLabel *>(form->Component(form->ComponentIndex(Control(name)) - 1));
    }

    // The labels of a marker on the field's tab that carry the tag.
    std::vector<QLabel *> Labels(int marker, int tag = -1) const
    {
        // Searches the components of the whole form, in their order. The marker is read from the
        // DragCursor property and the field id from Tag; a negative tag accepts any field.
        std::vector<QLabel *> result;
        for (int i = 0; i < form->ComponentCount(); ++i)
            if (auto *l = qobject_cast<QLabel *>(form->Component(i)))
                if (l->property("DragCursor").toInt() == marker && (tag < 0 || l->property("Tag").toInt() == tag))
                    result.push_back(l);
        return result;
    }

    QString Token(const QString &name) const
    {
        // The semicolons on both sides keep a search for ";1;" from matching inside ";12;".
        return QStringLiteral(";%1;").arg(form->ComponentIndex(Control(name)));
    }

    bool Shown(const QString &name) const
    {
        const QWidget *c = Control(name);
        // isHidden looks at the control's own state; isVisible would also need every parent to be
        // on screen.
        return c && !c->isHidden();
    }

    std::unique_ptr<TClientEdit> form;
    // The view that Metadata and Form fill and open.
    int ViewId = 1;
};
