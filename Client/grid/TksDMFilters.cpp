/*
 * Keeps filter values in the registry and turns stored filter values into the text a user sees.
 * The values lie under one key path built from server, database and user, which must be set
 * beforehand, once in the user's tree and once in the computer's; both can be copied into a
 * request. For display, a value first has its placeholders resolved, is then formatted by its
 * field kind, and otherwise goes through a lookup that either runs at once or is added to a
 * request. Values with several parts take that path part by part, and the caption methods then add
 * range words or commas.
 */
#include "Client/session/TksDM.h"

#include "Client/controls/kDBDuration.h"
#include "Client/controls/kSQLLookup.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kFieldReferences.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/session/kSessionControls.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/os/Registry.h"
#include "Platform/rtl/DateFormat.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/MaskEdit.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Every string value of the key, in the order the store lists them; a missing key adds nothing.
void AddStringValues(TRegRoot root, const QString &key, const IXMLGlobalFilterValuesList &list)
{
    TRegistry reg(root);
    if (!reg.OpenKeyReadOnly(key))
        return;
    for (const QString &name : reg.GetValueNames()) {
        // Only the two text types are taken; numbers and binary values under the key are passed
        // over.
        if (reg.GetDataType(name) != TRegDataType::rdString && reg.GetDataType(name) != TRegDataType::rdExpandString)
            continue;
        const IXMLGlobalFilterValues item = list.Add();
        item.Set_FieldName(name);
        item.Set_Value(reg.ReadString(name));
    }
}

} // namespace

QString TksDM::FilterValuesKey() const
{
    // An empty server name leaves its level out, as the user's other values do.
    QString key = QStringLiteral("\\SOFTWARE\\Sorvel\\dv\\Client\\");
    // With a server name the path runs Client, server, database, user, FilterValues; without one
    // the database follows Client directly.
    if (!PlainSQLServerName.isEmpty())
        key += PlainSQLServerName + QLatin1Char('\\');
    return key + SQLDatabaseName + QLatin1Char('\\') + UserName + QStringLiteral("\\FilterValues");
}

void TksDM::AddAllGlobalFilters(const IXMLRequest &Request)
{
    const IXMLGlobalFilterValuesList list = Request.Body().GlobalFilterValues();
    // Emptied first, so a request used again does not collect the values twice.
    list.Clear();
    // A name kept in both trees goes twice, the user's first.
    AddStringValues(HKEY_CURRENT_USER, FilterValuesKey(), list);
    AddStringValues(HKEY_LOCAL_MACHINE, FilterValuesKey(), list);
}

namespace {

// Values without this sign skip the search among the variables.
const QChar SectionSign(0x00A7);

bool IsPreferenceToken(const QString &value)
{
    return value == QStringLiteral("§USERPREFERENCE§") || value == QStringLiteral("§USERPREFERENCEFIXED§");
}

// A word of SystemCaptions; before they are localised after log-in, the built-in text.
QString CaptionOf(const TksDM &dm, int id, const QString &builtIn)
{
    const QString caption = dm.SystemCaption(id);
    return caption.isEmpty() ? builtIn : caption;
}

bool OneOf(int kind, std::initializer_list<int> kinds) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); }

// The kinds of the display table; any kind not listed shows a pick list when it has one, else its lookup.
enum class TFilterShow { Masked, Plain, Date, Duration, Float, PickList, Lookup };

// The order of the tests matters: a kind with a fixed display keeps it even when pick values are
// given, so kind 3 is shown as a date. Kinds 4, 8, 10 and 384 count as pick lists even without
// values.
TFilterShow ShowForKind(int kind, const QString &pickValues)
{
    if (OneOf(kind, {1, 33, 77, 78, 79, 80, 81, 88, 90, 94, 2026, 2027, 2045, 2046, 2063, 2064, 2075, 2094, 2104, 2109,
                     90001, 90002, 90003, 90004}))
        return TFilterShow::Masked;
    if (OneOf(kind, {2, 89, 2056, 2073, 2074, 91, 92}))
        return TFilterShow::Plain;
    if (OneOf(kind, {3, 24, 30, 31, 45, 48, 115, 2018, 2019, 2020, 2021, 2031, 2095, 2107, 2108}))
        return TFilterShow::Date;
    if (kind == 2098 || kind == 2099)
        return TFilterShow::Duration;
    if (kind == 5)
        return TFilterShow::Float;
    if (OneOf(kind, {4, 8, 10, 384}) || !pickValues.isEmpty())
        return TFilterShow::PickList;
    return TFilterShow::Lookup;
}

