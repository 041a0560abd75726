// The main window's links: the link grammar, the queue of link work and what each kind of work opens.
#include "Client/shell/Mainp.h"

#include "Client/grid/PContextInfo.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kOfficeChecks.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TksDM.h"
#include "Client/shell/MainpRules.h"
#include "Platform/rtl/AnsiText.h"
#include "Platform/rtl/Exception.h"

#include <QRegularExpression>
#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace {

// Work kinds of the queue.
enum : int { akOpenRecord = 1, akOpenRecordAndRun = 2, akOpenScreen = 3, akRunAction = 4, akOpenScreen5 = 5 };

// The action a link on files runs when it names none.
constexpr int kDefaultFilesActionId = 3309;

// Shared by the three refusals of a link: one that is too long, one without the "DV:" start, and
// one whose ids fit no kind of work.
QString InvalidLinkText(const QString &Url)
{
    return ::DoLocalize(802, QStringLiteral("Neveljavna bližnjica: \"") + Url + QStringLiteral("\"."));
}

// The number test of link values: not empty and only digits, except that a value beginning with "-" passes
// as it stands (its conversion then decides).
bool IsIntegerText(const QString &value)
{
    // An empty value is refused here, so a pair such as "VIEWID=" leaves its field as it was
    // instead of failing in the conversion.
    if (value.isEmpty())
        return false;
    if (value.startsWith(QLatin1Char('-')))
        return true;
    // Only the characters are checked, not the size: "99999999999" passes here and then makes
    // LinkStrToInt throw, while "12x" is refused and its pair is ignored.
    for (const QChar c : value)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// A 32-bit decimal number or the conversion's error.
int LinkStrToInt(const QString &value)
{
    bool ok = false;
    // toInt also fails outside the range of int, so "2147483648" throws just as "-x" does; the
    // caller never gets a silently cut number.
    const int n = value.toInt(&ok, 10);
    if (!ok)
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(value));
    return n;
}

// Gives 0 to 15 in either letter case, or -1 for any other character, which DecodeLinkText turns
// into an error.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The Text value: "+" is a blank, "%XX" one byte, "%%" a percent sign; the bytes are UTF-8.
QString DecodeLinkText(const QString &value)
{
    // The work is done on bytes because one character may take several "%XX" groups.
    // "a+b%%c%C4%8D" gives the bytes of "a b%c" followed by C4 and 8D, which only together make
    // one letter.
    const QByteArray in = ToAnsi(value);
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c == '+') {
            out += ' ';
        } else if (c != '%') {
            // "%%" has to be tested before the length check below: in "100%%" the pair ends the
            // text, and the length check alone would reject it as a cut-off "%XX".
            out += c;
        } else if (i + 1 < in.size() && in.at(i + 1) == '%') {
            out += '%';
            ++i;
        } else if (i + 2 >= in.size()) {
            // A "%" with fewer than two characters after it, as in "5%4". The reported position
            // counts from 1, hence i + 1.
            throw Exception(QStringLiteral("Error decoding URL style (%XX) encoded string at position %1").arg(i + 1));
        } else {
            const int high = HexDigit(in.at(i + 1)), low = HexDigit(in.at(i + 2));
            if (high < 0 || low < 0)
                throw Exception(QStringLiteral("Invalid URL encoded character (%1) at position %2")
                                        .arg(QString::fromLatin1(in.mid(i, 3)))
                                        .arg(i + 1));
            // For "%C4" this is 12 * 16 + 4 = 196. The index then moves past the two digits, and
            // the loop's own step takes it past the "%".
            out += char(high * 16 + low);
            i += 2;
        }
    }
    return QString::fromUtf8(out);
}

// The field of the context whose upper-case key is given; null for none.
template <typename T>
T *FieldByKey(PContextInfo &R, const std::vector<std::pair<const char *, T PContextInfo::*>> &fields, const QString &key)
{
    // A plain exact comparison, so the key must already be in upper case; GenerateContextFromLink
    // sees to that for all keys that do not begin with "_". The returned pointer leads into R and
    // lives no longer than R does.
    for (const auto &[name, field] : fields)
        if (key == QLatin1String(name))
            return &(R.*field);
    return nullptr;
}

