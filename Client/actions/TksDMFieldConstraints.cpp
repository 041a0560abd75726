// The value rules of a field's view specification (obligatory, mask, length, bounds, kind checks), the
// obligatory state of a field, the root filter values of an action, the deferred grid refresh and GUIDs.

#include "Client/session/TksDM.h"
#include "Client/actions/KindValidators.h"

#include "Client/grid/GridMetadata.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kDataSetHelpers.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kFieldReferences.h"
#include "Client/helpers/kIdentifierValidators.h"
#include "Client/helpers/kMaskValidation.h"
#include "Client/helpers/kPaymentReferences.h"
#include "Client/helpers/kRecordConditions.h"
#include "Client/helpers/kStringCipher.h"
#include "Client/helpers/kSystemVariables.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"

#include <QUuid>

// Puts the break before a new line instead of after it, so the text never ends in an empty line:
// "A" followed by "B" gives A, a break, then B. This lets several checks report into the same
// text.
void AppendMessageLine(const QString &Line, QString &Text)
{
    if (!Text.isEmpty())
        Text += QStringLiteral("\r\n");
    Text += Line;
}

// Gives the GUID in braces and upper case. If none could be created the text is empty, so callers
// can test for that instead of comparing with a null GUID.
void NewGuidText(QString &Text)
{
    const QUuid id = QUuid::createUuid();
    Text = id.isNull() ? QString() : id.toString(QUuid::WithBraces).toUpper();
}