// The value through the edit mask as the masked edit shows it.
QString MaskedText(const QString &value, const QString &editMask)
{
    // The edit control is never shown; it only applies the mask to the text.
    TMaskEdit edit;
    edit.SetEditMask(editMask);
    edit.SetText(value);
    return edit.EditText();
}

QString PickListText(const QString &value, const QString &pickValues, const QString &pickList)
{
    const QStringList values = pickValues.split(QLatin1Char(';'));
    const QStringList texts = pickList.split(QLatin1Char(';'));
    // Values and texts are paired by position: with "1;2" and "Yes;No" the value "2" gives "No".
    // Lists of different length cannot be paired, so the raw value is shown; a value missing from
    // a proper list gives empty text.
    if (values.size() != texts.size())
        return value;
    for (qsizetype i = 0; i < values.size(); ++i)
        if (values[i].compare(value, Qt::CaseInsensitive) == 0)
            return texts[i];
    return QString();
}

// A stored number is written in the invariant form, one the user typed in theirs.
bool ReadNumber(const QString &value, double &number)
{
    bool ok = false;
    // The invariant form is tried first and wins where both could read the text: "1.5" is one and
    // a half whatever the user's settings, and "1,5" is left to TryStrToFloat.
    number = value.trimmed().toDouble(&ok);
    return ok || TryStrToFloat(value, number);
}

// 0 when the value is no number.
double NumberOf(const QString &value)
{
    double number = 0;
    return ReadNumber(value, number) ? number : 0;
}

// The conversion error when the value is no number.
double StoredNumber(const QString &value)
{
    double number = 0;
    // StrToFloat is reached only after both readings have failed, so that its error reaches the
    // caller.
    return ReadNumber(value, number) ? number : StrToFloat(value);
}

int BodyId(const IXMLBody &body, const char *name)
{
    // A missing, empty or non-numeric entry gives -1, the same value the lookup call passes when
    // there is no frame.
    bool ok = false;
    const int id = body.ChildValue(name).trimmed().toInt(&ok);
    return ok ? id : -1;
}

} // namespace

QString TksDM::Get_GlobalFilter(const QString &FilterName)
{
    TRegistry reg(HKEY_CURRENT_USER);
    // A key that cannot be opened reads as an empty value, so callers cannot tell it from a filter
    // stored empty.
    return reg.OpenKeyReadOnly(FilterValuesKey()) ? reg.ReadString(FilterName) : QString();
}

QString TksDM::Get_ComputerFilter(const QString &FilterName)
{
    TRegistry reg(HKEY_LOCAL_MACHINE);
    return reg.OpenKeyReadOnly(FilterValuesKey()) ? reg.ReadString(FilterName) : QString();
}

void TksDM::Put_GlobalFilter(const QString &FilterName, const QString &Value)
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (reg.OpenKey(FilterValuesKey(), true))
        reg.WriteString(FilterName, Value);
}

void TksDM::Put_ComputerFilter(const QString &FilterName, const QString &Value)
{
    TRegistry reg(HKEY_LOCAL_MACHINE);
    const QString key = FilterValuesKey();
    // An unchanged value returns before the key is opened for writing, so a user without write
    // rights to the computer's tree gets no warning when there is nothing to save.
    if (reg.OpenKeyReadOnly(key) && reg.ValueExists(FilterName) && reg.ReadString(FilterName) == Value)
        return;
    if (!reg.OpenKey(key, true)) {
        ShowWarningBox(DoLocalize(633, QStringLiteral("Vrednost filtra \"%s1%\" ni bilo moč shraniti v register."), {FilterName}) +
                       QStringLiteral("\r\n") +
                       DoLocalize(634, QStringLiteral("Preverite vaše pristojnosti zapisovanja v register v mapo %s1%."),
                                  {QStringLiteral("HKEY_LOCAL_MACHINE") + key}));
        return;
    }
    reg.WriteString(FilterName, Value);
}

