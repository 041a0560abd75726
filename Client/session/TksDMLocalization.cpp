/*
 * Turns numbered texts into the session's language, labels scheduler and date controls with them,
 * and sends a user's translation of a data value to the server. The free DoLocalize also works
 * without a session: it asks ksDM when there is one and otherwise uses the fallback language with
 * no source of texts. The session's own lookups pass its language and source to shared helpers.
 * DoTranslate keeps a strict order: first checks, then the question to the user, the search for
 * the view, its specification and the local record, then the server request, and the local copy
 * last.
 */
#include "Client/session/TksDM.h"

#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kTextEscapes.h"
#include "Client/helpers/kTextHelpers.h"
#include "Client/session/kSessionControls.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"

// Language of the free DoLocalize while ksDM is null; once there is a session, its own Language is
// used instead.
QString FallbackLanguage;

QString DoLocalize(int Code, const QString &NonLocalizedValue, const QStringList &Arguments)
{
    if (ksDM)
        return ksDM->DoLocalize(Code, NonLocalizedValue, Arguments);
    return LocalizeTextFrom(Code, NonLocalizedValue, FallbackLanguage, nullptr, Arguments);
}

QString TksDM::DoLocalize(int Code, const QString &NonLocalizedValue)
{
    return DoLocalize(Code, NonLocalizedValue, QStringList());
}

QString TksDM::DoLocalize(int Code, const QString &NonLocalizedValue, const QStringList &Arguments)
{
    return LocalizeTextFrom(Code, NonLocalizedValue, Language, LocalizationSource(), Arguments);
}

QString TksDM::DoLocalizeFromEnc2(const QString &CodeAndNonLocalizedValue)
{
    return ResolveLocalizableSegments(CodeAndNonLocalizedValue, Language, LocalizationSource(), kMaxLocalizeDepth);
}

QString TksDM::DoLocalizeFromEnc(const QString &CodeAndNonLocalizedValue)
{
    return LocalizeEncodedText(CodeAndNonLocalizedValue, Language, LocalizationSource(), kMaxLocalizeDepth);
}

namespace {

// One caption of a form: the part's name, the number of its text and the text to start from. Parts
// may share a number and still bring their own default, as 989 does with "Vsak(e)" and "Vsako(e)".
// A negative number marks a caption that is set to empty without a lookup.
struct TControlText
{
    const char *Part;
    int Id;
    const char16_t *Default;
};

// The recurrence form's fixed texts; "" is the form's caption.
const TControlText SchedulerFormTexts[] = {
        {"", 978, u"Urnik"},
        {"LblTasks", 979, u"Urnik opravil:"},
        {"GrpBoxOnce", 983, u"Enkratno opravilo"},
        {"LblRunOn", 984, u"Zaženi na:"},
        {"LblStartTime", 981, u"Ura začetka:"},
        {"LblStartDate", 982, u"Datum začetka:"},
        {"RBNoEndDate", 1078, u"Brez zaključka"},
        {"RBEndDate", 1079, u"Zaključi"},
        {"LblEndTime", 1077, u"Čas zaključka:"},
        {"GrpBoxDaily", 985, u"Dnevni urnik"},
        {"LblDailyEvery", 989, u"Vsak(e)"},
        {"LblDailyDay", 990, u"dan (dneva, dni)"},
        {"ChkRepeat", 988, u"Ponavljanje"},
        {"LblRptEvery", 989, u"Vsak(e)"},
        {"LblRptUntil", 994, u"do"},
        {"GrpBoxWeekly", 986, u"Tedenski urnik"},
        {"LblWeeklyEvery", 989, u"Vsak(e)"},
        {"LblWeeklyWeek", 997, u"teden (tedna, tedne)"},
        {"ChkOnlyWorkDay", 1000, u"Samo delovne dni"},
        {"GrpBoxMonthly", 987, u"Mesečni urnik"},
        {"LblMonthlyEvery", 989, u"Vsak(e)"},
        {"LblMonthlyMonth", 998, u"mesec(a,e)"},
        {"RBPartDay", 992, u"Dan"},
        {"LblMnthPartMonth", 1001, u"v mesecu"},
        {"RBWhichDay", 992, u"Dan"},
        {"LblMnthWhichMonth", -1, u""},
        {"RBLastDay", 993, u"Zadnjega v mesecu"},
        {"GrpBoxYearly", 1080, u"Letni urnik"},
        {"LblYearilyEvery", 989, u"Vsako(e)"},
        {"LblYearlyYear", 1081, u"leto (leti, leta)"},
        {"RBDayYear", 1083, u"Na"},
        {"RBYearWhichDay", 992, u"Dan"},
        {"LblYearMonth", 1082, u"Mesec"},
        {"BtnOK", 124, u"V redu"},
        {"BtnCancel", 126, u"Prekliči"},
};

// These rows are applied without the test for a negative number, so each of them needs a real text
// number.
const TControlText DateDDFormTexts[] = {
        {"TodayBtn", 518, u"Danes"},
        {"EmptyBtn", 125, u"Briši"},
        {"CancelBtn", 126, u"Prekliči"},
};

// Every refusal of a translation: an information box, then the caller's operation ends silently.
[[noreturn]] void RefuseTranslation(const QString &text)
{
    // Abort does not return, and DoTranslate relies on that: its checks have no return of their
    // own, and the code after them takes the checked condition as met.
    ShowInfoBox(text);
    Abort();
}

QString Quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

} // namespace

