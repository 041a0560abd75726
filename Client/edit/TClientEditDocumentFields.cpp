// The control step for fields that carry whole documents: rich text, the document editor, PDF viewers,
// XML and HTML fields, web forms and pages.
#include "Client/edit/TEditBuilder.h"
#include "Client/edit/TEditControls.h"

#include "Client/controls/TChromiumBrowser.h"
#include "Client/controls/kDBWebBrow.h"
#include "Client/controls/kHtmlNav.h"
#include "Client/controls/kPDFViewer.h"
#include "Client/controls/kRVENav.h"
#include "Client/controls/kRichNav.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kPageAddress.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/session/TksDM.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/kNetFieldSerialisation.h"
#include "Client/transport/kNewServerDocuments.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/richtext/DBRichEdit.h"
#include "Platform/richtext/DBRichViewEdit.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/ui/AnchorLayout.h"

#include <QPushButton>
#include <QTextBrowser>

#include <algorithm>

namespace {

// Kinds that get a small button beside the editor in place of a toolbar. The rich text kinds 7 and
// 22 and the document editor kind 2024 are not listed, so they always get the toolbar.
bool IsCompactKind(int kind) { return IsOneOf(kind, {2048, 2049, 2050, 2060, 2062}); }

// A field's text as a number; -1 when it is none.
int IdOf(const QString &text)
{
    bool ok = false;
    const int id = text.trimmed().toInt(&ok);
    // Empty text, "12a" and numbers too large for an int all fail the conversion and give -1,
    // while " 12 " gives 12. Callers treat -1 as "no id".
    return ok ? id : -1;
}

// The text of a field of the form's record; "" when the record lacks it.
QString RecordText(const TClientEdit &form, const char *name)
{
    const TClientDataSet *record = form.ClientDataSet.get();
    // A missing record, a closed data set and an unknown field all end in a null field, so callers
    // see the same empty text for each.
    const TField *field = record && record->Active() ? record->FindField(QString::fromLatin1(name)) : nullptr;
    return field ? field->AsString() : QString();
}

} // namespace

// The XML field's viewer: the content as text, no scripts, no network.
class TEditXmlView : public QTextBrowser
{
public:
    explicit TEditXmlView(QWidget *parent) : QTextBrowser(parent)
    {
        // With link opening off, a click on a link leaves the shown text in place instead of
        // replacing it with the link's target.
        setOpenLinks(false);
        setOpenExternalLinks(false);
        setUndoRedoEnabled(false);
    }
    // Nothing a document refers to is fetched.
    QVariant loadResource(int, const QUrl &) override { return QVariant(); }
};

// Routes a field to the step that builds or refreshes its control. The result tells the caller
// whether the kind was handled; on false, the field has not been touched.
bool TEditBuilder::DocumentKind(TEditField &f)
{
    const int k = f.Kind;
    if (IsOneOf(k, {7, 22, 2048, 2049}))
        RichEditKind(f);
    else if (IsOneOf(k, {2024, 2050, 2060, 2062}))
        DocumentEditorKind(f);
    else if (k == 2065 || k == 2066)
        PDFViewerKind(f);
    else if (k == 2022)
        XmlViewerKind(f);
    else if (k == 3200)
        HtmlFieldKind(f);
    else if (k == 2079 || k == 2080)
        WebFormKind(f);
    else
        return false;
    return true;
}

// Decides between button and toolbar when the control is first built. A field of kind 2050, for
// example, is compact, but gets the full toolbar when JeZnotrajWizarda is set and WizardPolje
// equals its name.
bool TEditBuilder::IsCompactRichText(const TEditField &f) const
{
    if (!IsCompactKind(f.Kind))
        return false;
    // The wizard's own field is edited in place, with its toolbar.
    return !(Form.JeZnotrajWizarda && Form.WizardPolje == f.FieldName);
}