// The integer fields by upper-case key; aliases share a field.
int *IntegerField(PContextInfo &R, const QString &key)
{
    // The table holds pointers to members, not to an object, so one static table serves every
    // context. A new integer key needs only a line here; the parser and StoreValue stay as they
    // are.
    static const std::vector<std::pair<const char *, int PContextInfo::*>> fields = {
            {"ACTIONTYPE", &PContextInfo::ActionType},
            {"VIEWID", &PContextInfo::ViewId},
            {"KSVIEWID", &PContextInfo::ViewId},
            {"ACTIONID", &PContextInfo::ActionId},
            {"MASTER_ACTIONID", &PContextInfo::Master_ActionId},
            {"DETAIL_ACTIONID", &PContextInfo::Detail_ActionId},
            {"SUBDETAIL_ACTIONID", &PContextInfo::SubDetail_ActionId},
            {"ACTIVEPAGE", &PContextInfo::ActivePage},
            {"ACTIVECOMP", &PContextInfo::ActiveComp},
            {"ACTIVECOMPSELSTART", &PContextInfo::ActiveCompSelStart},
            {"ACTIVECOMPSELLENGTH", &PContextInfo::ActiveCompSelLength},
            {"KSPROGRAMMODULEID", &PContextInfo::ksProgramModuleId},
            {"PROGRAMMODULEID", &PContextInfo::ksProgramModuleId},
            {"KSDMXID", &PContextInfo::ksDMxId},
            {"KSSCREENID", &PContextInfo::ksScreenId},
            {"KSPROGTREEID", &PContextInfo::ksProgTreeId},
            {"REPORTID", &PContextInfo::ReportId},
            {"KSREPORTID", &PContextInfo::ReportId},
            {"ORIGINAL_KSPROGTREEID", &PContextInfo::Original_ksProgTreeId},
            {"IMAGEINDEX", &PContextInfo::ImageIndex},
            {"SELECTEDINDEX", &PContextInfo::SelectedIndex},
            {"SQLFILTER_KSVIEWSPECID", &PContextInfo::SQLFilter_ksViewSpecId},
            {"SQLFILTER_KSSCREENVIEWID", &PContextInfo::SQLFilter_ksScreenViewId},
            {"SQLFILTER_KSSCREENVIEWLAYOUTID", &PContextInfo::SQLFilter_ksScreenViewLayoutId},
            {"SQLFILTER_KSLAYOUTID", &PContextInfo::SQLFilter_ksLayoutId},
            {"SQLFILTER_KSSFKID", &PContextInfo::SQLFilter_ksSfkId},
            {"SQLFILTERTYPE", &PContextInfo::SQLFilterType},
            {"MASTERVIEWPOSITION", &PContextInfo::MasterViewPosition},
            {"DETAILVIEWPOSITION", &PContextInfo::DetailViewPosition},
            {"SUBDETAILVIEWPOSITION", &PContextInfo::SubDetailViewPosition},
            {"MASTERVIEWPOSITION_RECNO", &PContextInfo::MasterViewPosition_RecNo},
            {"DETAILVIEWPOSITION_RECNO", &PContextInfo::DetailViewPosition_RecNo},
            {"SUBDETAILVIEWPOSITION_RECNO", &PContextInfo::SubDetailViewPosition_RecNo},
            {"MASTERACTIVETAB", &PContextInfo::MasterActiveTab},
            {"DETAILACTIVETAB", &PContextInfo::DetailActiveTab},
            {"SUBDETAILACTIVETAB", &PContextInfo::SubDetailActiveTab},
            {"MASTER_KSLAYOUTID", &PContextInfo::Master_ksLayoutId},
            {"DETAIL_KSLAYOUTID", &PContextInfo::Detail_ksLayoutId},
            {"SUBDETAIL_KSLAYOUTID", &PContextInfo::SubDetail_ksLayoutId},
    };
    return FieldByKey(R, fields, key);
}

