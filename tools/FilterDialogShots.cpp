// The filter dialog as a click on a filter's button opens it: a date range, a multi-value text list and a
// pick list with check boxes.
#include "tools/WindowShot.h"

#include "Client/grid/EditFltr.h"
#include "Client/session/PFilterInfo.h"

#include <QListWidget>

namespace {

// The filter lives as long as the picture's program.
PFilterInfo &ShotFilter(int kind, const QString &caption, const QString &value, const QString &display)
{
    // The object is shared by the whole process, so a second call overwrites what the first
    // caller's reference shows. Fields not assigned here, such as the pick lists, keep their last
    // values.
    static PFilterInfo filter;
    filter.ksSfkId = kind;
    filter.FieldName = QStringLiteral("Polje");
    filter.Caption = caption;
    filter.FValue = value;
    filter.DisplayText = display;
    filter.NegationAllowed = QStringLiteral("1");
    filter.Negation = QStringLiteral("0");
    filter.EmptyAllowed = QStringLiteral("1");
    filter.Enabled = QStringLiteral("1");
    return filter;
}

std::unique_ptr<QWidget> Dialog(PFilterInfo &filter, const QString &range, const QString &multi)
{
    // The dialog stores the address of the filter, so the filter must outlive it. The filter and
    // both permissions are assigned before DoCreateComps is called.
    auto dialog = std::make_unique<TEditFilter>();
    dialog->FilterInfo = &filter;
    dialog->RangeValueAllowed = range;
    dialog->MultiValueAllowed = multi;
    dialog->FilterX = 120;
    dialog->FilterY = 120;
    dialog->FilterH = 22;
    dialog->DoCreateComps(dialog.get());
    return dialog;
}

std::unique_ptr<QWidget> DateRange(const QString &language)
{
    const bool svn = language == QLatin1String("SVN");
    // A range is two dates written yyyymmdd and joined by a semicolon, here 1 to 31 January 2024.
    return Dialog(ShotFilter(3, svn ? QStringLiteral("Datum računa") : QStringLiteral("Invoice date"),
                             QStringLiteral("20240101;20240131"), QString()),
                  QStringLiteral("1"), QStringLiteral("0"));
}

std::unique_ptr<QWidget> MultiValue(const QString &language)
{
    Q_UNUSED(language);
    auto dialog = Dialog(ShotFilter(1, QStringLiteral("Kraj"), QStringLiteral("Ljubljana;Kranj;Celje"),
                                    QStringLiteral("Ljubljana;Kranj;Celje")),
                         QStringLiteral("2"), QStringLiteral("0"));
    // Rows count from 0, so this selects the second one. It needs DoCreateComps to have filled
    // MSList already, because item() returns null for a row that does not exist.
    static_cast<TEditFilter *>(dialog.get())->MSList->item(1)->setSelected(true);
    return dialog;
}

std::unique_ptr<QWidget> ListBox(const QString &language)
{
    const bool svn = language == QLatin1String("SVN");
    PFilterInfo &filter = ShotFilter(4, svn ? QStringLiteral("Status") : QStringLiteral("State"),
                                     QStringLiteral("1;3"), QString());
    // Captions and PickValues line up by position, so both need the same number of entries. The
    // value "1;3" therefore stands for Confirmed and Paid.
    filter.PickList = svn ? QStringLiteral("V pripravi;Potrjen;Poslan;Plačan;Storniran")
                          : QStringLiteral("Draft;Confirmed;Sent;Paid;Cancelled");
    filter.PickValues = QStringLiteral("0;1;2;3;4");
    return Dialog(filter, QStringLiteral("0"), QStringLiteral("1"));
}

} // namespace

std::vector<TShot> FilterDialogShots()
{
    return {
        {"dialog-filter-date-range", DateRange},
        {"dialog-filter-multi", MultiValue},
        {"dialog-filter-listbox", ListBox},
    };
}