QPushButton *TEditBuilder::EditTextButton(TEditField &f, void (TClientEdit::*click)(QObject *))
{
    QPushButton *button = NewButton(Form, f.Tab->ScrollBox->Content(), 44, dm.DoLocalize(102, QStringLiteral("Uredi")),
                                    f.ksViewSpecId);
    button->setObjectName(QStringLiteral("Uredi_") + f.FieldName);
    // The form is the connection's context, so the raw form pointer in the lambda is never used
    // after the form is destroyed. The handler receives the button itself as its sender.
    QObject::connect(button, &QPushButton::clicked, &Form, [form = &Form, button, click] { (form->*click)(button); });
    return button;
}

void TEditBuilder::ToolbarAboveEditor(TEditField &f, QWidget *toolbar)
{
    TTabInfo &t = *f.Tab;
    // A toolbar that sits in some other parent keeps its position; CurTop is still taken from its
    // own y below.
    if (toolbar->parentWidget() == t.ScrollBox->Content()) {
        // On the tab's first row the toolbar takes the row above, so that the editor starts at the top.
        const int top = t.CurTop == Form.TopMargin + Form.Offset ? t.CurTop - Form.CompHeight : t.CurTop;
        toolbar->move(t.CurLeft, top);
    }
    // The next control starts at the toolbar's lower edge. With a first-row CurTop of 10, a
    // CompHeight of 21 and a toolbar 25 high, the toolbar goes to -11 and CurTop becomes 14.
    t.CurTop = toolbar->y() + toolbar->height();
    if (!f.Hidden)
        toolbar->setVisible(true);
}

// Call this after the editor has its final size, because the editor's width is handed on to place
// the button.
void TEditBuilder::PlaceCompactButton(TEditField &f, QWidget *editor, QWidget *button)
{
    // Down in the editor opens the button's editor.
    editor->setProperty("CompactKeys", true);
    Wire(editor, evDownClicksNext);
    if (!f.Hidden)
        button->setVisible(true);
    CompanionButton(f, button, editor->width(), true);
}

// The toolbar must already be registered with the form, since its anchor entry is made under its
// component index.
void TEditBuilder::AnchorToolbar(TEditField &f, QWidget *toolbar, bool rightAnchored)
{
    AddAnchorLists(*f.Tab, IndexOf(toolbar), rightAnchored);
    ResetAnchors(toolbar);
}