// The flags of the context by upper-case key. StoreValue sets such a field to true for exactly "1"
// and to false for anything else, an empty value included.
bool *FlagField(PContextInfo &R, const QString &key)
{
    static const std::vector<std::pair<const char *, bool PContextInfo::*>> fields = {
            {"FILTERALSOROOT", &PContextInfo::FilterAlsoRoot},
            {"ISFROMFILTER", &PContextInfo::IsFromFilter},
            {"MASTERGRIDWASALREADYOPENED", &PContextInfo::MasterGridWasAlreadyOpened},
            {"DETAILGRIDWASALREADYOPENED", &PContextInfo::DetailGridWasAlreadyOpened},
            {"SUBDETAILGRIDWASALREADYOPENED", &PContextInfo::SubDetailGridWasAlreadyOpened},
    };
    return FieldByKey(R, fields, key);
}

// The text fields by upper-case key. Text and FileName are not in this table because StoreValue
// treats them differently: the first is decoded in every case, the second collects several values.
QString *TextField(PContextInfo &R, const QString &key)
{
    static const std::vector<std::pair<const char *, QString PContextInfo::*>> fields = {
            {"POSITIONID", &PContextInfo::PositionId},
            {"PREFIXKEYFIELD", &PContextInfo::PrefixKeyField},
            {"PREFIXKEY", &PContextInfo::PrefixKey},
            {"SQLFILTER_FIELDVALUES", &PContextInfo::SQLFilter_FieldValues},
            {"URL", &PContextInfo::lnkURL},
            {"MASTERFILTERS", &PContextInfo::MasterFilters},
            {"DETAILFILTERS", &PContextInfo::DetailFilters},
            {"SUBDETAILFILTERS", &PContextInfo::SubDetailFilters},
    };
    return FieldByKey(R, fields, key);
}

// Puts one pair of the link into the context. The tables are asked in turn and the first that
// knows the key takes the value; a key that none knows is dropped without a message, so a link
// with extra keys still opens.
void StoreValue(PContextInfo &R, const QString &key, const QString &value)
{
    // A value that is not a number leaves the field unchanged, but one that starts with "-" and is
    // no number, or one too large for an int, throws out of the whole parse.
    if (int *field = IntegerField(R, key)) {
        if (IsIntegerText(value))
            *field = LinkStrToInt(value);
    } else if (key == QLatin1String("ROOTPOSITIONID")) {
        // Unlike the integer fields above, this one is converted without the test first, so an
        // empty or non-numeric value throws.
        R.RootPositionId = LinkStrToInt(value);
    } else if (key == QLatin1String("HASCHILDREN")) {
        // Text that fails the number test keeps the earlier value; among values that pass, only
        // "1" means true.
        if (IsIntegerText(value))
            R.HasChildren = value == QLatin1String("1");
    } else if (bool *flag = FlagField(R, key)) {
        *flag = value == QLatin1String("1");
    } else if (QString *text = TextField(R, key)) {
        // The generator encodes a value that holds a pair's separators as Text is; others stand as written.
        static const QRegularExpression escaped(QStringLiteral("%[0-9A-Fa-f]{2}"));
        *text = value.contains(escaped) ? DecodeLinkText(value) : value;
    } else if (key == QLatin1String("TEXT")) {
        // Always decoded, so here a "+" becomes a blank even without any "%XX". In the text fields
        // above, "a+b" stays as it is, while "a+b%26c" becomes "a b&c".
        R.LnkText = DecodeLinkText(value);
    } else if (key == QLatin1String("FILENAME")) {
        // The key may come more than once in a link; the paths are joined with ";" in the order
        // they appear.
        if (!R.FileName.isEmpty())
            R.FileName += QLatin1Char(';');
        R.FileName += value;
    }
}

// Whether the path names an existing folder or file.
bool PathExists(const QString &path) { return IsDirectory(path) || QFileInfo(path).isFile(); }