namespace {

// Only the exact text "1" counts as set; an empty value or any other text means off.
bool VariableIsSet(TksDM &dm, const char *code)
{
    return dm.VariableText(QString::fromLatin1(code)) == QLatin1String("1");
}

// The leaf field's text of the current record; Known false when the view names none or the record lacks it.
QString LeafText(TksDM &dm, TClientDataSet *record, bool &known)
{
    // The column name comes from the current row of ksViewCDS, so that dataset must already stand
    // on the view being checked. Known lets callers tell a missing leaf field from one that is
    // merely empty.
    const QString name = MetaText(dm.ksViewCDS.get(), "TreeIsLeafField").trimmed();
    const TField *leaf = name.isEmpty() || !record ? nullptr : record->FindField(name);
    known = leaf != nullptr;
    return leaf ? leaf->AsString() : QString();
}

// A bound text of the current row: its conditional line, the variables, then the record's "[field]" values.
QString BoundText(TksDM &dm, TClientDataSet *record, const QString &rule, const QString &fieldName)
{
    // An empty result means that there is no bound, and CheckFieldConstraints then skips the
    // comparison. The steps run in a fixed order: the line is chosen first, so only its own
    // variables and references are expanded, and fields come after variables, so a reference
    // brought in by a variable is resolved too.
    if (rule.trimmed().isEmpty())
        return QString();
    QString value = rule;
    if (value.contains(QLatin1Char('!'))) {
        // The rows exist only for an open record. Without one the conditional line is chosen with
        // a null record.
        std::unique_ptr<TClientDataSetRecords> rows;
        if (record && record->Active())
            rows = std::make_unique<TClientDataSetRecords>(record);
        bool found = false;
        PickConditionalLine(rows.get(), rule, true, value, &dm.StructureVersions.Lines(), found);
        // When no conditional line applies, the bound doesn't hold for this row and is dropped.
        if (!found)
            return QString();
    }
    if (value.contains(QChar(0x00A7)))
        value = dm.PretvoriPrekoVsehSpremenljivk(nullptr, fieldName, value, false).ToString();
    // For a nested dataset the row that owns it is passed along as master, so that references can
    // be resolved against it as well. For a dataset that isn't nested, master is null.
    if (value.contains(QLatin1Char('[')) && record) {
        TDataSet *master = record->DataSetField() ? record->DataSetField()->DataSet() : nullptr;
        QString expanded;
        ExpandFieldReferences(value, record, false, expanded, master, 0, nullptr, QStringLiteral("["),
                              QStringLiteral("]"), 1, TReferenceQuoting::AsWritten);
        value = expanded;
    }
    return value;
}

using TKindCheck = bool (*)(const QString &caption, const QString &value, QString &message, bool allow99, bool ssccStrict);

// One row of the kind table. All checks share one signature, so each row ignores the flags it has
// no use for.
struct TKindValidator
{
    // The ksSfkId of the view specification; it must be unique in the table, as the search stops
    // at the first match.
    int Kind;
    bool Reference; // payment references: "Polje: "caption": " and the message as it comes
    // A plain function pointer, so the lambdas in the table can't capture anything; whatever a
    // check needs has to come in as an argument.
    TKindCheck Check;
};

// Several kinds share one validator and differ only in a flag: 2063 and 2064, 79 and 88, 86 and
// 2028. When adding a row, mind the place of that flag, since the validators don't take their
// arguments in the same order.
const TKindValidator kKindValidators[] = {
        {77, false, [](const QString &c, const QString &v, QString &m, bool, bool) { return ValidateRegistrationNumber7(c, v, m, false); }},
        {2063, false, [](const QString &c, const QString &v, QString &m, bool, bool) { return ValidateRegistrationNumber10(c, v, m, false); }},
        {2064, false, [](const QString &c, const QString &v, QString &m, bool, bool) { return ValidateRegistrationNumber10(c, v, m, false, true); }},
        {90001, false, [](const QString &c, const QString &v, QString &m, bool, bool) { return ValidateGtin13(c, v, m, false); }},
        {90002, false, [](const QString &c, const QString &v, QString &m, bool, bool strict) { return ValidateSscc(strict, c, v, m, false); }},
        {90003, false, [](const QString &c, const QString &v, QString &m, bool, bool) { return ValidateNameCardCode10(c, v, m, false); }},
        {90004, false, [](const QString &c, const QString &v, QString &m, bool, bool) { return ValidateNameCardCode12(c, v, m, false); }},
        {2026, false, [](const QString &c, const QString &v, QString &m, bool, bool) { return ValidateUnitRegistrationNumber(c, v, m, false); }},
        {2027, false, [](const QString &c, const QString &v, QString &m, bool, bool) { return ValidateKidNumber(c, v, m, false); }},
        {2104, false, [](const QString &c, const QString &v, QString &m, bool, bool) { return ValidateLeiCode(c, v, m, false); }},
        {90, false, [](const QString &c, const QString &v, QString &m, bool, bool) { return ValidatePersonalRegistrationNumber(c, v, m, false); }},
        {81, false, [](const QString &c, const QString &v, QString &m, bool, bool) { return ValidateTaxNumber(c, v, m, false); }},
        {78, false, [](const QString &c, const QString &v, QString &m, bool, bool) { return ValidateAccountNumber(c, v, true, m); }},
        {79, false, [](const QString &c, const QString &v, QString &m, bool, bool) { return ValidateDomesticIban(c, v, false, m); }},
        {88, false, [](const QString &c, const QString &v, QString &m, bool, bool) { return ValidateDomesticIban(c, v, true, m); }},
        {86, false, [](const QString &c, const QString &v, QString &m, bool, bool) { return ValidateBicCode(c, v, m, true); }},
        {2028, false, [](const QString &c, const QString &v, QString &m, bool, bool) { return ValidateBicCode(c, v, m, false); }},
        {2040, false, [](const QString &c, const QString &v, QString &m, bool, bool) { return ValidateBeiCode(c, v, m); }},
        {2041, false, [](const QString &c, const QString &v, QString &m, bool, bool) { return ValidateIbeiCode(c, v, m); }},
        {80, true, [](const QString &, const QString &v, QString &m, bool a99, bool) { return ValidateModelReference(v, m, a99); }},
        {2075, true, [](const QString &, const QString &v, QString &m, bool a99, bool) { return ValidateSiReference(v, m, a99); }},
        {2109, true, [](const QString &, const QString &v, QString &m, bool a99, bool) { return ValidatePrefixedReference(v, m, a99); }},
        {2045, true, [](const QString &, const QString &v, QString &m, bool, bool) { return ValidateRfReference(v, m); }},
        {2046, true, [](const QString &, const QString &v, QString &m, bool, bool) { return ValidateFreeReference(v, m); }},
};

// Returns a pointer into the static table, which the caller doesn't own, or null for a kind that
// has no check.
const TKindValidator *KindValidator(int kind)
{
    for (const TKindValidator &v : kKindValidators)
        if (v.Kind == kind)
            return &v;
    return nullptr;
}

} // namespace