// The first pass creates the editor and its companion, either a button or a toolbar. Later passes
// find the editor in f.Control and take the companion from the component list. Size, length limit,
// toolbar view and button state are then applied in both cases, so they follow changes in the
// field or record.
void TEditBuilder::RichEditKind(TEditField &f)
{
    TTabInfo &t = *f.Tab;
    const bool compact = IsCompactRichText(f);
    auto *edit = dynamic_cast<TDBRichEdit *>(f.Control);
    QWidget *companion = nullptr;
    if (!edit) {
        edit = new TDBRichEdit(t.ScrollBox->Content());
        edit->setObjectName(QStringLiteral("RichEdit_") + f.FieldName);
        const QString fontName = RecordText(Form, "FontName"), fontSize = RecordText(Form, "FontSize");
        QFont font = edit->font();
        if (!fontName.isEmpty())
            font.setFamily(fontName);
        // An empty or non-numeric size becomes 0 and keeps the default, as a point size must be
        // greater than zero.
        if (const int size = StrToIntDef(fontSize, 0); size > 0)
            font.setPointSize(size);
        edit->setFont(font);
        edit->SetDataSource(Form.DS);
        edit->SetDataField(f.FieldName);
        SetFlat(edit, dm.FlatBorders);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        Wire(edit, evEnterExit);
        // The editor is registered just before its companion, and nothing may come between them: a
        // later pass looks for the companion at the editor's index plus one.
        Form.AddComponent(edit);
        if (compact) {
            // In the compact form Tab moves on to the next control; the toolbar form below keeps
            // Tab as input to the text.
            edit->setProperty("WantTabs", false);
            edit->setTabChangesFocus(true);
            companion = EditTextButton(f, &TClientEdit::RichEditBtnClick);
        } else {
            auto *navigator = new TkRichNavigator(t.ScrollBox->Content());
            navigator->setObjectName(QStringLiteral("RichNavigator_") + f.FieldName);
            navigator->SetRichEdit(edit);
            navigator->setProperty("Tag", f.ksViewSpecId);
            TkRichNavCompsSet parts = AllRichNavComps;
            // These two kinds have no combo for inserting fields, which is why the template list
            // is filled further down only for kinds 7 and 2048.
            if (f.Kind == 22 || f.Kind == 2049)
                parts &= ~RichNavComp(krcInsertFieldCombo);
            navigator->SetVisibleComps(parts);
            edit->setProperty("WantTabs", true);
            edit->setTabChangesFocus(false);
            Form.AddComponent(navigator);
            companion = navigator;
        }
    } else {
        companion = qobject_cast<QWidget *>(Form.Component(IndexOf(edit) + 1));
    }
    if (!f.Hidden)
        edit->setVisible(true);
    edit->setProperty("MaxLength", f.MaxLength);
    edit->resize(FieldWidth(f), MultiLineHeight(f));
    auto *navigator = dynamic_cast<TkRichNavigator *>(companion);
    if (navigator) {
        // The record's own view when it names one, else the form's.
        const QString viewId = RecordText(Form, "ksViewId");
        // An empty record value, "-1" or text that is no number falls back to ViewId, while "712"
        // gives 712.
        navigator->ksViewId = !viewId.isEmpty() && viewId != QLatin1String("-1") ? StrToIntDef(viewId, ViewId) : ViewId;
        ToolbarAboveEditor(f, navigator);
        // Only the width may change here, because the toolbar's height has already been counted
        // into CurTop.
        navigator->resize(edit->width(), navigator->height());
        edit->setProperty("CompactKeys", false);
        AnchorToolbar(f, navigator, t.NoLeftAnchor);
        if (f.Kind == 7 || f.Kind == 2048)
            Form.FillTemplateItemList(navigator);
    } else if (auto *button = qobject_cast<QPushButton *>(companion)) {
        PlaceCompactButton(f, edit, button);
        button->setEnabled(Form.IsViewSpecEditEnabled());
    }
    Finish(f, edit, edit->width() + Form.CompHeight);
}

// Follows the same pattern as RichEditKind: create the editor and companion once, find them again
// by component order, then size and place them. The companion's type, not the field's kind,
// decides the placement, so a rebuilt field keeps the form it was first given.
void TEditBuilder::DocumentEditorKind(TEditField &f)
{
    TTabInfo &t = *f.Tab;
    const bool compact = IsCompactRichText(f);
    auto *edit = dynamic_cast<TDBRichViewEdit *>(f.Control);
    QWidget *companion = nullptr;
    if (!edit) {
        edit = new TDBRichViewEdit(t.ScrollBox->Content());
        edit->setObjectName(QStringLiteral("RichViewEdit_") + f.FieldName);
        // Set before the data binding, so that a document load started by the binding already
        // reaches the form.
        edit->OnLoadDocument = [form = &Form](QObject *sender) { form->RichViewLoadDocument(sender); };
        edit->SetDataSource(Form.DS);
        edit->SetDataField(f.FieldName);
        edit->setProperty("LeftMargin", 0);
        Wire(edit, evEnterExit);
        Form.AddComponent(edit);
        if (compact) {
            companion = EditTextButton(f, &TClientEdit::RichViewEditBtnClick);
        } else {
            auto *navigator = new TkRVENavigator(t.ScrollBox->Content(), DocumentSpellLanguage(dm.Language));
            navigator->SetRichViewEdit(edit);
            navigator->setProperty("Tag", f.ksViewSpecId);
            Form.AddComponent(navigator);
            companion = navigator;
        }
        // The handler goes through the form's components, so it is called only after the editor
        // has been registered. This gives a read-only editor its background from the start.
        Form.RichViewLoadDocument(edit);
    } else {
        companion = qobject_cast<QWidget *>(Form.Component(IndexOf(edit) + 1));
    }
    if (!f.Hidden)
        edit->setVisible(true);
    edit->setProperty("MaxLength", f.MaxLength);
    edit->resize(FieldWidth(f), MultiLineHeight(f));
    if (auto *button = qobject_cast<QPushButton *>(companion)) {
        PlaceCompactButton(f, edit, button);
    } else if (companion) {
        edit->setProperty("CompactKeys", false);
        ToolbarAboveEditor(f, companion);
        AnchorToolbar(f, companion, false);
    }
    Finish(f, edit, edit->width() + Form.CompHeight);
}