// The loop resolves placeholders into a plain value, and the switch then formats it by Sfk. An
// empty result has several meanings: an empty value, a pick value not in its list, a lookup that
// could not be set up, or one that was added to AddLookupToRequest.
QString TksDM::FilterGetDisplayTextForValue(QObject *Sender, const QString &FieldName, int Sfk, int ksViewSpecId,
                                            const QString &MasterValue, const QString &Value,
                                            const QString &PickValues, const QString &PickList,
                                            const QString &EditMask, const QString &DisplayFormat,
                                            IXMLRequest *AddLookupToRequest)
{
    QString value = Value;
    // Copies, because a variable found below can bring pick lists of its own.
    QString pickValues = PickValues;
    QString pickList = PickList;
    // Only a variable whose value again contains the section sign starts another round. The count
    // stops variables that refer to each other in a circle; the last text found is then formatted
    // as it stands.
    for (int resolutions = 0;; ++resolutions) {
        // Tested in every round, since a variable may itself hold a preference token.
        if (IsPreferenceToken(value))
            value = GetUserPreference(FieldName);
        if (value.isEmpty())
            return QString();
        // Query text is not run here; a fixed caption takes its place. The match needs capitals
        // and the blank after the word.
        if (value.contains(QStringLiteral("SELECT ")))
            return CaptionOf(*this, 604, QStringLiteral("<naknadno>"));
        QString out;
        if (IsDatePlaceholder(value)) {
            // Written as year, month and day, the stored form that the date display below reads.
            value = DateToYmdText(EvaluateDatePlaceholder(value));
        } else if (IsFormattedDatePlaceholder(value)) {
            value = FormatDatePlaceholder(value);
        } else if (value == QStringLiteral("§LOGINTIME§")) {
            // In this format nn stands for minutes, as mm means months.
            value = FormatDateTime(QStringLiteral("yyyymmdd hh:nn"), LoginTime);
        } else if (SessionVariableValue(Sender, value, out)) {
            value = out;
        } else if (value == QStringLiteral("@EMPTY@")) {
            // The empty and not-empty marks return finished captions, so neither mask nor lookup
            // touches them.
            return CaptionOf(*this, 572, QStringLiteral("<Prazno>"));
        } else if (value == QStringLiteral("@NOTEMPTY@")) {
            return CaptionOf(*this, 573, QStringLiteral("<Izpolnjeno>"));
        } else {
            TClientDataSetRecords variables(ksVariableCDS.get());
            // A null source tells the search that the variables are not loaded.
            TRecordSource *variableSource = ksVariableCDS->Active() ? &variables : nullptr;
            QString offset;
            if (value.contains(SectionSign) && LocateVariablePlaceholder(value, offset, variableSource)) {
                const QString found = VarToStr(VariableRecordValue(variableSource, offset, false));
                if (found.contains(SectionSign) && resolutions + 1 < kMaxVariableResolutions) {
                    value = found;
                    continue;
                }
                value = found;
                // Read from the record on which the search stopped, so nothing may move
                // ksVariableCDS in between. The variable's lists replace the caller's even when
                // they are empty, which can turn a pick list into a lookup.
                if (const TField *f = ksVariableCDS->FindField(QStringLiteral("PickList")))
                    pickList = f->AsString();
                if (const TField *f = ksVariableCDS->FindField(QStringLiteral("PickValues")))
                    pickValues = f->AsString();
            }
        }
        break;
    }

    // The resolved pick values decide here, not the ones passed in.
    switch (ShowForKind(Sfk, pickValues)) {
    case TFilterShow::Masked:
        return EditMask.isEmpty() ? value : MaskedText(value, EditMask);
    case TFilterShow::Plain:
        return value;
    case TFilterShow::Date:
        return StoredDateTimeToDisplayText(value);
    case TFilterShow::Duration:
        // Both kinds store whole seconds, as the filter dialog writes them; 2099 also shows the seconds.
        return DurationToText(Variant(NumberOf(value)), Sfk == 2099);
    case TFilterShow::Float:
        // Without a format the text is returned untouched; with one, text that is not a number
        // raises the conversion error.
        return DisplayFormat.isEmpty() ? value : FormatFloat(DisplayFormat, StoredNumber(value));
    case TFilterShow::PickList:
        return PickListText(value, pickValues, pickList);
    case TFilterShow::Lookup:
        break;
    }

    // The sender need not be a grid frame; without one the view, layout and tree ids go in as -1.
    auto *frame = dynamic_cast<IksGridFrame *>(Sender);
    TkSQLLookup lookup;
    const IXMLBody frameBody = frame ? frame->Request().Body() : IXMLBody();
    if (!CustomizeSQLLookup(Sender, &lookup, Sfk, ksViewSpecId, frame ? frame->Current_ksScreenViewId() : -1,
                            frame ? frame->Current_ksScreenViewLayoutId() : -1, frame ? frame->Current_ksLayoutId() : -1,
                            QString(), true, frame ? BodyId(frameBody, "ksProgTreeId") : -1,
                            frame ? BodyId(frameBody, "Original_ksProgTreeId") : -1))
        return QString();
    // Narrows the lookup to the master's value, but only when the lookup has a key field and the
    // master a value.
    if (!lookup.LookupKeyField.isEmpty() && !MasterValue.isEmpty())
        lookup.LookupPrefixKey = MasterValue;
    lookup.KeyValue = value;
    // Without a request the lookup runs now and gives its text. With one it is only added, under
    // FieldName, and the empty result means that the text is still to come.
    if (!AddLookupToRequest) {
        lookup.DoRefresh();
        return lookup.GetDisplayText();
    }
    QString fieldValues;
    // A lookup filter may refer to other fields, whose values come from the frame's filters;
    // without a frame the text stays empty.
    if (frame && !lookup.LookupSQLFilter.isEmpty())
        GatherFieldValuesText(lookup.LookupSQLFilter, nullptr, true, fieldValues, &frame->Filters());
    AddLookupItem(AddLookupToRequest->Body(), lookup, lookup.KeyValue, false, fieldValues).Set_FieldName(FieldName);
    return QString();
}