// Checks a value against the rule of its kind. A kind without a rule accepts any value. The data
// module may be null: the variables then count as off and the message stays untranslated. Raise
// has an effect only for kind 2064.
bool CheckKindValue(TksDM *dm, int Kind, const QString &FieldCaption, const QString &Value, QString &Message,
                    bool Raise)
{
    // Cleared first, so after a successful check no message from an earlier call remains.
    Message.clear();
    const TKindValidator *validator = KindValidator(Kind);
    if (!validator)
        return true;
    // This route bypasses the table, whose row for 2064 passes false where this call passes true.
    if (Raise && Kind == 2064)
        return ValidateRegistrationNumber10(FieldCaption, Value, Message, true, true);
    // The variables are read only for the kinds that use them: the reference kinds for the first
    // one, kind 90002 for the second.
    const bool allow99 = dm && validator->Reference && VariableIsSet(*dm, "PermitReferenceModule99");
    const bool strict = dm && Kind == 90002 && VariableIsSet(*dm, "SSCC_Enabled");
    QString message;
    if (validator->Check(FieldCaption, Value, message, allow99, strict))
        return true;
    // A reference message doesn't name the field, so the caption is put in front of it. The other
    // validators are given the caption themselves, and their finished text is only translated.
    if (validator->Reference)
        Message = (dm ? dm->DoLocalize(677, QStringLiteral("Polje:")) : QStringLiteral("Polje:")) +
                  QStringLiteral(" \"") + FieldCaption + QStringLiteral("\": ") + message;
    else
        Message = dm ? dm->DoLocalizeFromEnc(message) : message;
    return false;
}

// Decides from the current row of ksViewSpecCDS whether the field must be filled, so the caller
// has to position that dataset first. Without a row the field is optional. Value_Obligatory gives
// the basic state, and the condition in Value_ObligatoryConstrFields can then narrow it or, with
// code 0, decide alone.
bool TksDM::ViewSpecIsObligatory(TClientDataSet *ClientDataSet, bool CheckStatusConstraints)
{
    TClientDataSet *specs = ksViewSpecCDS.get();
    if (!specs || !specs->Active() || specs->Eof())
        return false;
    // Empty or non-numeric text counts as code 0.
    const int code = StrToIntDef(MetaText(specs, "Value_Obligatory").trimmed(), 0);
    bool known = false;
    const QString leafText = LeafText(*this, ClientDataSet, known);
    // Requires a known leaf field, so a view without one is never treated as having a leaf value
    // of 0.
    const bool leafZero = known && leafText == QLatin1String("0");
    bool state = false;
    switch (code) {
    // Obligatory regardless of the leaf field and of CheckStatusConstraints.
    case 1: case 4: case 5: case 11:
        state = true;
        break;
    case 2:
        state = leafZero;
        break;
    case 3:
        state = known && leafText == QLatin1String("1");
        break;
    // These codes apply only when the caller asks for the status constraints; otherwise the field
    // counts as optional.
    case 6: case 9: case 10: case 12:
        state = CheckStatusConstraints;
        break;
    case 7:
        state = CheckStatusConstraints && leafZero;
        break;
    case 8:
        // The test for a known leaf is needed here, because leafZero is also false when the leaf
        // field is missing, and the field would then wrongly become obligatory.
        state = CheckStatusConstraints && known && !leafZero;
        break;
    default:
        break;
    }
    // Without a condition the state from the code is final.
    if (!MetaHas(specs, "Value_ObligatoryConstrFields"))
        return state;
    const QString condition = MetaText(specs, "Value_ObligatoryConstrFields");
    if (condition.trimmed().isEmpty())
        return state;
    // A condition can't make a field obligatory when its non-zero code has said no: code 2 with a
    // leaf value of "1" ends here. Code 1 goes on and is obligatory only for records that meet the
    // condition, and so is code 0.
    if (code != 0 && !state)
        return false;
    return ZapisIzpolnjujePogoje(ClientDataSet, condition, false, nullptr, nullptr, 2);
}