// The field holds the id of a document, not its bytes. This step hands the id to the viewer,
// creating the viewer if needed, and sets the print right anew on each pass.
void TEditBuilder::PDFViewerKind(TEditField &f)
{
    TTabInfo &t = *f.Tab;
    auto *viewer = dynamic_cast<TkPDFViewer *>(f.Control);
    if (!viewer) {
        viewer = new TkPDFViewer(t.ScrollBox->Content());
        viewer->setObjectName(QStringLiteral("PDFViewer_") + f.FieldName);
        viewer->setProperty("Tag", f.ksViewSpecId);
        viewer->move(0, 0);
        viewer->resize(FieldWidth(f), MultiLineHeight(f));
        viewer->LoadComponents();
        viewer->SetLanguage(dm.Language);
        Form.AddComponent(viewer);
    }
    // A field without data, or with text that is no number, gives -1.
    viewer->IDToBeLoaded = IdOf(f.DataField ? f.DataField->AsString() : QString());
    // Forgetting the last loaded id makes the same document count as not yet loaded. The flag is
    // cleared at once, so one request refreshes one existing viewer.
    if (f.Existed && Form.RefreshPDFTab) {
        viewer->LastLoadedId = -1;
        Form.RefreshPDFTab = false;
    }
    t.CurHeight = viewer->height();
    if (f.Kind == 2066) {
        // The viewer fills its tab and follows the tab's size.
        viewer->setProperty("Align", QStringLiteral("alClient"));
        TEditScrollBox *box = t.ScrollBox;
        // The box owns this hook and may outlive the viewer, hence the guarded pointer. A viewer
        // that has been moved to another parent is left alone.
        auto fill = [box, viewer = QPointer<TkPDFViewer>(viewer)] {
            if (viewer && viewer->parentWidget() == box->Content())
                viewer->setGeometry(0, 0, box->ClientWidth(), box->ClientHeight());
        };
        // Fills once now, since the hook runs only when the box is next resized.
        fill();
        // The hook is added only on the first build; adding it on each pass would wrap the earlier
        // hook again and lengthen the chain every time. A handler already on the box still runs
        // first.
        if (!f.Existed)
            box->OnResize = [fill, old = box->OnResize] {
                if (old)
                    old();
                fill();
            };
    }
    // Printing of view 710's documents follows the user's right on the record.
    const TClientDataSet *record = Form.ClientDataSet.get();
    const TField *canPrint = record && record->Active() ? record->FindField(QStringLiteral("CurrUser_CanPrint")) : nullptr;
    // Printing is blocked only for an existing record in view 710 whose field is present and not
    // "1", so "0" or empty text blocks it. A new record, another view or a missing field leaves it
    // allowed.
    viewer->CanPrint = !(ViewId == 710 && !IsInsert && canPrint && canPrint->AsString() != QLatin1String("1"));
    Finish(f, viewer, viewer->width());
}

void TEditBuilder::XmlViewerKind(TEditField &f)
{
    auto *view = dynamic_cast<TEditXmlView *>(f.Control);
    if (!view) {
        view = new TEditXmlView(f.Tab->ScrollBox->Content());
        view->setObjectName(QStringLiteral("XmlView_") + f.FieldName);
        Form.AddComponent(view);
    }
    if (!f.Hidden)
        view->setVisible(true);
    view->resize(FieldWidth(f), MultiLineHeight(f));
    // The record's XML is shown as its text: a browser would run the scripts and style sheets it carries.
    if (auto *blob = dynamic_cast<TBlobField *>(f.DataField)) {
        // The bytes are read as UTF-8 whatever encoding the XML itself declares. A field that is
        // not a blob leaves the view's text as it was.
        const QByteArray bytes = blob->AsBytes();
        const QString text = QString::fromUtf8(bytes);
        // Setting the same text again would lose the reader's scroll position and selection.
        if (view->toPlainText() != text)
            view->setPlainText(text);
    }
    Finish(f, view, view->width());
}