// Runs the step where no caller is left to report its failure (the message loop, the pipe, a drop): a
// failure goes to the application's handler.
template <typename Step>
void ReportingFailures(TMain *main, Step step)
{
    // What is thrown as neither EAbort nor a std::exception is not caught here and goes on to the
    // caller.
    try {
        step();
    } catch (const EAbort &) {
        // A silent abort has said what it had to say.
    } catch (const std::exception &e) {
        // Without the session module there is no application handler to turn to, so the message is
        // shown directly.
        if (ksDM)
            ksDM->AppException(main, e);
        else
            ShowErrorBox(QString::fromUtf8(e.what()));
    }
}

} // namespace

// Parses a link of the form "DV:...?KEY=value&KEY=value" into Result, which is reset first, so
// nothing of an earlier link remains. It returns false, after a message, only when the start is
// wrong; a bad number, a bad escape or a missing file throws, so callers must be ready for both.
bool TMain::GenerateContextFromLink(PContextInfo &Result, const QString &Url)
{
    QString s = Url.trimmed();
    Result = PContextInfo();
    if (s.left(3).toUpper() != QLatin1String("DV:")) {
        ShowInfoBox(InvalidLinkText(Url));
        return false;
    }
    // What stands between "DV:" and the first "?" is not looked at. A link without "?" has no
    // pairs, and still succeeds with the default context.
    const qsizetype question = s.indexOf(QLatin1Char('?'));
    s = question < 0 ? QString() : s.mid(question + 1);
    // Each round takes one pair off the front of s, so all positions below count from the start of
    // what is left.
    while (!s.isEmpty()) {
        qsizetype amp = s.indexOf(QLatin1Char('&'));
        if (amp < 0)
            amp = s.size();
        // The "=" is sought in the whole rest and may belong to a later pair. In "A&KSSCREENID=7",
        // amp is 1 and eq is 12: the key read is "A&KSSCREENID", which no table knows, and only
        // "A&" is removed. The next round then reads KSSCREENID properly.
        qsizetype eq = s.indexOf(QLatin1Char('='));
        if (eq < 0)
            eq = amp;
        QString key = s.left(eq);
        // Reached when the rest begins with "=" or is a lone "&"; the parse ends there and keeps
        // what it has read so far.
        if (key.isEmpty())
            break;
        // A key that begins with "_" is a parameter for the action and keeps its letter case; all
        // other keys are matched without regard to case.
        const bool parameter = key.startsWith(QLatin1Char('_'));
        if (!parameter)
            key = key.toUpper();
        QString value = amp > eq ? s.mid(eq + 1, amp - eq - 1) : QString();
        if (key == QLatin1String("FILENAME")) {
            // In angle brackets, so that a path may hold "&" and "=".
            s.remove(0, eq + 2);
            // In "FILENAME=</a&b.txt>&ACTIONID=3" eq is 8, so ten characters go, up to and
            // including "<". The ">" is then at 8 and amp becomes 9, and the removal at the end of
            // the loop takes ten more: the path, ">" and "&". Without a closing ">" the whole rest
            // is the path.
            const qsizetype close = s.indexOf(QLatin1Char('>'));
            value = close < 0 ? s : s.left(close);
            // Checked while parsing, so a link to a missing file throws before any work is queued
            // for it.
            if (!PathExists(value))
                throw Exception(::DoLocalize(837, QStringLiteral("Datoteka \"%s1%\" ne obstaja."), {value}));
            amp = close < 0 ? s.size() : close + 1;
        } else if (parameter) {
            // "_Year=<2020>&KSSCREENID=7" adds "prm_Year=2020" to Params. The value ends only at
            // ">&", so it may itself hold "&", "=" or ">"; for the last pair the final character
            // is dropped as the closing bracket.
            s.remove(0, eq + 2);
            const qsizetype end = s.indexOf(QStringLiteral(">&"));
            value = end < 0 ? s.left(s.size() - 1) : s.left(end);
            if (!Result.Params.isEmpty())
                Result.Params += QLatin1Char(';');
            Result.Params += QStringLiteral("prm") + key + QLatin1Char('=') + value;
            s.remove(0, end < 0 ? s.size() : end + 2);
            // The pair is already removed here, and amp was measured before the text was cut, so
            // the common removal below must not run.
            continue;
        }
        StoreValue(Result, key, value);
        // For the last pair amp is the length of s, and remove simply stops at the end, which
        // leaves s empty and ends the loop.
        s.remove(0, amp + 1);
    }
    // A link may name just one of the two images; a negative index counts as not given and takes
    // over the other one. With both given, each stays.
    if (Result.ImageIndex >= 0 && Result.SelectedIndex < 0)
        Result.SelectedIndex = Result.ImageIndex;
    else if (Result.SelectedIndex >= 0 && Result.ImageIndex < 0)
        Result.ImageIndex = Result.SelectedIndex;
    return true;
}

