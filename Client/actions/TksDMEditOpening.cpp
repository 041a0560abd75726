// Opening record edit forms (and the newer server's web forms of a view): where the call comes from, the
// form's request from that source, modal or in the main window, the leaf value of a new tree record, the
// show, and the results handed back to modal callers.
#include "Client/session/TksDM.h"

#include "Client/controls/kSQLLookup.h"
#include "Client/edit/CEditNew.h"
#include "Client/edit/TClientEdit.h"
#include "Client/grid/TGridFrame.h"
#include "Client/grid/TGridFrameNew.h"
#include "Client/actions/EditOpening.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kTextHelpers.h"
#include "Client/helpers/kWizardLaunchers.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/PFilterInfo.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/os/Registry.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/DialogService.h"
#include "Platform/xml/XMLDocument.h"

#include <QApplication>
#include <QRegularExpression>
#include <QDialog>
#include <QPointer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// An absent data set or column gives empty text, so callers test the value for emptiness and need
// no check of the structure first.
QString Column(TDataSet *DataSet, const char *Name)
{
    const TField *f = DataSet ? DataSet->FindField(QString::fromLatin1(Name)) : nullptr;
    return f ? f->AsString() : QString();
}

// Makes text fit for an XML attribute value. The result is built in a new string from the
// characters of the input, so an ampersand that one escape adds is not escaped a second time.
QString XmlEscaped(const QString &Text)
{
    QString out;
    out.reserve(Text.size());
    for (const QChar c : Text)
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '\'': out += QStringLiteral("&apos;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        // An XML reader turns a raw line break in an attribute value into a space; written as
        // character references, both break characters come through unchanged.
        case '\r': out += QStringLiteral("&#13;"); break;
        case '\n': out += QStringLiteral("&#10;"); break;
        default: out += c;
        }
    return out;
}

// A screen window without a parent floats as its own window.
bool Parentless(const QObject *Object)
{
    // A null object and one that is no widget both fail the cast and count as not floating, so
    // callers may pass the result of a failed search.
    const auto *w = qobject_cast<const QWidget *>(Object);
    return w && !w->parentWidget();
}

// The request document the grid works in: its edit form's, else its screen window's.
IXMLRequest GridWorkRequest(TGridFrame *Frame)
{
    // A grid on an edit form shares the form's request. When the form offers none, the frame's own
    // request is used, as for a grid on a screen.
    if ((Frame->IsOnEdit || Frame->IsIndependentOnEdit) && Frame->ParentEdit)
        if (IXMLRequest *r = Frame->ParentEdit->GridHostRequest())
            return *r;
    return Frame->GetRequest();
}

// The data set master values are read from (see MasterValue).
TClientDataSet *MasterDataSet(TGridFrame *Frame)
{
    if ((Frame->IsOnEdit || Frame->IsIndependentOnEdit) && Frame->ParentEdit)
        return Frame->ParentEdit->EditDataSet();
    // On a screen the master is one level up: a subdetail grid reads the detail frame, and a grid
    // of another level reads the master frame. Without that frame there is no master data, and the
    // value is later taken as literal text.
    if (auto *screen = dynamic_cast<TGridScreenHost *>(Frame->Owner)) {
        TGridFrame *level = Frame->IsSubDetailView ? screen->DetailFrame : screen->MasterFrame;
        return level ? level->ClientDataSet.get() : nullptr;
    }
    return nullptr;
}

} // namespace

// Resolves the right side of a master connection in three steps: a name in braces is a filter of
// the parent frame, a plain name is a field of the master record, and text that is neither stands
// for itself. For example "{Year}:OPTIONAL" loses its marker, becomes the filter name "Year" and
// gives that filter's converted value, while "5" comes back as "5" when the master has no such
// field.
QString EditOpeningMasterValue(TGridFrame *Frame, const QString &Raw)
{
    QString value = Raw;
    value.remove(QStringLiteral(":OPTIONAL"));
    value.remove(QStringLiteral(":STRICT"));
    // Without a parent frame, text in braces goes on to the field search below with its braces
    // still on.
    if (value.startsWith(QLatin1Char('{')) && Frame->ParentFrame) {
        const QString name = value.mid(1, value.size() - 2);
        // A name in braces that matches no filter gives empty text, not the name itself.
        const PCustomFilterInfo *filter = FindFilterInfoByFieldName(Frame->ParentFrame->Filters, name);
        return filter ? filter->ConvertedValue : QString();
    }
    if (TClientDataSet *master = MasterDataSet(Frame); master && master->Active())
        if (const TField *field = master->FindField(value)) {
            // Date fields go through DateToYmdText, so their text does not follow the field's own
            // text form. A null date must end here as empty text, before its value is converted.
            if (field->DataType() == ftDateTime || field->DataType() == ftDate || field->DataType() == ftTimeStamp)
                return field->IsNull() ? QString() : DateToYmdText(field->AsDateTime());
            return field->AsString();
        }
    return value;
}