// Checks a field's value against the current row of ksViewSpecCDS and appends what it finds to
// ErrorMessage, without clearing earlier text. An empty obligatory value or one that is too long
// ends the check at once. Mask, bound and kind failures are collected, so the user may get several
// lines from one call.
bool TksDM::CheckFieldConstraints(TClientDataSet *ClientDataSet, TField *Field, const QString &FieldCaption,
                                  bool FieldExists, bool FieldVisible, bool FieldEnabled, bool Value_EmptyOk,
                                  QString &ErrorMessage)
{
    Q_UNUSED(FieldEnabled);
    bool result = true;
    // Names the step in progress, for the message in the catch block. Set it anew before any step
    // that can throw, or the failure will be reported under the previous step.
    const char *phase = "DECRYPT";
    TClientDataSet *specs = ksViewSpecCDS.get();
    try {
        const int kind = StrToIntDef(MetaText(specs, "ksSfkId").trimmed(), -1);
        QString value = Field->AsString();
        // Kind 2006 is stored encrypted, so the checks on value must see the plain text; otherwise
        // length and mask would be measured on the encrypted form.
        if (kind == 2006 && !value.isEmpty()) {
            QString plain;
            DecryptText(value, plain);
            value = plain;
        }

        phase = "MIN/MAX";
        const QString fieldName = MetaText(specs, "FieldName");
        // Both bounds are expanded before the value is looked at. A bound whose expansion throws
        // therefore fails the check even for an empty value.
        const QString minBound = BoundText(*this, ClientDataSet, MetaText(specs, "Value_Min"), fieldName);
        const QString maxBound = BoundText(*this, ClientDataSet, MetaText(specs, "Value_Max"), fieldName);

        phase = "OBVEZNOST";
        // Spaces alone count as empty here. A read-only field is exempt, since the user couldn't
        // fill it in.
        if (!Value_EmptyOk && MetaText(specs, "ReadOnlyField") != QLatin1String("1") && value.trimmed().isEmpty()) {
            const QString own = MetaText(specs, "Value_ObligatoryErrMsg");
            AppendMessageLine(!own.isEmpty() ? own
                                             : DoLocalize(198, QStringLiteral("Polje \"%s1%\" je obvezen podatek."),
                                                          {FieldCaption}),
                              ErrorMessage);
            return false;
        }
        // An optional empty value has nothing more to check. This test doesn't trim, so a value of
        // spaces goes on to the mask and the other rules.
        if (value.isEmpty())
            return result;
        // Places ksSfkCDS on the kind's row. Its columns may be read below only when this
        // succeeded, as they would otherwise belong to some other kind.
        const bool kindRow = LocateSfk(kind);

        phase = "EDITMASK";
        const bool multiValue = MetaText(specs, "MultiValue") == QLatin1String("1");
        // The field's own mask takes precedence over the one of its kind.
        QString mask = MetaText(specs, "EditMask");
        if (mask.isEmpty() && kindRow)
            mask = MetaText(ksSfkCDS.get(), "EditMask");
        // A mask can stand for just a maximum length. In that case it is cleared, so the same text
        // isn't also applied as a character pattern.
        const int maxLength = mask.isEmpty() ? 0 : TvoriMaxLength(mask, ClientDataSet);
        if (maxLength != 0)
            mask.clear();
        if (!mask.isEmpty())
            mask = TvoriEditMask(mask, ClientDataSet);
        // The pattern is skipped for multiple values, for kinds that name a table and for kinds
        // that aren't text.
        if (!mask.isEmpty() && !multiValue && (!kindRow || MetaText(ksSfkCDS.get(), "TableName").isEmpty()) &&
            !IsNonTextFieldKind(kind)) {
            QString message;
            if (!ValidateMaskedValue(value, mask, FieldCaption, message, false)) {
                AppendMessageLine(DoLocalizeFromEnc(message), ErrorMessage);
                result = false;
            }
        }

        phase = "MAXLENGTH";
        // A value of exactly maxLength characters passes: with a limit of 10, the eleventh
        // character makes it fail. Multiple values are exempt, because their combined text may be
        // longer than one value.
        if (maxLength > 0 && !multiValue && value.size() > maxLength) {
            AppendMessageLine(DoLocalize(795, QStringLiteral("Vrednost polja \"%s1%\" je predolga."), {FieldCaption}),
                              ErrorMessage);
            return false;
        }
        // Bounds and kind are checked only for a field that exists and is visible. The result is
        // returned as it stands, so a mask failure found above still counts.
        if (!FieldExists || !FieldVisible)
            return result;

        const bool minOk = MetaText(specs, "Value_MinOk") == QLatin1String("1");
        const bool maxOk = MetaText(specs, "Value_MaxOk") == QLatin1String("1");
        // One bound's verdict: below (or at, when excluded) the lower one, above (or at) the upper one.
        const auto check = [&](int order, bool lower, const QString &shown) {
            const bool allowed = lower ? minOk : maxOk;
            // The order is -1, 0 or 1 for a value below, at or above the bound. With a minimum of
            // 5 and a value of 5 it is 0, which passes when the bound is allowed and fails when it
            // is excluded.
            const bool fails = lower ? (allowed ? order < 0 : order <= 0) : (allowed ? order > 0 : order >= 0);
            if (!fails)
                return;
            // A message from the view specification replaces the standard text entirely, so the
            // bound then appears only if that message mentions it.
            const QString own = MetaText(specs, lower ? "Value_MinErrMsg" : "Value_MaxErrMsg");
            QString text = own;
            if (text.isEmpty()) {
                if (lower)
                    text = allowed ? DoLocalize(197, QStringLiteral("Vrednost polja \"%s1%\" mora biti večja ali enaka %s2%."),
                                                {FieldCaption, shown})
                                   : DoLocalize(196, QStringLiteral("Vrednost polja \"%s1%\" mora biti večja od %s2%."),
                                                {FieldCaption, shown});
                else
                    text = allowed ? DoLocalize(200, QStringLiteral("Vrednost polja \"%s1%\" mora biti manjša ali enaka %s2%."),
                                                {FieldCaption, shown})
                                   : DoLocalize(199, QStringLiteral("Vrednost polja \"%s1%\" mora biti manjša od %s2%."),
                                                {FieldCaption, shown});
            }
            AppendMessageLine(text, ErrorMessage);
            result = false;
        };
        const auto compareNumbers = [](double a, double b) { return a < b ? -1 : a > b ? 1 : 0; };
        TDataSet *record = Field->DataSet();
        // Each bound that is set, under its own phase.
        const auto bothBounds = [&](const char *minPhase, const char *maxPhase, const auto &boundCheck) {
            // An empty bound sets no limit on that side, so a field can have just a minimum or
            // just a maximum.
            if (!minBound.isEmpty()) {
                phase = minPhase;
                boundCheck(minBound, true);
            }
            if (!maxBound.isEmpty()) {
                phase = maxPhase;
                boundCheck(maxBound, false);
            }
        };

        if (dynamic_cast<TDateTimeField *>(Field)) {
            const auto dateCheck = [&](const QString &bound, bool lower) {
                TDateTime v = DataSetFieldCurrentDateTime(record, Field->FieldName());
                TDateTime b = ParseStoredDateTime(bound.trimmed());
                // Times count only when both sides have one. A value of 5 March 14:30 against a
                // maximum of 5 March is cut to the date and compares as equal, so it passes if the
                // maximum itself is allowed. Without the cut it would be above the maximum.
                if (!(HasTimePart(v) && HasTimePart(b))) {
                    TruncateToDate(v);
                    TruncateToDate(b);
                }
                check(compareNumbers(double(v), double(b)), lower, DateTimeToDisplayText(false, b));
            };
            bothBounds("DATUM-MIN", "DATUM-MAX", dateCheck);
        } else if (auto *numeric = dynamic_cast<TNumericField *>(Field)) {
            const auto numberCheck = [&](const QString &bound, bool lower) {
                const double v = DataSetFieldCurrentFloat(record, Field->FieldName());
                // A bound that can't be converted and throws here ends up in the catch block under
                // the phase NUMERIC-MIN or NUMERIC-MAX.
                const double b = StrToFloat(bound.trimmed());
                // The bound is shown in the field's own display format, so the message matches
                // what the user sees in the field.
                const QString shown = numeric->DisplayFormat.isEmpty() ? bound.trimmed()
                                                                       : FormatFloat(numeric->DisplayFormat, b);
                check(compareNumbers(v, b), lower, shown);
            };
            bothBounds("NUMERIC-MIN", "NUMERIC-MAX", numberCheck);
        } else {
            phase = "MIN";
            // Other fields compare as text, character by character and with case: "9" is above a
            // maximum of "10", because "9" sorts after "1".
            if (!minBound.isEmpty())
                check(value.compare(minBound, Qt::CaseSensitive) < 0 ? -1 : value == minBound ? 0 : 1, true, minBound);
            if (!maxBound.isEmpty())
                check(value.compare(maxBound, Qt::CaseSensitive) < 0 ? -1 : value == maxBound ? 0 : 1, false, maxBound);
        }

        phase = "SFK";
        QString message;
        // The kind comes last and is checked even after a failed bound, so both messages can
        // appear together.
        if (!CheckKindValue(this, kind, FieldCaption, value, message, false)) {
            AppendMessageLine(message, ErrorMessage);
            result = false;
        }
        return result;
    } catch (const std::exception &e) {
        // A check that broke never lets the value through.
        const auto *own = dynamic_cast<const Exception *>(&e);
        // The message carries the phase in brackets, which tells a broken rule in the view
        // specification apart from a value the user can correct.
        AppendMessageLine(QStringLiteral("Težave pri preverjanju pravilnosti (") + QString::fromLatin1(phase) +
                                  QStringLiteral(") polja \"") + FieldCaption + QStringLiteral("\": ") +
                                  (own ? own->Message() : QString::fromUtf8(e.what())),
                          ErrorMessage);
        return false;
    }
}

// Carries out a refresh that was put off by setting RefreshFrame. It does nothing when none is
// waiting or when one is already running, so a call arriving during the refresh can't start a
// second one.
void TksDM::CheckAndRefreshFrame()
{
    if (!RefreshFrame || RefreshingFrame)
        return;
    RefreshingFrame = true;
    // The guard clears the request even if the refresh throws. Without it RefreshingFrame would
    // stay true and block every later refresh.
    const auto done = ScopeGuard([this] {
        RefreshFrame = nullptr;
        RefreshFrame_PositionId = -1;
        RefreshingFrame = false;
    });
    auto *grid = qobject_cast<TGridFrame *>(RefreshFrame);
    // The grid and its parent must both be visible. Otherwise the request is dropped, not kept for
    // later, because the guard clears it in either case.
    if (grid && grid->isVisible() && grid->parentWidget() && grid->parentWidget()->isVisible())
        grid->xDoRefreshDataSet(false, -1, true, -1, false, false, false, -1, true, false, nullptr,
                                RefreshFrame_PositionId);
}