// The control names its kind and takes its texts through part names, so this code needs no
// knowledge of the form classes. A null sender or one that is no localizable control is left
// alone.
void TksDM::DoLocalizeComponent(QObject *Sender)
{
    auto *control = dynamic_cast<IksLocalizableControl *>(Sender);
    if (!control)
        return;
    switch (control->LocalizableKind()) {
    case IksLocalizableControl::lcSchedulerForm: {
        for (const TControlText &t : SchedulerFormTexts)
            control->SetPartCaption(QString::fromLatin1(t.Part),
                                    t.Id < 0 ? QString() : DoLocalize(t.Id, QString::fromUtf16(t.Default)));
        // The items of a list come as one text split at the semicolons, so a translation also sets
        // their number and order. This list fills two boxes and is therefore looked up once.
        const QStringList whichDay = DoLocalize(1002, QStringLiteral("Prvi;Drugi;Tretji;Četrti;Zadnji")).split(QLatin1Char(';'));
        control->SetPartItems(QStringLiteral("CmbTasks"),
                              DoLocalize(999, QStringLiteral("Dnevno;Tedensko;Mesečno;Enkratno;Letno;Ob prijavi"))
                                      .split(QLatin1Char(';')));
        control->SetPartItems(QStringLiteral("CmbRepeat"),
                              {DoLocalize(996, QStringLiteral("minut")), DoLocalize(995, QStringLiteral("ur"))});
        control->SetPartItems(QStringLiteral("CmbWhichDay"), whichDay);
        control->SetPartItems(QStringLiteral("CmbYearWhichDay"), whichDay);
        break;
    }
    // This control gets the language itself, not finished texts.
    case IksLocalizableControl::lcScheduler: control->SetLanguage(Language); break;
    case IksLocalizableControl::lcDateDDForm:
        for (const TControlText &t : DateDDFormTexts)
            control->SetPartCaption(QString::fromLatin1(t.Part), DoLocalize(t.Id, QString::fromUtf16(t.Default)));
        break;
    case IksLocalizableControl::lcDateDD:
        control->SetHint(DoLocalize(910, QStringLiteral("(*) odpre koledarček\r\n(F2) vnos tekočega datuma (in ure)\r\n"
                                                        "(+) poveča za en dan\r\n(-) zmanjša za en dan")));
        break;
    case IksLocalizableControl::lcOther: break;
    }
}