// Builds the filter list a web form is opened with: the parent tree node, the record's key unless
// a new record is added, and the master connections. For a new record under node 12 of a view
// keyed by "Id", the first filter is "Parent_Id" with the value 12, and there is no filter on "Id"
// itself.
QString EditOpeningWebContext(TGridFrame *Frame, const QString &PrimaryIndexFields, bool isInsert, int Id)
{
    // This text also closes the filter element, so it has to be the last part added to one. The
    // filter on the record's own key is written without these marks.
    const QString flags = QStringLiteral(" ExcludeFromQuery=\"1\" ApplyValueToNewRow=\"1\"/>");
    QString context = QStringLiteral("<Context>");
    if (Frame) {
        QString caption;
        const int parent = Frame->GetParentNode(true, caption, false);
        // A node of -1 means there is no parent, and no parent filter is written.
        if (parent != -1)
            context += QStringLiteral("<Filter FieldName=\"%1\" Value=\"%2\"")
                               .arg(XmlEscaped(QStringLiteral("Parent_") + PrimaryIndexFields))
                               .arg(parent) +
                       flags;
    }
    if (!isInsert)
        context += QStringLiteral("<Filter FieldName=\"%1\" Value=\"%2\" />").arg(XmlEscaped(PrimaryIndexFields)).arg(Id);
    if (Frame && Frame->MasterRecordConnections)
        for (int i = 0; i < Frame->MasterRecordConnections->Count(); ++i) {
            const QString raw = Frame->MasterRecordConnections->ValueFromIndex(i);
            // A connection that holds a query is not a value or a field name, so it is left out
            // here, just as it is left out of the form's MasterRecordValues.
            if (raw.contains(QLatin1String("SELECT ")))
                continue;
            context += QStringLiteral("<Filter FieldName=\"%1\" Value=\"%2\"")
                               .arg(XmlEscaped(Frame->MasterRecordConnections->Name(i)),
                                    XmlEscaped(EditOpeningMasterValue(Frame, raw))) +
                       flags;
        }
    return context + QStringLiteral("</Context>");
}

// The machine setting "XmlContextEdit" = "1" opens the records of a newer server's session in its
// XML-context edit form; absent, unreadable or anything else keeps the ordinary form.
bool XmlContextEditSwitch()
{
    try {
        // Reading is enough here; asking for write access to the machine branch would fail for an
        // ordinary user account.
        TRegistry reg(HKEY_LOCAL_MACHINE);
        if (reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\Sorvel\\dv\\Client")) &&
            reg.ValueExists(QStringLiteral("XmlContextEdit")))
            return reg.ReadString(QStringLiteral("XmlContextEdit")).trimmed() == QLatin1String("1");
    } catch (const ERegistryException &) {
        // An unreadable machine setting leaves the switch off.
    }
    return false;
}

// Lets NAME=value lines override what the call says about the first tab, the first control and its
// selection. A name with an empty value counts as not given, so "ACTIVE_KSEDITTABID=12" sets the
// tab tag to 12, while "ACTIVE_KSEDITTABID=" leaves the call's tag in force.
void ApplyEditOpeningParams(TClientEdit &Form, const QStringList &Lines, const TOpenEditCall &Call)
{
    TNameValueList params;
    params.SetText(Lines.join(QLatin1Char('\n')));
    const auto given = [&](const char *key) { return !params.Value(QString::fromLatin1(key)).isEmpty(); };
    const auto value = [&](const char *key) { return params.Value(QString::fromLatin1(key)); };
    // The tab's code goes before its id. When a code is given, the tag is not set here at all, not
    // even from the call.
    if (given("ACTIVE_EDITTABCODE"))
        Form.ActiveTab_Code = value("ACTIVE_EDITTABCODE");
    else if (given("ACTIVE_KSEDITTABID"))
        Form.ActiveTab_Tag = StrToIntDef(value("ACTIVE_KSEDITTABID"), -1);
    else
        Form.ActiveTab_Tag = Call.ActiveTab_Tag;
    // The order decides when several lines are given: the grid, then the field name, then the view
    // spec id, then the call. ACTIVE_GRID with a value other than "1" passes the choice on to the
    // next test.
    if (given("ACTIVE_GRID") && value("ACTIVE_GRID") == QLatin1String("1"))
        Form.ActiveComp_Tag = -715;
    else if (given("ACTIVE_COMP_FIELDNAME"))
        Form.ActiveComp_FieldName = value("ACTIVE_COMP_FIELDNAME");
    else if (given("ACTIVE_COMP_KSVIEWSPECID"))
        Form.ActiveComp_Tag = StrToIntDef(value("ACTIVE_COMP_KSVIEWSPECID"), -715);
    else
        Form.ActiveComp_Tag = Call.ActiveComp_Tag;
    // A given value that is no number becomes 0; the call's value is used just when the line is
    // absent or empty.
    Form.ActiveComp_SelStart = given("ACTIVE_COMP_SELSTART") ? StrToIntDef(value("ACTIVE_COMP_SELSTART"), 0)
                                                             : Call.ActiveComp_SelStart;
    Form.ActiveComp_SelLength = given("ACTIVE_COMP_SELLENGTH") ? StrToIntDef(value("ACTIVE_COMP_SELLENGTH"), 0)
                                                               : Call.ActiveComp_SelLength;
    if (value("NOSAVE") == QLatin1String("1"))
        Form.NoSaveOnOk = true;
}