// The form points to one current HTML browser, although several fields may each have their own.
// Building a new one drops the old navigator first, and then the old browser if no field holds it.
void TEditBuilder::HtmlFieldKind(TEditField &f)
{
    auto *browser = dynamic_cast<TkDBWebBrowser *>(f.Control);
    if (!browser) {
        if (Form.HTMLNavigator) {
            // The navigator lets go of its browser before it is deleted, as that browser may live
            // on for another field.
            Form.HTMLNavigator->SetWebBrowser(nullptr);
            delete Form.HTMLNavigator;
        }
        // A browser that another HTML field shows stays that field's; only a left-over one goes.
        const bool otherField = std::any_of(Form.CompList.cbegin(), Form.CompList.cend(),
                                            [&](const auto &entry) { return entry.second == Form.WebBrowser.data(); });
        if (!otherField)
            delete Form.WebBrowser;
        browser = new TkDBWebBrowser(f.Tab->ScrollBox->Content());
        browser->setObjectName(QStringLiteral("WebBrowser_") + f.FieldName);
        Form.AddComponent(browser);
    }
    // Set for a reused browser too, so the form's pointer follows the HTML field handled last.
    Form.WebBrowser = browser;
    // The browser starts on its own empty editing document, which the data link fills: navigating away
    // from it would leave the field's HTML unshown.
    browser->PreviewOnly = true;
    if (!f.Hidden)
        browser->setVisible(true);
    browser->SetDataSource(Form.DS);
    browser->SetDataField(f.FieldName);
    browser->resize(FieldWidth(f), MultiLineHeight(f));
    Finish(f, browser, browser->width());
}

// Gives the filter text only for specs of filter type 11, and empty text for others. Path
// constants are replaced first, then form macros, then session variables, so a value put in by an
// earlier step can itself contain something a later step replaces.
QString TEditBuilder::WebFormFilterText()
{
    if (!Specs->FindField(QStringLiteral("Lookup_SQLFilterType")) || StrToIntDef(SpecText(Specs, "Lookup_SQLFilterType"), 0) != 11)
        return QString();
    QString text = Form.ExpandFilterMacros(dm.ParsePathConsts(SpecText(Specs, "Lookup_SQLFilter")));
    // Without an open variable set the text is returned with its variables still in place.
    if (dm.ksVariableCDS && dm.ksVariableCDS->Active()) {
        TClientDataSetRecords variables(dm.ksVariableCDS.get());
        text = ExpandVariables(text, &variables);
    }
    return text;
}