// Returns the text the user entered, which can differ from the value sent, since that may carry
// conditions or neighbouring entries. Each refusal, a cancelled question and a failed request
// raise, so the caller gets a result only after the server request succeeded.
QString TksDM::DoTranslate(const QString &ValueToTranslate, int ksViewId, const QString &TranslationFieldName, int Id,
                           TClientDataSet *LocalDataSet, const QString &DetailedData, int sfkInputType)
{
    QString result = ValueToTranslate;
    // Starts as the passed value and gives way to the record's stored text when a local data set
    // is supplied.
    QString oldValue = ValueToTranslate;
    if (Language.isEmpty())
        RefuseTranslation(QStringLiteral("You are not logged in a foreign language. Translation not possible."));
    if (ValueToTranslate.isEmpty())
        RefuseTranslation(QStringLiteral("Empty translation value cannot be translated."));
    if (Id == -1)
        RefuseTranslation(QStringLiteral("This data cannot be translated."));
    if (!InputValueWizard)
        throw Exception(QStringLiteral("The input wizard for the translation is not available."));
    // The wizard changes result in place. A cancelled question and an unchanged text end the same
    // way, so neither sends a request.
    if (!InputValueWizard(QStringLiteral("Translation"), QStringLiteral("Write the translation value for language ") + Language,
                          QStringLiteral("Translation:"), sfkInputType, result) ||
        result == ValueToTranslate)
        Abort();
    QString newValue = result;

    if (!LocateView(ksViewId, false))
        RefuseTranslation(QStringLiteral("ViewId ") + Quoted(QString::number(ksViewId)) +
                          QStringLiteral(" not found in local data."));
    // LocateView left ksViewCDS on the view's row, so its fields can be read directly. The table
    // name goes to the server; the index fields find the local record by Id.
    const QString masterTable = ksViewCDS->FieldByName(QStringLiteral("MasterTable"))->AsString();
    const QString primaryIndexFields = ksViewCDS->FieldByName(QStringLiteral("PrimaryIndexFields"))->AsString();
    if (!kLocate(ksViewSpecCDS.get(), QStringLiteral("ksViewId;FieldName"), {Variant(ksViewId), Variant(TranslationFieldName)}))
        RefuseTranslation(QStringLiteral("ViewSpec ") + Quoted(TranslationFieldName) + QStringLiteral(" not found for viewId ") +
                          Quoted(QString::number(ksViewId)) + QStringLiteral("."));
    const QString localizable = ksViewSpecCDS->FieldByName(QStringLiteral("Localizable"))->AsString();
    const int viewSpecId = ksViewSpecCDS->FieldByName(QStringLiteral("ksViewSpecId"))->AsInteger();
    if (!IsPositiveNumberText(localizable))
        RefuseTranslation(QStringLiteral("This type of data cannot be translated."));
    // With 3 and 5 the stored text may hold conditions, so the new value has to be built from the
    // record's complete old text.
    const bool complex = localizable == QLatin1String("3") || localizable == QLatin1String("5");
    if (complex && !LocalDataSet)
        RefuseTranslation(QStringLiteral("This type of data may have complex translation therefore local data is needed. "
                                         "Translation not possible."));
    // Used twice: before the request to read the old text, and after it to write the new one,
    // because the data set may have moved in between.
    auto locateLocal = [&] { return LocalDataSet->Locate(primaryIndexFields, Variant(Id), 0); };
    if (LocalDataSet) {
        if (!locateLocal())
            RefuseTranslation(QStringLiteral("Translation object not exists in local data. Translation not possible here."));
        oldValue = LocalDataSet->FieldByName(TranslationFieldName)->AsString();
    }
    if (complex) {
        // The last ! separates the conditions from the text, so one typed by the user would shift
        // that border.
        if (newValue.contains(QLatin1Char('!')))
            RefuseTranslation(QStringLiteral("Translation for this kind of data can not contain ") + Quoted(QStringLiteral("!")) +
                              QStringLiteral(" character. Translation not possible."));
        if (localizable == QLatin1String("5") && oldValue.contains(QStringLiteral("\r\n")))
            RefuseTranslation(QStringLiteral("This data has complex translation. Translation not possible here."));
        // A conditional value keeps its conditions; the entered text replaces what follows them.
        const qsizetype lastMark = oldValue.lastIndexOf(QLatin1Char('!'));
        // With the old value "!c!Open" and the entry "Offen" the last ! stands at 2, so the first
        // three characters stay and "!c!Offen" is sent. Without a ! the entry is sent alone.
        if (lastMark >= 0)
            newValue = oldValue.left(lastMark + 1) + result;
    }
    // In these two fields of view 41 one value holds name=text entries, so the old text is kept
    // and just the entry of DetailedData is exchanged: with "Qty", "Qty=Amount" becomes
    // "Qty=Menge".
    if (ksViewId == 41 &&
        (TranslationFieldName == QLatin1String("Diff_DisplayLabel") || TranslationFieldName == QLatin1String("Diff_Caption")))
        newValue = ReplaceAllTextOnce(oldValue, DetailedData + QLatin1Char('=') + ValueToTranslate,
                                      DetailedData + QLatin1Char('=') + result);
    // The flags must match those of DecodeTextEscapes further down, which turns newValue back into
    // plain text for the local record.
    newValue = EncodeTextEscapes(newValue, true, false, false, false, false);
    oldValue = EncodeTextEscapes(oldValue, true, false, false, false, false);

    // Prepares the shared WorkRequest before its body is filled. The body's fields carry other
    // data here than their names say: the table, the target column, the new and the old text, the
    // specification's id and the language.
    SetToWorkRequest(139, ksViewId, Id);
    const IXMLBody body = WorkRequest.Body();
    body.Set_ksProgramModuleId(ProjectKind(ProjectName, SQLDatabaseName));
    body.Set_MasterViewSelectedRows(masterTable);
    // The target column is the field name with the language appended: Caption and DE give
    // CaptionDE.
    body.Set_MasterViewInsertIsLeaf(TranslationFieldName + Language);
    body.Set_DetailViewSelectedRows(newValue);
    body.Set_Detail_VisibleFields(oldValue);
    body.Set_Detail_AgregateFunctionFields(QString::number(viewSpecId));
    body.Set_Detail_FSum(Language);
    if (!DoServerRequest(WorkRequest, QString(), nullptr, nullptr))
        Abort();

    // The local copy changes only after the server request succeeded, so a failed one leaves it as
    // it was. A record that can no longer be found is passed over without an error.
    if (LocalDataSet && locateLocal()) {
        LocalDataSet->Edit();
        LocalDataSet->FieldByName(TranslationFieldName)->SetAsString(DecodeTextEscapes(newValue, true, false, false, false, false));
        LocalDataSet->Post();
    }
    return result;
}