// Moves a new form away from an open one of the same view that it would cover exactly. With the
// lowest such form at (100, 80), the new one goes to (120, 100). The move is limited by the
// screen: on an area 1920 wide, a form 1000 wide gets an x of at most 920.
void EditOpeningCascade(TClientEdit &Form, int ViewId)
{
    const TClientEdit *lowest = nullptr;
    bool samePlace = false;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        const auto *other = qobject_cast<const TClientEdit *>(w);
        if (!other || other == &Form || other->isHidden() || other->EditViewId() != ViewId)
            continue;
        // Two things are gathered over the same forms: whether one of them stands at the new
        // form's place, and which stands lowest. They need not be the same form, since after
        // several openings the place to step on from is the end of the row.
        if (other->pos() == Form.pos())
            samePlace = true;
        if (!lowest || other->y() > lowest->y())
            lowest = other;
    }
    if (!samePlace || !lowest || lowest->x() <= 0)
        return;
    // The fixed size is used just when no screen is known at all.
    const QScreen *screen = Form.screen() ? Form.screen() : QGuiApplication::primaryScreen();
    const QSize area = screen ? screen->availableGeometry().size() : QSize(1920, 1080);
    Form.move(std::min(lowest->x() + 20, area.width() - Form.width()),
              std::min(lowest->y() + 20, area.height() - Form.height()));
}

namespace {

// The dialog that holds a modal form: Escape and the close box end it as the form's Cancel does, through
// the form's close decision (a changed record is asked about).
class TEditDialog : public QDialog
{
public:
    TEditDialog(QWidget *Parent, TClientEdit &Form) : QDialog(Parent), form(&Form) {}
    void reject() override
    {
        // Once the form is gone there is nobody to ask, and the dialog ends as a plain one.
        if (!form) {
            QDialog::reject();
            return;
        }
        // The result is set before the close, so that the form's close decision already sees a
        // cancel. The dialog is not ended here; that is done by the OnModalClose handler that
        // ShowModalForm sets.
        form->ModalResult = 2;
        form->CloseWithResult();
    }
    void Forget() { form = nullptr; }

private:
    // The pointer turns null by itself when the form is destroyed, so reject() does not reach a
    // deleted form.
    QPointer<TClientEdit> form;
};

// The form shown modally through the dialog service, in a dialog that holds it while it runs.
int ShowModalForm(TClientEdit &Form)
{
    // The dialog lives on the stack of this call while the form belongs to the caller, which still
    // reads the form's request and fields after the dialog has ended.
    TEditDialog dialog(qobject_cast<QWidget *>(QApplication::activeWindow()), Form);
    dialog.setWindowTitle(Form.windowTitle());
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    Form.setParent(&dialog);
    // As a plain widget the form is embedded in the dialog; with window flags it would stay a
    // window of its own despite the parent.
    Form.setWindowFlags(Qt::Widget);
    layout->addWidget(&Form);
    dialog.resize(Form.size());
    // The form's close ends the dialog with its result.
    QObject::connect(&Form, &QObject::destroyed, &dialog, [&dialog] {
        // The dialog is the context of this connection, so the connection ends with it, and the
        // caller's later deletion of the form does not call into a dialog that no longer exists.
        dialog.Forget();
        dialog.reject();
    });
    Form.OnModalClose = [&dialog, &Form] { dialog.done(Form.ModalResult); };
    Form.FormShow();
    const int result = Dialogs().ExecModalForm(&dialog);
    // The handler refers to the local dialog and must not outlive it.
    Form.OnModalClose = nullptr;
    layout->removeWidget(&Form);
    // The form has to leave the dialog before this method returns: a widget deletes its children,
    // and the caller deletes the form as well.
    Form.setParent(nullptr);
    // The form's own result counts when it has set one; the dialog's result stands in for a form
    // that left it at 0.
    return Form.ModalResult ? Form.ModalResult : result;
}

} // namespace