// Always asks the user before an activity runs, and lets no std::exception out. A caller that
// wants to skip the question or to handle failures itself uses the overload with Confirm.
void TMain::ProcessUrl(const QString &Url, bool AsyncProcess)
{
    // The way in of links from outside the program (the pipe, the start-up, dropped files, pinned tabs).
    ReportingFailures(this, [&] { ProcessUrl(Url, AsyncProcess, true); });
}

// Turns a link into one entry of AsyncActionList and then has the entries worked off, at once or
// from the message loop. Parse errors, and in the direct case errors of the work itself, are
// thrown to the caller.
void TMain::ProcessUrl(const QString &Url, bool AsyncProcess, bool Confirm)
{
    // A link is one line a person could send; anything far larger is no link of ours.
    if (Url.size() > kMaxLinkLength) {
        // Only the first 80 characters are shown, so that the message box stays readable.
        ShowInfoBox(InvalidLinkText(Url.left(80) + QStringLiteral("...")));
        return;
    }
    // The window comes to the front before the parse, so that messages and the question below
    // appear over a visible window.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();

    auto context = std::make_unique<PContextInfo>();
    if (!GenerateContextFromLink(*context, Url))
        return;
    const PContextInfo &C = *context;
    TMain *target = this;
    // Stays -1 for work without an activity; together with the action type it decides whether the
    // question below is asked.
    int activity = -1;
    switch (C.ActionType) {
    case 2:
        // The queue carries the link itself, not the parsed context; OpenNodeFromContext parses it
        // again when the entry is worked off.
        AsyncActionList.Add(akOpenScreen, {}, {Url}, {});
        break;
    case 5:
        AsyncActionList.Add(akOpenScreen5, {}, {Url}, {});
        break;
    case 3:
    case 4:
        // Only type 3 has a default activity. A type 4 link without an action keeps -1 and still
        // goes through the question below.
        activity = C.ActionType == 3 && C.ActionId == -1 ? kDefaultFilesActionId : C.ActionId;
        if (C.ActionType == 3 && MainWindow())
            target = MainWindow();
        break;
    default:
        // Without a known type the ids decide. A view without an action opens a record and needs
        // no consent. A view with an action also needs a position, and is asked about below.
        // Anything else is refused as an invalid link.
        if (C.ActionId == -1 && C.ViewId != -1) {
            AsyncActionList.Add(akOpenRecord, {C.ViewId, C.ActivePage, C.ActiveComp, C.ActiveCompSelStart, C.ActiveCompSelLength},
                                {C.PositionId}, {});
        } else if (C.ActionId != -1 && C.ViewId != -1 && !C.PositionId.isEmpty()) {
            activity = C.ActionId;
        } else {
            ShowInfoBox(InvalidLinkText(Url));
            return;
        }
    }
    if (activity != -1 || C.ActionType == 3 || C.ActionType == 4) {
        // A link from outside runs an activity only when the user agrees to it by name.
        if (Confirm) {
            // An activity without a caption is asked about by its number, so the question never
            // has an empty name.
            QString caption = ksDM ? ksDM->ObjectActivityCaption(activity) : QString();
            if (caption.isEmpty())
                caption = QString::number(activity);
            if (!ConfirmYesNo(::DoLocalize(kConfirmLinkActivityTextId,
                                           QStringLiteral("Povezava želi izvesti aktivnost \"%s1%\". Jo izvedem?"), {caption}),
                              2))
                return;
        }
        // The order of the numbers and texts is an agreement with AsyncCallHandler, which reads
        // them by index; a change here needs the same change there.
        if (C.ActionType == 3 || C.ActionType == 4)
            AsyncActionList.Add(akRunAction, {C.ActionType, activity, C.ReportId, C.ViewId, C.ksProgramModuleId},
                                {C.FileName, C.Params, C.PositionId}, {});
        else
            AsyncActionList.Add(akOpenRecordAndRun,
                                {C.ViewId, C.ActionId, C.ActivePage, C.ActiveComp, C.ActiveCompSelStart, C.ActiveCompSelLength},
                                {C.PositionId}, {});
    }
    // C refers into this object, so it must not be used from here on.
    context.reset();
    if (AsyncProcess)
        QMetaObject::invokeMethod(target, [target] { ReportingFailures(target, [target] { target->AsyncCallHandler(); }); },
                                  Qt::QueuedConnection);
    else
        target->AsyncCallHandler();
}