// Shows either a form page, chosen by ksFormId, or the address that the filter text gives when
// there is no such id. The record is copied to the net data set first, then the browser is created
// or refreshed, so that page scripts work on current data.
void TEditBuilder::WebFormKind(TEditField &f)
{
    TTabInfo &t = *f.Tab;
    const int formId = Specs->FindField(QStringLiteral("ksFormId")) ? IdOf(SpecText(Specs, "ksFormId")) : -1;
    // A null net stands for "no embedded browser" throughout this method: the control is still
    // created and placed, but no page, data or script is sent to it.
    TNetClient *net = dm.UseChromiumBrowser ? dm.NetClient.get() : nullptr;
    if (net && !Form.NetDataSet)
        Form.NetDataSet = net->CreateNetDataSet();
    // Repeated on each pass, because the browser reads this copy and not the form's own record.
    if (net && Form.NetDataSet && Form.ClientDataSet)
        CopyDataSetToNetDataSet(Form.ClientDataSet.get(), Form.NetDataSet);
    const QString filter = WebFormFilterText();
    auto *browser = dynamic_cast<TChromiumBrowser *>(f.Control);
    if (!browser) {
        if (!net) {
            // No embedded browser in this session: the field keeps its place empty.
            browser = new TChromiumBrowser(t.ScrollBox->Content());
        } else if (formId == -1) {
            browser = new TChromiumBrowser(t.ScrollBox->Content(), net, filter, -1);
        } else {
            QString page;
            try {
                // If this fails, the error is shown and page stays empty; building the field then
                // goes on with that empty page.
                page = net->GetFormAppPage(formId);
            } catch (const Exception &e) {
                ShowErrorBox(e.Message());
            } catch (const std::exception &e) {
                ShowErrorBox(QString::fromUtf8(e.what()));
            }
            if (page == net->GetDefaultFormAppPage()) {
                // The default page is not opened here but taken over through a handler loaded
                // beforehand, so a handler of 0 leaves nothing to show. The exception leaves
                // before any control is created or registered.
                if (dm.DefaultChromiumBrowserHandler == 0)
                    throw Exception(QStringLiteral("Default page for chromium browser is not loaded!"));
                browser = new TChromiumBrowser(t.ScrollBox->Content(), net, int(dm.DefaultChromiumBrowserHandler));
                // This constructor is given only the handler, so the address has to be noted
                // separately.
                browser->LoadedUrl = page;
                dm.LoadDefaultChromiumBrowser();
            } else {
                browser = new TChromiumBrowser(t.ScrollBox->Content(), net, page, formId);
            }
        }
        browser->setObjectName(QStringLiteral("Chromium_") + f.FieldName);
        browser->FOnEventCallback = [form = &Form](QObject *Sender, const QString &EventId, const QString &Data,
                                                   QString &ReturnDataTag, QString &ReturnData) {
            form->ChromiumEventCallback(Sender, EventId, Data, ReturnDataTag, ReturnData);
        };
        Wire(browser, evEnterExit);
        Form.AddComponent(browser);
        Form.Chromium = browser;
        if (net) {
            // The data set is attached before the loading script runs, so the form page finds the
            // record when it starts.
            net->SetChromiumLocalDataSet(browser->ChromiumHandle, Form.NetDataSet, nullptr);
            if (formId != -1)
                browser->Execute(FormLoadingScript(QString::number(formId), BuildFilterContextXml(filter)));
        }
    } else {
        Form.Chromium = browser;
        // An unchanged address is not opened again, which keeps the page as the user left it.
        if (net && formId == -1 && browser->LoadedUrl != filter)
            browser->Navigate(filter, -1);
        else if (net && formId != -1)
            browser->Execute(FormRefreshScript(BuildFilterContextXml(QString())));
    }
    if (SpecText(Specs, "ExternalEdit") == QLatin1String("1"))
        browser->SetExternalEditButtonSize(20);
    if (!f.Hidden)
        browser->setVisible(true);
    browser->setProperty("Tag", f.ksViewSpecId);
    // The memo rule, except that no lines keep the browser's own height.
    if (StrToIntDef(f.MemoLines, 0) == 0)
        browser->resize(FieldWidth(f), browser->height());
    else
        MemoSize(f, browser);
    Finish(f, browser, browser->width());
}

// ---- the handlers -------------------------------------------------------------------------------------------

void TClientEdit::RichViewLoadDocument(QObject *)
{
    // A read-only document blends into the form.
    for (QObject *component : std::as_const(components)) {
        auto *view = dynamic_cast<TDBRichViewEdit *>(component);
        if (!view || !view->isReadOnly())
            continue;
        // Working on a copy of the view's palette keeps its other colours. Views that already
        // match are skipped, which spares them a needless palette change on every load.
        QPalette pal = view->palette();
        if (pal.color(QPalette::Base) == palette().color(QPalette::Window))
            continue;
        pal.setColor(QPalette::Base, palette().color(QPalette::Window));
        view->setPalette(pal);
    }
}