// Opens one edit form for a grid frame, a lookup, or a view and record named by the call. The
// steps fill the form's request and decide whether it runs modally, and only then is it loaded and
// shown. The result is 0 when the opening ends early, a web form is used or the form is shown
// without waiting. A modal form gives its own result, and the call then carries back its view, id,
// insert mark and field values.
int TksDM::xOpenEditForm(TOpenEditCall &call)
{
    // 1.
    QString collected;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A local copy: a floating source window switches this one opening to the classic view and
    // leaves the session's setting as it is.
    bool classicView = ClassicView;
    const QStringList lines = call.AdditionalParams.isEmpty() ? QStringList()
                                                              : call.AdditionalParams.split(QRegularExpression(QStringLiteral("\r?\n")));
    TClientEdit *form = nullptr;
    bool handedOver = false, modal = false;
    const auto cleanup = ScopeGuard([&] {
        // A modal form has ended by now and one not handed over was never fully shown, so both are
        // deleted here, also when an exception passes. A form shown without waiting deletes itself
        // on closing.
        if (form && (modal || !handedOver))
            delete form;
        QApplication::restoreOverrideCursor();
        // The collected text is shown last, when the failed form is gone and the wait cursor has
        // been taken back.
        if (!collected.trimmed().isEmpty())
            ShowErrorBox(collected);
    });

    // 2: the source.
    auto *frame = qobject_cast<TGridFrame *>(call.SenderComponent);
    auto *lookup = dynamic_cast<TkSQLLookup *>(call.SenderComponent);
    if (frame) {
        if (auto *screen = qobject_cast<TGlavni *>(frame->Owner)) {
            screen->LastFocusedControl = frame->Grid;
            if (Parentless(screen))
                classicView = true;
        }
    } else if (lookup) {
        // The nearest screen or edit form above the lookup decides, as a lookup may stand several
        // panels deep.
        QObject *owner = lookup->parent();
        while (owner && !qobject_cast<TGlavni *>(owner) && !qobject_cast<TClientEdit *>(owner))
            owner = owner->parent();
        if (auto *screen = qobject_cast<TGlavni *>(owner)) {
            screen->LastFocusedControl = lookup;
            if (Parentless(screen))
                classicView = true;
        } else if (Parentless(qobject_cast<TClientEdit *>(owner))) {
            classicView = true;
        }
    } else {
        // With no grid or lookup to ask, the call itself must name the view, and the record too
        // unless a new one is added. Otherwise nothing opens and no message appears.
        if (call.ksViewId == -1 || (call.Id == -1 && !call.isInsert))
            return 0;
        if (!classicView) {
            if ((qobject_cast<TGlavni *>(call.Sender) || qobject_cast<TClientEdit *>(call.Sender)) && Parentless(call.Sender))
                classicView = true;
            else if (auto *screen = dynamic_cast<QObject *>(GetGlavniFromSender(call.Sender)); screen && Parentless(screen))
                classicView = true;
        }
    }

    // 3: what the source knows.
    if (frame && call.ksViewId == -1)
        call.ksViewId = frame->Current_ksViewId;
    // The lookup's key is used as the id just when the call names no view either. A call with its
    // own view keeps its id as given, since the lookup's key would belong to another view.
    if (lookup && call.ksViewId == -1) {
        call.ksViewId = lookup->ksViewId;
        if (call.Id == -1)
            call.Id = StrToIntDef(lookup->KeyValue, -1);
    }

    // 4: the view's web form on the newer server.
    if (CallNewSrv && LocateView(call.ksViewId, false) && ksViewCDS->FindField(QStringLiteral("FormBasedEdit")) &&
        ksViewCDS->FindField(QStringLiteral("Edit_ksFormId")) && Column(ksViewCDS.get(), "FormBasedEdit") == QLatin1String("1")) {
        // The values are copied while the shared view table still stands on this view; later calls
        // may move it to another record.
        const QString keys = Column(ksViewCDS.get(), "PrimaryIndexFields");
        const int formId = StrToIntDef(Column(ksViewCDS.get(), "Edit_ksFormId"), -1);
        const QString caption = Column(ksViewCDS.get(), "Caption");
        // The grid's request holds one position for each level, so the id has to come from the
        // level the frame itself shows.
        if (!call.isInsert && call.Id == -1 && frame) {
            const IXMLBody body = frame->GetRequest().Body();
            call.Id = frame->IsMasterView ? body.MasterViewPosition()
                                          : frame->IsSubDetailView ? body.SubDetailViewPosition() : body.DetailViewPosition();
        }
        // A new record needs no id, but an existing one cannot be opened without it.
        if (!call.isInsert && call.Id == -1)
            throw Exception(QStringLiteral("Cannot open edit because no Id was supplied!"));
        const QString context = EditOpeningWebContext(frame, keys, call.isInsert, call.Id);
        // A step that has been set takes the place of showing the web form and gets the sender in
        // any case, while the direct call passes it on just when the sender is to be kept.
        if (EditWebFormStep)
            EditWebFormStep(call.Sender, formId, context, caption);
        else
            ShowEditWebForm(call.SenderKept ? call.Sender : nullptr, formId, context, caption);
        return 0;
    }

    // 5: the form and what every source sets.
    const bool xmlContext = CallNewSrv && XmlContextEditSwitch();
    // From here on the cleanup guard owns the form, until handedOver is set for a form that is not
    // modal.
    form = xmlContext ? new TClientEditNew() : new TClientEdit();
    form->XMLBasedEdit = xmlContext;
    // Closing must not delete the form while this method still uses it. The attribute is turned on
    // again below for a form that is shown without waiting.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    if (call.SenderKept)
        form->SenderForm = call.Sender;
    form->SenderComponent = call.SenderComponent;
    form->Root_ksViewId = call.Root_ksViewId;
    form->SetFieldValues = call.SetFieldValues;
    form->LikeWizard = call.LikeWizard;
    form->mrOkResultWhenSaved = call.mrOkResultWhenSaved;
    form->EditInViewMode = call.ShowInViewMode || (lookup && lookup->ShowEditInViewMode);
    form->Execute_ShortCut_Action = call.Execute_ShortCut_Action;
    ApplyEditOpeningParams(*form, lines, call);

    if (frame) {
        // 6.1: the frame's action names and paste state move to the form, whatever then happens.
        form->TakeSubDetailView = frame->IsSubDetailView;
        // At most one of the two marks is set; with neither, the form edits the master level. Step
        // 9 reads the level's view and insert mark by them.
        form->TakeDetailView = !frame->IsMasterView && !frame->IsSubDetailView;
        form->Specific_Create_Action = frame->Specific_Create_Action.left(20);
        form->Specific_Update_Action = frame->Specific_Update_Action.left(20);
        form->Standard_Create_Action = frame->Standard_Create_Action.left(20);
        form->Standard_Update_Action = frame->Standard_Update_Action.left(20);
        // The names are taken off the frame at once, so they serve this opening alone, even if it
        // ends early below.
        frame->Specific_Create_Action.clear();
        frame->Specific_Update_Action.clear();
        frame->Standard_Create_Action.clear();
        frame->Standard_Update_Action.clear();
        form->DoPasteFromInternal = frame->DoPasteFromClipBoard;
        form->InternalClipBoard = frame->PasteData;
        if (!frame->PasteData.isEmpty()) {
            // The leaf value and the automatic close belong to pasted data and are taken over just
            // when there is some.
            form->Insert_IsLeaf = frame->PasteIsLeaf;
            form->DoAutoClose = frame->PasteSpecial;
        }
        frame->DoPasteFromClipBoard = false;
        frame->PasteData.clear();
        frame->PasteIsLeaf.clear();
        frame->PasteSpecial = false;
        // 6.2
        form->InsertNotAllowed = frame->Navigator && !(frame->Navigator->VisibleButtons() & NavButton(nbInsert));
        // 6.3: the request the grid works in.
        form->RequestDoc->LoadFromXML(GridWorkRequest(frame).XML());
        // The request was copied as XML text into the form's own document, so what the form
        // changes in it does not reach the grid's request.
        form->Request = GetRequest(*form->RequestDoc);
        auto *parentEdit = dynamic_cast<TClientEdit *>(frame->ParentEdit);
        auto *xmlForm = qobject_cast<TClientEditNew *>(form);
        if (frame->IsOnEdit && parentEdit && parentEdit->XMLBasedEdit && xmlForm) {
            // A row of an XML-based form's detail grid: the newer server knows it by the grid's id.
            form->IsFromEdit = true;
            form->IsFromXMLBasedEdit = true;
            if (auto *gridNew = qobject_cast<TGridFrameNew *>(frame))
                xmlForm->GridId = gridNew->GridId;
            modal = true;
        } else if (frame->IsOnEdit) {
            // 6.4: the row of a grid on an edit form is edited in place.
            form->IsFromEdit = true;
            form->IsFromSubDetail = frame->IsSubDetailOnEdit;
            form->UseDataSet(frame->ClientDataSet.get());
            // The form now works on the frame's own data set. Running it modally keeps the user
            // from the grid until the form is done with the shared record.
            modal = true;
        } else if (frame->IsIndependentOnEdit) {
            if (parentEdit) {
                form->Context_PrefixKeyField = parentEdit->Context_PrefixKeyField;
                form->Context_PrefixKey = parentEdit->Context_PrefixKey;
            }
            // A grid with a life of its own on an edit form does not force a modal form by itself;
            // it follows its form, or its IsIndependentOnEditFF mark.
            if ((parentEdit && parentEdit->IsModal) || frame->IsIndependentOnEditFF)
                modal = true;
        } else if (auto *screen = dynamic_cast<TGridScreenHost *>(frame->Owner)) {
            form->Context_PrefixKeyField = screen->FNodeInfo.PrefixKeyField;
            form->Context_PrefixKey = screen->FNodeInfo.PrefixKey;
            if (screen->DDMode)
                modal = true;
        }
        // 6.7
        if (OffLine && !frame->IsOnEdit) {
            // Without a connection the form takes the grid's data set too, so the same modal rule
            // holds. Grids on an edit form were already dealt with above.
            form->UseDataSet(frame->ClientDataSet.get());
            modal = true;
        }
        // 6.8
        QString parentCaption;
        form->ParentNodeId = frame->GetParentNode(true, parentCaption, false);
        const IXMLEditContext editContext = form->Request.Body().EditContext();
        // The subdetail case is tested first because such a grid can carry the IsOnEdit mark as
        // well, and would otherwise be entered as a detail.
        if (frame->IsSubDetailOnEdit)
            editContext.Set_Source_SubDetail_ksEditTabId(frame->Current_ksEditTabId);
        else if (frame->IsOnEdit || frame->IsIndependentOnEditFF)
            editContext.Set_Source_Detail_ksEditTabId(frame->Current_ksEditTabId);
        // 6.9
        for (const PCustomFilterInfo *f : std::as_const(frame->Filters)) {
            // The form gets filter objects of its own, as a form that is not modal can stay open
            // while the frame's list changes.
            auto *copy = new PFilterInfo();
            copy->Assign(f);
            form->Filters.append(copy);
        }
        if (frame->MasterRecordConnections)
            for (int i = 0; i < frame->MasterRecordConnections->Count(); ++i) {
                const QString raw = frame->MasterRecordConnections->ValueFromIndex(i);
                // The values are resolved now, from the master record as it stands at opening; a
                // later move in the master does not change them.
                if (!raw.contains(QLatin1String("SELECT ")))
                    form->MasterRecordValues << frame->MasterRecordConnections->Name(i) + QLatin1Char('=') +
                                                        EditOpeningMasterValue(frame, raw);
            }
    } else if (lookup) {
        // 7.1
        if (lookup->KeyValue.isEmpty() || lookup->KeyValue == QLatin1String("-1")) {
            ShowInfoBox(DoLocalize(436, QStringLiteral("Podatek ne obstaja.")));
            return 0;
        }
        // 7.2: the view of the key field's table when the lookup's view edits another table.
        int viewId = lookup->ksViewId;
        // A lookup may show one view while its key belongs to another table. If its view edits
        // table A and the key field belongs to B, a view with B as its master table is opened
        // instead. A key of several fields names no single table, and a table without a view
        // changes nothing; the lookup's own view stays in both cases.
        if (LocateSfk(lookup->ksSfkId)) {
            const QString keyField = Column(ksSfkCDS.get(), "KeyField");
            const QString table = keyField.contains(QLatin1Char(';')) ? QString() : TableNameOfKeyField(keyField, true);
            if (!table.isEmpty()) {
                LocateView(lookup->ksViewId, true);
                if (table.compare(Column(ksViewCDS.get(), "MasterTable"), Qt::CaseInsensitive) != 0 &&
                    kLocate(ksViewCDS.get(), QStringLiteral("MasterTable"), std::vector<Variant>{Variant(table)}))
                    viewId = StrToIntDef(Column(ksViewCDS.get(), "ksViewId"), viewId);
            }
        }
        // 7.3
        form->Request = GetNullRequest(*form->RequestDoc);
        // The request is written as if a screen stood on the lookup's record in its master level,
        // with the other levels set to -1.
        const IXMLBody body = form->Request.Body();
        body.Set_ksProgramModuleId(lookup->ksProgramModuleId);
        body.Set_ksDMxId(lookup->ksDMxId);
        body.Set_ksScreenId(lookup->ksScreenId);
        body.Set_Master_ksViewId(viewId);
        body.Set_Detail_ksViewId(-1);
        body.Set_SubDetail_ksViewId(-1);
        body.Set_SubDetail_ksEditTabId(-1);
        body.EditContext().Set_Source_Detail_ksEditTabId(-1);
        body.EditContext().Set_Source_SubDetail_ksEditTabId(-1);
        body.Set_MasterViewPosition(StrToIntDef(lookup->KeyValue, -1));
        body.Set_Original_ksProgTreeId(lookup->Original_ksProgtreeId);
        body.EditContext().Set_Source_EDT_ksViewSpecId(lookup->ksViewSpecId);
        // A lookup opens the existing record it shows; the call's insert mark is not used on this
        // path.
        body.Set_MasterViewIsInsert(false);
        form->Context_PrefixKeyField = lookup->LookupPrefixKeyField;
        form->Context_PrefixKey = lookup->LookupPrefixKey;
        // 7.4
        if (const auto *screen = dynamic_cast<TGridScreenHost *>(GetGlavniFromSender(call.Sender)); screen && screen->DDMode)
            modal = true;
        for (QObject *o = lookup->parent(); o; o = o->parent())
            if (auto *edit = qobject_cast<TClientEdit *>(o)) {
                // A record opened from a form in view mode is shown in view mode too. The search
                // ends at the nearest edit form, so forms further out have no say.
                if (edit->ShowInViewMode)
                    form->EditInViewMode = true;
                break;
            }
    } else {
        // 8: the view and record named by the call.
        form->ParentNodeId = -1;
        if (!call.NewRequestBase64XML.isEmpty()) {
            // The text is UTF-16 inside Base64, two bytes to a character, so 200 decoded bytes
            // give 100 characters. The view and record then come from this request, and the call's
            // own are not written into it.
            const QByteArray raw = QByteArray::fromBase64(call.NewRequestBase64XML.toLatin1());
            form->RequestDoc->LoadFromXML(QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData()),
                                                             raw.size() / 2));
            form->Request = GetRequest(*form->RequestDoc);
        } else {
            form->Request = GetNullRequest(*form->RequestDoc);
            const IXMLBody body = form->Request.Body();
            body.Set_Master_ksViewId(call.ksViewId);
            body.Set_Detail_ksViewId(-1);
            body.Set_Detail_ksEditTabId(-1);
            body.Set_SubDetail_ksViewId(-1);
            body.Set_SubDetail_ksEditTabId(-1);
            body.EditContext().Set_Source_Detail_ksEditTabId(-1);
            body.EditContext().Set_Source_SubDetail_ksEditTabId(-1);
            body.Set_MasterViewPosition(call.Id);
            body.Set_MasterViewIsInsert(call.isInsert);
        }
        if (const auto *screen = dynamic_cast<TGridScreenHost *>(GetGlavniFromSender(call.Sender)); screen && screen->DDMode)
            modal = true;
    }

    // 9: the level the form edits.
    const IXMLBody body = form->Request.Body();
    // Level, insert mark and view are read by the same order of tests, so that both values
    // describe the same level.
    const bool levelInsert = form->TakeDetailView ? body.DetailViewIsInsert()
                                                  : form->TakeSubDetailView ? body.SubDetailViewIsInsert()
                                                                            : body.MasterViewIsInsert();
    const int levelView = form->TakeDetailView ? body.Detail_ksViewId()
                                               : form->TakeSubDetailView ? body.SubDetail_ksViewId()
                                                                         : body.Master_ksViewId();
    // An open modal window blocks input to the others, so a form shown without waiting could not
    // be used under it. The window of class TPrijavaForm is excepted.
    if (QWidget *active = QApplication::activeModalWidget(); active && !active->inherits("TPrijavaForm"))
        modal = true;

    // 10: the leaf value of a new tree record.
    if (levelInsert && !form->DoPasteFromInternal && call.ClientDataSetBase64Data.isEmpty()) {
        // The question below is asked before the form is loaded, because the leaf value is handed
        // to the form as part of its start. Pasted or supplied data skips it.
        LocateView(levelView, true);
        const QString leafField = Column(ksViewCDS.get(), "TreeIsLeafField");
        if (!leafField.isEmpty() && kLocate(ksViewSpecCDS.get(), QStringLiteral("ksViewId;FieldName"),
                                            std::vector<Variant>{Variant(levelView), Variant(leafField)})) {
            TClientDataSet *spec = ksViewSpecCDS.get();
            const QString pickList = Column(spec, "PickList"), pickValues = Column(spec, "PickValues");
            const QString wizardInput = Column(spec, "WizardInput");
            // The meaning of WizardInput depends on the module check: if it passes, just the text
            // "4" asks; if not, 0 asks, and so does an empty or non-numeric value.
            const bool asked = CheckModuleStructure(2, QStringLiteral("001.077")) ? wizardInput == QLatin1String("4")
                                                                                 : StrToIntDef(wizardInput, 0) == 0;
            if (!pickList.isEmpty() && asked && pickValues.contains(QLatin1Char(';'))) {
                form->Insert_IsLeaf.clear();
                const int specId = StrToIntDef(Column(spec, "ksViewSpecId"), -1);
                // A filter on the leaf field that holds one value already answers the question:
                // with "1" the user is not asked, with "1;2" the choice is still open. If several
                // filters match, the last one counts.
                for (const PCustomFilterInfo *f : std::as_const(form->Filters))
                    if (f->ksViewSpecId == specId && !f->Value().isEmpty() && !f->Value().contains(QLatin1Char(';')))
                        form->Insert_IsLeaf = f->Value();
                if (form->Insert_IsLeaf.isEmpty()) {
                    QString answer;
                    ShowSelectWizard(DoLocalize(559, QStringLiteral("Dodajanje novega zapisa")),
                                     DoLocalize(560, QStringLiteral("Izberite vrednost za polje \"%s1%\":"),
                                                {Column(spec, "Caption")}),
                                     pickList, pickValues, Column(spec, "DefaultValue"), QString(), -1, answer);
                    // No answer means the user gave up; the guard then deletes the form, which has
                    // not been shown.
                    if (answer.isEmpty())
                        return 0;
                    form->Insert_IsLeaf = answer;
                }
            }
        }
    }

    // 11: prepared and loaded, then shown.
    form->ClientDataSetBase64Data = call.ClientDataSetBase64Data;
    if (call.LikeWizard || call.ForceModal)
        modal = true;
    // No later step changes the modal choice, and the form has to know it before it prepares
    // itself in the next call.
    form->IsModal = modal;
    if (!form->DoOnFormShow(form, false)) {
        QString all;
        bool repeat = false;
        // The error text is gathered instead of shown, and the guard shows it after the form is
        // deleted.
        kHandleError(form, QStringLiteral("§§"), form->Request, true, all, repeat);
        collected = all;
        return 0;
    }
    if (modal) {
        const int result = ShowModalForm(*form);
        // The form still exists here, so its request tells which record it ended on; that can
        // differ from the one the call named.
        const IXMLBody done = form->Request.Body();
        call.ksViewId = done.Master_ksViewId();
        call.Id = done.MasterViewPosition();
        call.isInsert = done.MasterViewIsInsert();
        QStringList fields;
        for (const QString &name : call.ResultFields.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts)) {
            // A name without a field, or a closed data set, still gives its line, with nothing
            // after the equals sign.
            const TField *f = form->ClientDataSet->Active() ? form->ClientDataSet->FindField(name.trimmed()) : nullptr;
            QString value = f ? f->AsString() : QString();
            // The result has one line for each field, so breaks inside a value are replaced. The
            // pair goes first; otherwise its first half would be left in the text before the mark.
            value.replace(QStringLiteral("\r\n"), QStringLiteral("/NL/"));
            value.replace(QLatin1Char('\n'), QStringLiteral("/NL/"));
            fields << name.trimmed() + QLatin1Char('=') + value;
        }
        call.ResultFields = fields.join(QLatin1Char('\n'));
        return result;
    }
    // From here the form outlives this call and frees itself when it is closed.
    form->setAttribute(Qt::WA_DeleteOnClose, true);
    if (!form->ShowInMainWindow(classicView)) {
        // No main window (a tool or a test): a window of its own.
        form->setWindowFlag(Qt::Window);
        form->show();
        form->FormShow();
    } else {
        form->FormShow();
    }
    // Set after the show has succeeded: if showing raises, the guard still deletes the form.
    handedOver = true;
    // Just a floating form is moved; one placed inside the main window has its position from
    // there.
    if (classicView || !form->InParentControl())
        EditOpeningCascade(*form, levelView);
    return 0;
}