// Works off the queue until Pull finds nothing more. Entries with too few numbers or texts are
// skipped silently; an exception from an entry leaves the loop at once.
void TMain::AsyncCallHandler()
{
    int action = 0;
    QList<int> I;
    QStringList S;
    QList<bool> B;
    while (AsyncActionList.Pull(action, I, S, B)) {
        switch (action) {
        case akOpenRecord:
        case akOpenRecordAndRun: {
            if (!ksDM || S.isEmpty())
                break;
            bool ok = false;
            // A position that is empty or no number becomes -1. For plain opening, an id below
            // zero also sets the flag passed after it; with an activity to run, that flag stays
            // false.
            int id = S.at(0).toInt(&ok);
            if (!ok)
                id = -1;
            // With an activity its id sits at index 1 and moves the four page and selection values
            // to 2 through 5; without one they are at 1 through 4. Hence six numbers are required
            // in the first case and five in the second.
            const bool run = action == akOpenRecordAndRun;
            const int tabs = run ? 2 : 1;
            if (I.size() < tabs + 4)
                break;
            ksDM->OpenEdit(this, nullptr, I.at(0), id, !run && id < 0, QString(), QString(), QString(), false, false,
                           run ? I.at(1) : -1, false, I.at(tabs), I.at(tabs + 1), I.at(tabs + 2), I.at(tabs + 3), false,
                           -1, QString());
            break;
        }
        case akOpenScreen:
        case akOpenScreen5:
            if (!S.isEmpty())
                OpenNodeFromContext(nullptr, S.at(0));
            break;
        case akRunAction:
            if (ksDM && I.size() >= 5 && S.size() >= 3)
                ksDM->ExecuteAction(this, I.at(0), I.at(1), I.at(2), I.at(3), I.at(4), S.at(0), S.at(1), S.at(2), false);
            break;
        default:
            break;
        }
    }
}

// The deletion waits until control returns to the event loop, so a component can be handed over
// from within its own signal handler.
void TMain::AsyncFreeComponent(QObject *Component)
{
    if (Component)
        Component->deleteLater();
}