QString TksDM::FilterGetDisplayTextForMultiValue(QObject *Sender, const QString &FieldName, int Sfk, int ksViewSpecId,
                                                 const QString &MasterValue, const QString &MultiValue,
                                                 const QString &PickValues, const QString &PickList,
                                                 const QString &EditMask, const QString &DisplayFormat,
                                                 IXMLRequest *AddLookupToRequest)
{
    // Without a semicolon the value takes the single path unchanged.
    if (!MultiValue.contains(QLatin1Char(';')))
        return FilterGetDisplayTextForValue(Sender, FieldName, Sfk, ksViewSpecId, MasterValue, MultiValue, PickValues,
                                            PickList, EditMask, DisplayFormat, AddLookupToRequest);
    QStringList texts;
    // Empty parts are kept, since GetFilterCaption tells lower from upper bound by position: ";20"
    // stays ";20". With a request each lookup part adds its own item, and three such parts return
    // just ";;".
    for (const QString &part : MultiValue.split(QLatin1Char(';')))
        texts.append(FilterGetDisplayTextForValue(Sender, FieldName, Sfk, ksViewSpecId, MasterValue, part, PickValues,
                                                  PickList, EditMask, DisplayFormat, AddLookupToRequest));
    return texts.join(QLatin1Char(';'));
}

QString TksDM::TvoriFilterCaption(int ValueType, const QString &FilterValue, const QString &FilterDisplayText)
{
    // The two marks already have a complete caption, which must not get range words in front.
    if (FilterDisplayText.isEmpty() || FilterValue == QStringLiteral("@EMPTY@") ||
        FilterValue == QStringLiteral("@NOTEMPTY@"))
        return FilterDisplayText;
    return GetFilterCaption(ValueType, FilterDisplayText);
}

QString TksDM::GetFilterCaption(int ValueType, const QString &FilterDisplayText)
{
    if (FilterDisplayText.isEmpty())
        return QString();
    // The ids choose the words for each bound: types 1 and 6 use "od" and "do", type 3 has the
    // strict word for the lower bound, type 4 for the upper and type 5 for both.
    int lower = 0, upper = 0;
    switch (ValueType) {
    case 1: case 6: lower = 561; upper = 562; break;
    case 3: lower = 563; upper = 562; break;
    case 4: lower = 561; upper = 564; break;
    case 5: lower = 563; upper = 564; break;
    // Other types are lists rather than ranges, so "A;B" becomes "A, B".
    default: {
        QString caption = FilterDisplayText;
        return caption.replace(QLatin1Char(';'), QStringLiteral(", "));
    }
    }
    auto word = [this](int id) {
        switch (id) {
        case 561: return CaptionOf(*this, id, QStringLiteral("od"));
        case 562: return CaptionOf(*this, id, QStringLiteral("do"));
        case 563: return CaptionOf(*this, id, QStringLiteral("večje od"));
        default: return CaptionOf(*this, id, QStringLiteral("manjše od"));
        }
    };
    // Only the first semicolon divides the bounds. With type 1, "10;20" gives "od 10 do 20", ";20"
    // gives "do 20" and a lone "10" gives "od 10".
    const qsizetype semicolon = FilterDisplayText.indexOf(QLatin1Char(';'));
    const QString from = semicolon < 0 ? FilterDisplayText : FilterDisplayText.left(semicolon);
    const QString to = semicolon < 0 ? QString() : FilterDisplayText.mid(semicolon + 1);
    QString caption;
    if (!from.isEmpty())
        caption = word(lower) + QLatin1Char(' ') + from;
    if (!to.isEmpty()) {
        // The blank is added only after a lower bound, so a caption with just an upper bound does
        // not start with one.
        if (!caption.isEmpty())
            caption += QLatin1Char(' ');
        caption += word(upper) + QLatin1Char(' ') + to;
    }
    return caption;
}