int TksDM::OpenEdit(QObject *Sender, QObject *SenderComponent, int ksViewId, int Id, bool isInsert,
                    const QString &ClientDataSetBase64Data, const QString &NewRequestBase64XML,
                    const QString &SetFieldValues, bool LikeWizard, bool ShowInViewMode, int Execute_ShortCut_Action,
                    bool ForceModal, int ActiveTab_Tag, int ActiveComp_Tag, int ActiveComp_SelStart,
                    int ActiveComp_SelLength, bool mrOkResultWhenSaved, int Root_ksViewId,
                    const QString &AdditionalParams)
{
    // The caller passes its view, id and insert mark by value and gets no field values back; this
    // variable takes what xOpenEdit returns and is dropped.
    QString resultFields;
    return xOpenEdit(Sender, SenderComponent, ksViewId, Id, isInsert, resultFields, ClientDataSetBase64Data,
                     NewRequestBase64XML, SetFieldValues, LikeWizard, ShowInViewMode, Execute_ShortCut_Action, ForceModal,
                     ActiveTab_Tag, ActiveComp_Tag, ActiveComp_SelStart, ActiveComp_SelLength, mrOkResultWhenSaved,
                     Root_ksViewId, AdditionalParams);
}

// Packs the arguments into one call record and copies the view, id, insert mark and fields back
// afterwards. If the opening raises, the caller's variables keep their old values.
int TksDM::xOpenEdit(QObject *Sender, QObject *SenderComponent, int &ksViewId, int &Id, bool &isInsert,
                     QString &ResultFields, const QString &ClientDataSetBase64Data,
                     const QString &NewRequestBase64XML, const QString &SetFieldValues, bool LikeWizard,
                     bool ShowInViewMode, int Execute_ShortCut_Action, bool ForceModal, int ActiveTab_Tag,
                     int ActiveComp_Tag, int ActiveComp_SelStart, int ActiveComp_SelLength, bool mrOkResultWhenSaved,
                     int Root_ksViewId, const QString &AdditionalParams)
{
    TOpenEditCall call;
    call.Sender = Sender;
    call.SenderComponent = SenderComponent;
    call.Extended = true;
    call.ksViewId = ksViewId;
    call.Id = Id;
    call.isInsert = isInsert;
    // Goes in as field names, one to a line, and comes back from a modal form as name=value lines.
    call.ResultFields = ResultFields;
    call.ClientDataSetBase64Data = ClientDataSetBase64Data;
    call.NewRequestBase64XML = NewRequestBase64XML;
    call.SetFieldValues = SetFieldValues;
    call.LikeWizard = LikeWizard;
    call.ShowInViewMode = ShowInViewMode;
    call.Execute_ShortCut_Action = Execute_ShortCut_Action;
    call.ForceModal = ForceModal;
    call.ActiveTab_Tag = ActiveTab_Tag;
    call.ActiveComp_Tag = ActiveComp_Tag;
    call.ActiveComp_SelStart = ActiveComp_SelStart;
    call.ActiveComp_SelLength = ActiveComp_SelLength;
    call.mrOkResultWhenSaved = mrOkResultWhenSaved;
    call.Root_ksViewId = Root_ksViewId;
    call.AdditionalParams = AdditionalParams;
    call.SenderKept = !DoNotSetSender;
    // A step that has been set replaces the whole opening, and its changes to the call are
    // returned in the same way.
    const int result = OpenEditStep ? OpenEditStep(call) : xOpenEditForm(call);
    ksViewId = call.ksViewId;
    Id = call.Id;
    isInsert = call.isInsert;
    ResultFields = call.ResultFields;
    return result;
}

void TksDM::ShowEdit(QObject *Sender)
{
    auto *lookup = dynamic_cast<TkSQLLookup *>(Sender);
    if (!lookup)
        return;
    // The view and id of -1 make xOpenEditForm take both from the lookup; an empty key ends there
    // with a message.
    OpenEdit(lookup->parent(), lookup, -1, -1, false, QString(), QString(), QString(), false, false, -1, false, -1, -1,
             -1, -1, false, -1, QString());
}

void TksDM::AddExecuteAction(int ActionId, const QString &Params, QObject *Target)
{
    // The activity that queued it starts the queue when it ends (RunActionsAfterExecute).
    ExecuteGridActionList.push_back(TExecuteGridAction{ActionId, Params, Target});
}