// Opens a tree node or a link in a new window. At least one must be given: with no Node there is
// always a parsed context, and the code below relies on that when it uses context without a test.
// If both are given, the node fills the window and the link still steers its activation.
void TMain::OpenNodeFromContext(QTreeWidgetItem *Node, const QString &Link)
{
    if (!Node && Link.isEmpty()) {
        ShowErrorBox(QStringLiteral("Missing context. Node could not be opened."));
        return;
    }
    std::unique_ptr<PContextInfo> context;
    if (!Link.isEmpty()) {
        context = std::make_unique<PContextInfo>();
        if (!GenerateContextFromLink(*context, Link))
            return;
    }
    const PNodeInfo *nodeInfo = NodeInfoOf(Node);
    const int screenId = Node ? (nodeInfo ? nodeInfo->ksScreenId : -1) : context->ksScreenId;
    // Held through QPointer because the window may be closed while the server request or the
    // activation below runs; it is tested again after each of them.
    QPointer<TGlavni> glavni =
            CreateNewGlavni(CurGlavni ? static_cast<QObject *>(CurGlavni.data()) : this, false, false, screenId);

    // A link that names a place in the tree is first resolved to a real node: the server answers
    // with the path of tree ids, and the tree is opened along it.
    if (!Node && (context->ksProgTreeId != -1 || context->Original_ksProgTreeId != -1)) {
        // The work request is shared: its ids go back as they were whatever the answer.
        struct TSaved
        {
            int DMx = -1, Screen = -1, ProgTree = -1, Original = -1;
        } saved;
        // With no request yet, the defaults of -1 are what is written back afterwards.
        if (!ksDM->WorkRequest.IsNull()) {
            TXMLBody b = ksDM->WorkRequest.Body();
            saved = {b.ksDMxId(), b.ksScreenId(), b.ksProgTreeId(), -1};
            bool ok = false;
            const int original = b.ChildValue("Original_ksProgTreeId").toInt(&ok);
            saved.Original = ok ? original : -1;
        }
        ksDM->SetToWorkRequest(158, -1, -1);
        TXMLBody body = ksDM->WorkRequest.Body();
        body.Set_ksDMxId(context->ksDMxId);
        body.Set_ksScreenId(context->ksScreenId);
        body.Set_ksProgTreeId(context->ksProgTreeId);
        body.Set_Original_ksProgTreeId(context->Original_ksProgTreeId);
        const bool ok = ksDM->DoServerRequest(ksDM->WorkRequest, QString(), MainWindow() ? MainWindow() : this);
        TXMLBody reply = ksDM->WorkRequest.Body();
        reply.Set_ksDMxId(saved.DMx);
        reply.Set_ksScreenId(saved.Screen);
        reply.Set_ksProgTreeId(saved.ProgTree);
        reply.Set_Original_ksProgTreeId(saved.Original);
        if (!ok)
            return;
        // The path is copied out before the shared request's ClientData is emptied.
        const QString path = reply.ClientData();
        reply.Set_ClientData(QString());

        SetHourglassCursor();
        TreeView->setUpdatesEnabled(false);
        TFlagScope changeNotAllowed(TreeViewChangeNotAllowed);
        TFlagScope updating(TreeViewItemsUpdating);
        // Restores the tree's updates and the cursor on every way out, exceptions included. It is
        // declared after the two flag scopes, so it is destroyed before them and repainting is
        // allowed again while they are still in force.
        struct TRestore
        {
            QTreeWidget *tree;
            ~TRestore()
            {
                tree->setUpdatesEnabled(true);
                SetDefaultCursor();
            }
        } restore{TreeView};
        QTreeWidgetItem *found = TreeView->topLevelItem(0);
        TreeView->setCurrentItem(found);
        // The walk starts at the first top-level item. For a path "3;17" node 3 is looked up, made
        // current and expanded if it has children, and then the same is done for 17. An empty path
        // leaves the first top-level item as the result.
        for (const QString &id : path.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            bool number = false;
            const int treeId = id.trimmed().toInt(&number);
            QTreeWidgetItem *child = number ? NajdiChildNode(treeId) : nullptr;
            // One id that is no number or is not found discards the whole walk rather than
            // stopping halfway; Node is then null and the window is filled from the link's own
            // values.
            if (!child) {
                found = nullptr;
                break;
            }
            found = child;
            TreeView->setCurrentItem(found);
            if (NodeHasChildren(found))
                ExpandNode(found);
        }
        Node = found;
    }
    if (!glavni)
        return;
    if (Node) {
        AssignTreeNodeToGlavni(glavni, Node);
    } else {
        // Here no tree node stands behind the window, so its description is put together from the
        // link alone.
        TNodeValues values;
        values.ksProgramModuleId = context->ksProgramModuleId;
        values.ksDMxId = context->ksDMxId;
        values.ksScreenId = context->ksScreenId;
        values.ksProgTreeId = context->ksProgTreeId;
        values.Original_ksProgTreeId = context->Original_ksProgTreeId;
        values.Text = context->LnkText;
        values.HasChildren = context->HasChildren;
        values.ImageIndex = context->ImageIndex;
        values.SelectedIndex = context->SelectedIndex;
        values.PrefixKeyField = context->PrefixKeyField;
        values.PrefixKey = context->PrefixKey;
        values.SQLFilter_FieldValues = context->SQLFilter_FieldValues;
        values.SQLFilter_ksViewSpecId = context->SQLFilter_ksViewSpecId;
        values.SQLFilter_ksScreenViewId = context->SQLFilter_ksScreenViewId;
        values.SQLFilter_ksScreenViewLayoutId = context->SQLFilter_ksScreenViewLayoutId;
        values.SQLFilter_ksLayoutId = context->SQLFilter_ksLayoutId;
        values.SQLFilter_ksSfkId = context->SQLFilter_ksSfkId;
        values.SQLFilterType = context->SQLFilterType;
        values.IsFromFilter = context->IsFromFilter;
        values.IsLeaf = QStringLiteral("1");
        values.URL = context->lnkURL;
        values.FilterAlsoRoot = context->FilterAlsoRoot;
        values.RootPositionId = context->RootPositionId;
        AssignNodeInfoToGlavni(glavni, values);
    }
    // The activation lays the window out with the link's tabs, layouts, positions and filters.
    ActivateForm(glavni, true, context.get(), false);
    if (!glavni)
        return;

    if (context && (context->Master_ActionId != -1 || context->Detail_ActionId != -1 || context->SubDetail_ActionId != -1)) {
        // ObjectActivityClick expects a sender, so a hidden button carries each action id in its
        // "Tag" property. The actions run in the order master, detail, subdetail; a level without
        // an action or without a frame is passed over.
        auto button = std::make_unique<QToolButton>(glavni);
        button->hide();
        const std::pair<int, TGridFrame *> levels[] = {{context->Master_ActionId, glavni->MasterFrame},
                                                       {context->Detail_ActionId, glavni->DetailFrame},
                                                       {context->SubDetail_ActionId, glavni->SubDetailFrame}};
        for (const auto &[id, frame] : levels) {
            if (id == -1 || !frame)
                continue;
            button->setProperty("Tag", id);
            frame->ObjectActivityClick(button.get());
        }
    }
}

// One handler for three menu items, told apart by the sender's object name. All three use the same
// link and the node's caption; any other name does nothing.
void TMain::SendLinkByEmailPupClick(QObject *Sender)
{
    if (!ClickedNode || !Sender || !ksDM)
        return;
    // The current window takes part in the link only when it shows the clicked node; otherwise the
    // link is made from the node alone.
    TGlavni *window = CurGlavni && CurGlavni->TreeNode == ClickedNode ? CurGlavni.data() : nullptr;
    const QString link = ksDM->GenerateLinkFromContext(2, ClickedNode, window, -1, -1, -1);
    const QString caption = ClickedNode->text(0);
    const QString name = Sender->objectName();
    if (name == QLatin1String("SendLinkByEmailPup"))
        ComposeMail(QString(), caption, link, nullptr, QString(), QString());
    else if (name == QLatin1String("SendLinkToClipboardPup"))
        CopyHtmlToClipboard(QStringLiteral("<a href=\"") + link.toHtmlEscaped() + QStringLiteral("\">") + caption.toHtmlEscaped() +
                                    QStringLiteral("</a>"),
                            link);
    else if (name == QLatin1String("SendLinkToDesktopPup"))
        CreateDesktopLinkEntry(link, caption);
}
