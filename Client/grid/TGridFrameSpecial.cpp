// The special frame: a text, a file, a web page, a document or an application form in place of the grid,
// chosen by the screen view's template for the current record of the level above, and the page bridge
// through which the form's page talks back to the frame.
#include "Client/grid/TGridFrame.h"

#include "Client/controls/TChromiumBrowser.h"
#include "Client/controls/kBrowserMessages.h"
#include "Client/controls/kCSFooterControl.h"
#include "Client/session/kNewServerAnswers.h"
#include "Client/transport/TChart.h"
#include "Client/transport/TScheduler.h"
#include "Client/controls/kPDFViewer.h"
#include "Client/controls/kWebBrowser.h"
#include "Client/grid/GridHost.h"
#include "Client/grid/GridMetadata.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kFieldReferences.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kPageAddress.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kSqlFieldReferences.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Client/session/TksDMMsgFilesRoots.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/kNewServerDocuments.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <QPdfView>

namespace {

// The script argument as a JSON string, so that no record value can add script.
QString ScriptText(const QString &text)
{
    // A JSON document needs an array or object at its top, so the text is wrapped in an array and
    // the two brackets are cut off again. What is left is a quoted string with its quotes and line
    // breaks escaped.
    QByteArray quoted = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(quoted.mid(1, quoted.size() - 2));
}

// Places a content control where the grid stands.
void PlaceInFrame(TGridFrame &frame, QWidget *control)
{
    // Inserted at the grid's own position with stretch 1. The hidden grid stays in the layout, so
    // the control fills its space and the grid can return there. Without a vertical box layout the
    // control is not placed.
    if (auto *box = qobject_cast<QVBoxLayout *>(frame.layout()))
        box->insertWidget(box->indexOf(frame.Grid), control, 1);
}

// The whole trimmed text must be a number: " 12 " gives 12, while an empty text or "12a" gives the
// fallback. Callers use -1 as the fallback to mean that nothing was given.
int SpecialNumber(const QString &text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// Gives null when there is no session client, so callers have to check the result. The frame is
// passed as the owner of the new browser.
TChromiumBrowser *NewBrowser(TGridFrame &frame, const QString &url, int formId)
{
    if (!ksDM || !ksDM->NetClient)
        return nullptr;
    return new TChromiumBrowser(&frame, ksDM->NetClient.get(), url, formId);
}

// Hands over the browser instance prepared in advance, which saves loading the default page again.
// A missing client gives null, but a client without a prepared instance raises an error.
TChromiumBrowser *NewDefaultBrowser(TGridFrame &frame)
{
    if (!ksDM || !ksDM->NetClient)
        return nullptr;
    if (ksDM->DefaultChromiumBrowserHandler == 0)
        throw Exception(QStringLiteral("Default page for chromium browser is not loaded!"));
    auto *browser = new TChromiumBrowser(&frame, ksDM->NetClient.get(), int(ksDM->DefaultChromiumBrowserHandler));
    // The default instance is taken: the next one is prepared.
    ksDM->LoadDefaultChromiumBrowser();
    return browser;
}

} // namespace

TGridFrame::TSpecialFrameSteps &TGridFrame::SpecialFrameSteps()
{
    // One table for all frames, made on the first call. The steps are filled in by position, so
    // their order must match the fields of TSpecialFrameSteps. As a reference is returned,
    // replacing a step changes it for every frame.
    static TSpecialFrameSteps steps{
        [](int formId) { return ksDM && ksDM->NetClient ? ksDM->NetClient->GetFormAppPage(formId) : QString(); },
        [] { return ksDM && ksDM->NetClient ? ksDM->NetClient->GetDefaultFormAppPage() : QString(); },
        NewBrowser,
        NewDefaultBrowser,
        [](TChromiumBrowser *browser, const QString &url, int formId) { browser->Navigate(url, formId); },
        [](TChromiumBrowser *browser, const QString &js) { browser->Execute(js); },
        [](TGridFrame &frame, const QString &url) {
            if (frame.WebBrowser)
                frame.WebBrowser->load(QUrl(url));
        },
        [](TGridFrame &frame) {
            // The control is made once for a frame. Returning early here also keeps the two load
            // signals from being connected twice.
            if (frame.WebBrowser)
                return;
            frame.WebBrowser = new TkWebBrowser(&frame);
            frame.WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
            frame.WebBrowser->setWhatsThis(QStringLiteral("WB"));
            frame.WebBrowser->setAcceptDrops(false);
            // Only the session server's pages get the page-to-program bridge.
            const QUrl server(ksDM ? SessionServer(*ksDM) : QString());
            if (server.isValid() && !server.host().isEmpty())
                frame.WebBrowser->TrustedOrigins << server.adjusted(QUrl::RemovePath | QUrl::RemoveQuery |
                                                                    QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                                                            .toString(QUrl::StripTrailingSlash);
            // The frame is the context object of both connections, so they end with it and the
            // captured reference cannot outlive it.
            QObject::connect(frame.WebBrowser, &QWebEngineView::loadStarted, &frame,
                             [&frame] { frame.SpecialBrowserBeforeNavigate(); });
            QObject::connect(frame.WebBrowser, &QWebEngineView::loadFinished, &frame,
                             [&frame](bool) { frame.SpecialBrowserNavigateComplete(); });
            PlaceInFrame(frame, frame.WebBrowser);
        },
    };
    return steps;
}

// ---- arranging ----------------------------------------------------------------------------------------------

void TGridFrame::ArrangeSpecialFrame()
{
    // 1
    SpecialFrame_NeedsToBeRefreshed = false;
    // Some of these parts may not have been created, hence the null check for each.
    for (QWidget *part : std::initializer_list<QWidget *>{FilterPanel, ButtonsPanel, Grid, CSFooterControl, GridBottomPanel})
        if (part)
            part->hide();
    // A special frame shows no rows of its own. Its templates and page events read the parent
    // frame's current record instead.
    if (ClientDataSet->Active())
        ClientDataSet->Close();
    for (QWidget *view : std::initializer_list<QWidget *>{Scheduler, Chart})
        if (view)
            view->hide();
    HideSpecialFrame();
    // 2
    const bool chromium = ksDM && ksDM->UseChromiumBrowser;
    // Prepares the control for the frame type before RefreshSpecialFrame fills it: the text
    // branches there fill an existing memo and do not create one. The Chromium browser is the
    // exception, as it needs an address and is made during the refresh.
    if (FrameType == 5) {
        ShowPdfViewer();
    } else if (FrameType == 1 || FrameType == 4) {
        // Created on first use and kept, so a frame that changes its type and comes back finds the
        // same control.
        if (!FileURLMemo) {
            FileURLMemo = new QPlainTextEdit(this);
            FileURLMemo->setObjectName(QStringLiteral("FileURLMemo"));
            PlaceInFrame(*this, FileURLMemo);
        }
        FileURLMemo->setReadOnly(true);
        FileURLMemo->setFrameShape(QFrame::NoFrame);
        FileURLMemo->show();
    } else if (((FrameType == 3 || FrameType == 7) || FrameType == 8) && !chromium) {
        SpecialFrameSteps().EnsureWebBrowser(*this);
        if (WebBrowser)
            WebBrowser->show();
    }
    // 3
    RefreshSpecialFrame();
}

// Hides the controls that do not belong to the current FrameType, which must therefore be set
// beforehand. Browsers are hidden whatever the type; arranging or refreshing the frame shows them
// again when they are needed.
void TGridFrame::HideSpecialFrame()
{
    if (pdfViewer && FrameType != 5)
        pdfViewer->hide();
    if (ksDM && ksDM->UseChromiumBrowser) {
        if (ChromiumBrowser)
            ChromiumBrowser->hide();
    } else if (WebBrowser) {
        WebBrowser->hide();
    }
    if (FileURLMemo && FrameType != 1 && FrameType != 4)
        FileURLMemo->hide();
}

void TGridFrame::ShowPdfViewer()
{
    if (!pdfViewer) {
        pdfViewer = new TkPDFViewer(this);
        pdfViewer->setObjectName(QStringLiteral("pdfViewer"));
        PlaceInFrame(*this, pdfViewer);
        pdfViewer->LoadComponents();
        // The viewer's wheel is taken before the viewer's own handling (installed once).
        pdfViewer->pdf_scroll->viewport()->installEventFilter(this);
    }
    // Set on each call and not only at creation, since the language and the frame's place on the
    // screen may differ by the next time the viewer is shown.
    pdfViewer->SetLanguage(ksDM ? ksDM->Language : QString());
    auto *screen = dynamic_cast<TGridScreenHost *>(Owner);
    pdfViewer->IsRightView = screen && screen->RightFrame == this;
    pdfViewer->show();
}

// Handles only wheel events of the viewer's scroll area. Returning true stops the event there;
// everything else goes on as usual.
bool TGridFrame::PdfViewerWindowProc(QObject *Watched, QEvent *Message)
{
    if (!pdfViewer || Message->type() != QEvent::Wheel || Watched != pdfViewer->pdf_scroll->viewport())
        return false;
    // The wheel goes to the scroll box as the viewer's own Shift-wheel does: the page moves, no zoom.
    auto *wheel = static_cast<QWheelEvent *>(Message);
    QScrollBar *bar = pdfViewer->pdf_scroll->verticalScrollBar();
    // One wheel notch is 120 units. A delta of -240 gives -2 steps, and with a single step of 20
    // the bar moves down by 120. The scroll bar itself limits the value to its range.
    const int steps = wheel->angleDelta().y() / 120;
    bar->setValue(bar->value() - steps * bar->singleStep() * 3);
    return true;
}

// ---- the template -------------------------------------------------------------------------------------------

QString TGridFrame::EvaluateSpecialFrameConnection()
{
    // Works in stages: mode marks, filter references, field references, dates, variables, user and
    // project values, and last the root filter values. Each stage reads the text left by the one
    // before, so a field value that contains a date placeholder or a variable is expanded too.
    QString text = MasterRecordConnections ? MasterRecordConnections->Lines().join(QLatin1Char('\n')) : QString();
    // With either mark in the text, a reference that cannot be resolved disappears. Without them
    // {City} becomes City and $City$ stays as it is.
    bool modeSet = false;
    for (const QLatin1StringView mode : {QLatin1StringView(":OPTIONAL"), QLatin1StringView(":STRICT")})
        if (text.contains(mode)) {
            modeSet = true;
            text.remove(mode);
        }

    // Filter references "{name}" or "{name}[n]".
    QString out;
    out.reserve(text.size());
    // Copies plain text one character at a time and jumps over whole references. A brace that is
    // never closed is ordinary text. Results go to a second string, so braces inside a filter's
    // value are not expanded again.
    for (int i = 0; i < text.size();) {
        const QChar c = text.at(i);
        const int close = c == QLatin1Char('{') ? text.indexOf(QLatin1Char('}'), i + 1) : -1;
        if (close < 0) {
            out += c;
            ++i;
            continue;
        }
        QString name = text.mid(i + 1, close - i - 1);
        int next = close + 1;
        // A bracket after the reference belongs to it only if it holds an index. In {City}[1] the
        // bracket is taken in, while in {City}[x] it stays in the text as plain characters.
        if (next < text.size() && text.at(next) == QLatin1Char('[')) {
            const int end = text.indexOf(QLatin1Char(']'), next);
            if (end > next) {
                QString suffixed = name + text.mid(next, end - next + 1);
                if (TakeIndexSuffix(suffixed) >= 0)
                    next = end + 1;
            }
        }
        // Reads the index again from the accepted text. When no bracket was taken in, the added
        // part is empty and just the name is examined.
        QString withIndex = name + text.mid(close + 1, next - close - 1);
        const int index = TakeIndexSuffix(withIndex);
        // Filters are looked up in the parent frame, so without a parent no reference resolves. A
        // found filter gives its whole value, or with an index just that part of its
        // semicolon-separated list.
        PCustomFilterInfo *filter = ParentFrame ? FindFilterInfoByFieldName(ParentFrame->Filters, name) : nullptr;
        if (filter)
            out += index >= 0 ? ExtractDelimitedPart(filter->ConvertedValue, index, QLatin1Char(';')) : filter->ConvertedValue;
        else if (!modeSet)
            out += name;
        i = next;
    }
    text = out;
    // A compound SQL text is no template (looked at once the references' indexes are read).
    if (IsCompoundSqlText(text))
        return QString();

    // Field references "$name$" of the parent's current record.
    out.clear();
    TClientDataSet *rows = ParentFrame ? ParentFrame->ClientDataSet.get() : nullptr;
    for (int i = 0; i < text.size();) {
        // A dollar sign without a partner is copied as text, so single amounts in a template
        // survive.
        const int close = text.at(i) == QLatin1Char('$') ? text.indexOf(QLatin1Char('$'), i + 1) : -1;
        if (close < 0) {
            out += text.at(i);
            ++i;
            continue;
        }
        const QString name = text.mid(i + 1, close - i - 1);
        TField *field = rows && rows->Active() && !name.isEmpty() ? rows->FindField(name) : nullptr;
        if (field) {
            // An empty field gives nothing, with or without a mode mark. That differs from a field
            // that does not exist, whose reference stays in the text unless a mark is set.
            if (field->IsNull())
                ;
            else if (field->DataType() == ftDateTime || field->DataType() == ftDate)
                out += DateTimeToStoredText(false, false, field->AsDateTime());
            else
                out += field->AsString();
        } else if (!modeSet) {
            out += text.mid(i, close - i + 1);
        }
        i = close + 1;
    }
    text = ExpandDatePlaceholders(out, false);
    if (ksDM) {
        if (ksDM->ksVariableCDS && ksDM->ksVariableCDS->Active()) {
            TClientDataSetRecords variables(ksDM->ksVariableCDS.get());
            text = ExpandVariables(text, &variables);
        }
        text.replace(QStringLiteral("§CUSR§"), QString::number(ksDM->kusUserId));
        text.replace(QStringLiteral("§CEMPL§"), ksDM->keEmployeeId);
        text.replace(QStringLiteral("§CMUSR§"), QString::number(ksDM->Master_kusUserId));
        text.replace(QStringLiteral("§CLIENT_MODE§"), QString::number(ksDM->ClientMode));
        text.replace(QStringLiteral("§PROJECT_NAME§"), ksDM->ProjectName);
    }

    // A master frame takes the window's root filter values.
    auto *screen = dynamic_cast<TGridScreenHost *>(Owner);
    // Each pair is split at its first equals sign, so a=b=c gives the name a the value b=c. A pair
    // without a name or without the sign is skipped. They are set last and so take precedence over
    // a template line of the same name.
    if (IsMasterView && screen && !screen->Root_FilterValues.isEmpty()) {
        TNameValueList lines;
        lines.SetText(text);
        for (const QString &pair : std::as_const(screen->Root_FilterValues)) {
            const int eq = pair.indexOf(QLatin1Char('='));
            if (eq <= 0)
                continue;
            lines.SetValue(pair.left(eq), pair.mid(eq + 1));
        }
        text = lines.Lines().join(QLatin1Char('\n'));
    }
    return text;
}

QString TGridFrame::SpecialFramePageAddress(const QString &Evaluated) const
{
    QString address = ksDM ? ksDM->ParsePathConsts(Evaluated.trimmed()) : Evaluated.trimmed();
    // Only type 3 may give an address relative to the server. An address without a web scheme gets
    // the prefix in front, and the constants are parsed a second time because the prefix was not
    // there for the first pass. A type 7 address is used as it comes from that first pass.
    if (FrameType == 3) {
        const QString lower = address.toLower();
        if (!lower.contains(QLatin1String("http://")) && !lower.contains(QLatin1String("https://")))
            address = QStringLiteral("%APIPREFIX%") + address;
        if (ksDM)
            address = ksDM->ParsePathConsts(address);
    }
    return address;
}

// ---- loading ----------------------------------------------------------------------------------------------

bool TGridFrame::RefreshSpecialFrame()
{
    // Returns true only when the refresh is put off because the frame is minimized, and false in
    // all other cases, also when there is no session.
    auto *screen = dynamic_cast<TGridScreenHost *>(Owner);
    // 1
    if (screen && screen->RightFrame == this) {
        // The right frame follows the tab level selected on screen: 3 takes the sub-detail frame,
        // 2 the detail frame, anything else the master. This comes first because the template's
        // references are read from ParentFrame.
        const int level = screen->SelectedRightTabLevel();
        ParentFrame = level == 3 ? screen->SubDetailFrame : level == 2 ? screen->DetailFrame : screen->MasterFrame;
    }
    // 2
    if (FrameMinimized) {
        // No template is evaluated and nothing is loaded while the frame is minimized. The flag
        // records that a refresh is still due.
        SpecialFrame_NeedsToBeRefreshed = true;
        return true;
    }
    SpecialFrame_NeedsToBeRefreshed = false;
    if (!ksDM)
        return false;
    TksDM &dm = *ksDM;
    // 3
    QString text = EvaluateSpecialFrameConnection();
    // The variables were already expanded before the root filter values were merged in. This
    // second pass reaches variables that came with those values.
    if (dm.ksVariableCDS && dm.ksVariableCDS->Active()) {
        TClientDataSetRecords variables(dm.ksVariableCDS.get());
        text = ExpandVariables(text, &variables);
    }
    TSpecialFrameSteps &steps = SpecialFrameSteps();
    // 4
    switch (FrameType) {
    case 5: {
        if (!pdfViewer)
            ShowPdfViewer();
        TNameValueList lines;
        lines.SetText(text);
        int version = -1, instanceView = -1, instancePosition = -1, report = -1;
        // A single line without an equals sign is the document version itself, so the text 42
        // gives version 42. Otherwise the numbers are read by name, and a report is looked for
        // only when no version was given.
        if (lines.Count() == 1 && !lines.Lines().first().contains(QLatin1Char('='))) {
            version = SpecialNumber(lines.Lines().first(), -1);
        } else {
            version = SpecialNumber(lines.Value(QStringLiteral("kdsDocumentVersionId")), -1);
            instanceView = SpecialNumber(lines.Value(QStringLiteral("Instance_ksViewId")), -1);
            instancePosition = SpecialNumber(lines.Value(QStringLiteral("Instance_PositionId")), -1);
            if (version == -1)
                report = SpecialNumber(lines.Value(QStringLiteral("ksReportId")), -1);
        }
        // The parent supplies the filters, the view and the tree position. Without a parent, or
        // without a request of its own, -1 stands for the missing numbers.
        if (ParentFrame) {
            const IXMLRequest request = ParentFrame->GetRequest();
            const int tree = request.IsNull() ? -1 : SpecialNumber(request.Body().ChildValue("Original_ksProgTreeId"), -1);
            pdfViewer->LoadPDF(version, instanceView, instancePosition, report, ParentFrame->Filters,
                               ParentFrame->Current_ksViewId, tree);
        } else {
            pdfViewer->LoadPDF(version, instanceView, instancePosition, report, {}, -1, -1);
        }
        break;
    }
    case 1:
        if (FileURLMemo) {
            // The tool tip is where the file display remembers which file it holds. Clearing it
            // makes a later file display load its file even if the path is the same.
            FileURLMemo->setToolTip(QString());
            FileURLMemo->setPlainText(text);
        }
        break;
    case 3:
    case 7: {
        const QString address = SpecialFramePageAddress(text);
        if (dm.UseChromiumBrowser) {
            if (!ChromiumBrowser) {
                ChromiumBrowser = steps.CreateBrowser(*this, address, -1);
                if (ChromiumBrowser) {
                    // The callback is set when the browser is created and stays with it, so later
                    // refreshes only navigate.
                    ChromiumBrowser->FOnEventCallback = [this](QObject *sender, const QString &id, const QString &data,
                                                               QString &tag, QString &answer) {
                        DoBrowserMessage(sender, id, data, tag, answer);
                    };
                    PlaceInFrame(*this, ChromiumBrowser);
                }
            }
            if (ChromiumBrowser) {
                ChromiumBrowser->show();
                // The page is loaded again only when its address changes. A refresh with the same
                // address leaves the page as the user has it, with its scroll position and input.
                if (ChromiumBrowser->LoadedUrl != address) {
                    steps.Navigate(ChromiumBrowser, address, -1);
                    ChromiumBrowser->LoadedUrl = address;
                }
            }
        } else if (WebBrowserHint != address) {
            WebBrowserHint = address;
            steps.LoadPage(*this, address);
        }
        break;
    }
    case 4: {
        if (!FileURLMemo)
            break;
        text = dm.ParsePathConsts(text).trimmed();
        // The same path is not read twice. The path is remembered before the file is read, so a
        // file that could not be shown is not tried again until the template gives another path.
        if (FileURLMemo->toolTip() == text)
            break;
        FileURLMemo->setToolTip(text);
        // The mark sends the rest of the text to the server as a file name; without it the text is
        // a path on this computer.
        if (text.contains(QLatin1String("SERVERFILE:"))) {
            FetchSpecialFrameFile(QString(text).remove(QStringLiteral("SERVERFILE:")));
        } else {
            // A local file is read only under the client's roots.
            const QString path = AllowedClientPath(dm, text);
            if (!path.isEmpty() && QFileInfo(path).isFile())
                FileURLMemo->setPlainText(ReadTextFile(path));
            else if (!text.isEmpty())
                dm._ClientLog(QStringLiteral("Special frame: file \"%1\" is not shown (missing or outside the client's folders).")
                                      .arg(text));
        }
        break;
    }
    case 8: {
        TNameValueList lines;
        lines.SetText(text);
        // The template's own form number comes first, then the one in the current screen view
        // record. With neither there is nothing to open, and the refresh ends with an error.
        int formId = SpecialNumber(lines.Value(QStringLiteral("ksFormId")), -1);
        if (formId == -1) {
            TClientDataSet *views = dm.ksScreenViewCDS.get();
            if (views && views->Active() && views->FindField(QStringLiteral("ksFormId")) &&
                !MetaText(views, "ksFormId").trimmed().isEmpty())
                formId = SpecialNumber(MetaText(views, "ksFormId"), -1);
        }
        if (formId == -1)
            throw Exception(QStringLiteral("Invalid ksFormId on ksScreenView!"));
        if (!dm.UseChromiumBrowser)
            throw Exception(QStringLiteral("Chromium browser is not available!"));
        // The parent's values travel to the form as XML built from the evaluated template. The
        // same text serves both the first load and later refreshes.
        const QString context = BuildFilterContextXml(text);
        QString address;
        try {
            address = steps.GetFormAppPage(formId);
        } catch (const std::exception &e) {
            ShowErrorBox(QString::fromUtf8(e.what()));
        }
        // A form served by the default page can use the browser prepared in advance; any other
        // page needs one of its own.
        const QString defaultPage = steps.GetDefaultFormAppPage();
        const QString load = FormLoadingScript(QString::number(formId), context);
        // Does no more than needed. A new browser or another page gets the full loading script,
        // the same form gets only new data, and another form on the same page is cleared first.
        // LoadedKsFormId tells the last two cases apart.
        if (!ChromiumBrowser) {
            if (address != defaultPage) {
                ChromiumBrowser = steps.CreateBrowser(*this, address, formId);
            } else {
                ChromiumBrowser = steps.AttachDefaultBrowser(*this);
                if (ChromiumBrowser)
                    ChromiumBrowser->LoadedUrl = address;
            }
            if (!ChromiumBrowser)
                throw Exception(QStringLiteral("Chromium browser is not available!"));
            // Set before the loading script runs, so that events the form raises while loading
            // already reach the frame.
            ChromiumBrowser->FOnEventCallback = [this](QObject *sender, const QString &id, const QString &data,
                                                       QString &tag, QString &answer) {
                DoBrowserMessage(sender, id, data, tag, answer);
            };
            PlaceInFrame(*this, ChromiumBrowser);
            ChromiumBrowser->show();
            steps.Execute(ChromiumBrowser, load);
            LoadedKsFormId = formId;
        } else if (ChromiumBrowser->LoadedUrl != address) {
            steps.Navigate(ChromiumBrowser, address, formId);
            ChromiumBrowser->LoadedUrl = address;
            steps.Execute(ChromiumBrowser, load);
            LoadedKsFormId = formId;
        } else if (formId == LoadedKsFormId) {
            // Only the data change here. The context goes through ScriptText, as its quotes and
            // line breaks would otherwise end the script's string early.
            steps.Execute(ChromiumBrowser, QStringLiteral("refreshData(%1)").arg(ScriptText(context)));
        } else {
            // The page stays loaded, so the previous form's content must go before the new form is
            // built in its place.
            steps.Execute(ChromiumBrowser, QStringLiteral("clearForm()"));
            steps.Execute(ChromiumBrowser, load);
            LoadedKsFormId = formId;
        }
        ChromiumBrowser->LoadedIsFormId = LoadedKsFormId;
        ChromiumBrowser->show();
        break;
    }
    default:
        break;
    }
    // 5
    if (screen && screen->RightFrame != this) {
        // The frame's level on the screen: 1 for master, 2 for detail, 3 for sub-detail, and 0 for
        // a frame with no tabs to refresh. The right frame is left out, since it follows the tabs
        // itself. An error raised above ends the refresh before this point.
        const int level = IsMasterView ? 1 : IsDetailView ? 2 : IsSubDetailView ? 3 : 0;
        if (level > 0)
            screen->RefreshDetailTabs(TryToPreserveDetailTab, level, Current_ksScreenViewId, nullptr, true);
    }
    return false;
}

// Asks the server for the file and shows it as UTF-8 text. The shared work request carries both
// the question and the reply, so nothing else may use it in between. If the request fails, the
// memo keeps what it shows.
void TGridFrame::FetchSpecialFrameFile(const QString &FileName)
{
    if (!ksDM || !FileURLMemo)
        return;
    TksDM &dm = *ksDM;
    dm.SetToWorkRequest(137, -1, -1);
    TXMLBody body = dm.WorkRequest.Body();
    body.Set_ServerData(FileName);
    body.Set_ksProgramModuleId(ProjectKind(dm.ProjectName, dm.SQLDatabaseName));
    if (!dm.DoServerRequest(dm.WorkRequest, dm.DoLocalize(602, QStringLiteral("Pridobivanje datoteke ..."))))
        return;
    // The body is fetched again after the call, because the work request now holds the server's
    // reply.
    TXMLBody reply = dm.WorkRequest.Body();
    QByteArray bytes;
    UnpackBase64ToStream(reply.ClientData(), bytes);
    FileURLMemo->setPlainText(QString::fromUtf8(bytes));
    // The shared request outlives this call, so the encoded file is removed from it once it has
    // been shown.
    reply.Set_ClientData(QString());
}

// ---- the web browser control's navigation ------------------------------------------------------------------

void TGridFrame::SpecialBrowserBeforeNavigate()
{
    // The floating-point control word is the platform's own here: nothing to keep.
    DoChange8087CW = false;
}

void TGridFrame::SpecialBrowserNavigateComplete()
{
    // Focus moves only to a visible browser. A page that finishes loading after the frame has
    // switched to other content must not take it.
    if (WebBrowser && WebBrowser->isVisible())
        SafeSetFocus(WebBrowser);
}

// ---- the page bridge ---------------------------------------------------------------------------------------

void TGridFrame::DoBrowserMessage(QObject *Sender, const QString &EventId, const QString &Data, QString &ReturnDataTag,
                                  QString &ReturnData)
{
    // Events known to the common handler are dealt with there, and it returns true for them. Only
    // the rest come to the frame's own events below, which first check the page's origin.
    auto *browser = dynamic_cast<TChromiumBrowser *>(Sender);
    if (HandleBrowserMessage(browser, EventId, Data, ReturnDataTag, ReturnData))
        return;
    // The frame's own events are answered only for the session server's pages.
    const QString page = browser ? browser->MessageUrl() : QString();
    if (!IsSessionOrigin(page)) {
        // The address is logged without user info, query and fragment, so that values passed in
        // them stay out of the log.
        if (ksDM)
            ksDM->_ClientLog(QStringLiteral("Page event \"%1\" of the special frame refused for a page of another origin: %2")
                                     .arg(EventId, QUrl(page).adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery |
                                                                       QUrl::RemoveFragment)
                                                           .toString()));
        return;
    }
    auto *screen = dynamic_cast<TGridScreenHost *>(Owner);
    IksGridMainHost *main = IksGridMainHost::Application();
    if (EventId == QLatin1String("SetParentHeight")) {
        bool ok = false;
        const int height = Data.trimmed().toInt(&ok);
        // Only a master or detail frame has a height the page can set. The right frame, a value
        // that is no number and a frame outside a grid screen are ignored without an answer.
        if (!ok || !screen || (!IsMasterView && !IsDetailView) || screen->RightFrame == this)
            return;
        screen->SetTabControlHeight(this, height);
        screen->SaveSplitterPositions(IsMasterView ? QStringLiteral("MASTER") : QStringLiteral("DETAIL"));
    } else if (EventId == QLatin1String("GetTabCaption")) {
        // A negative index means the screen is not on a multi-tab page. The reply then stays as
        // the caller passed it.
        if (screen && main && screen->MultiTabIndex >= 0)
            ReturnData = main->MultiTabCaption(screen->MultiTabIndex);
    } else if (EventId == QLatin1String("SetTabCaption")) {
        if (screen && main && screen->MultiTabIndex >= 0)
            main->SetMultiTabCaption(screen->MultiTabIndex, Data);
    } else if (EventId == QLatin1String("ExecuteObjectActivity")) {
        // The special frame's own data set is closed: the page's record is the parent frame's current row.
        TGridFrame *rows = ParentFrame ? ParentFrame : this;
        // The activity runs with its own view number on the parent frame. The old number is kept
        // here and put back after both success and a caught error, or the parent would go on
        // working with the wrong view.
        const int savedView = rows->Current_ksViewId;
        try {
            int activityId = -1;
            QString params;
            ParseActivityParamsXml(Data, activityId, params);
            // Locating the activity also selects the record that ActivityText reads next, so the
            // order matters. An unknown activity does nothing, and an activity without a valid
            // view number runs with the frame's present view.
            if (LocateActivity(activityId)) {
                rows->Current_ksViewId = SpecialNumber(ActivityText("ksViewId"), rows->Current_ksViewId);
                rows->xObjectActivityClick(this, activityId, true, params, false);
            }
        } catch (const std::exception &e) {
            // The error goes back to the page as its answer instead of leaving this method, which
            // also lets the line that restores the view run.
            ReturnDataTag = QStringLiteral("Error");
            ReturnData = QString::fromUtf8(e.what());
        }
        // The page ran an activity of another view: the frame keeps its own.
        rows->Current_ksViewId = savedView;
    }
}
