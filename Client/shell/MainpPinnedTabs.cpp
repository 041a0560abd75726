// Pinned tabs: rows of kusUserPreference (type 1) that bring a tab back after every log-in, first in the
// row, with the link that reopens its form.
#include "Client/session/kInputDispatcher.h"
#include "Client/shell/Mainp.h"
#include "Client/edit/TClientEdit.h"
#include "Client/helpers/kAppLink.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TksDM.h"
#include "Client/shell/MainpRules.h"
#include "Client/transport/TDCOMConnection.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"

#include <QSignalBlocker>
#include <QTreeWidgetItem>

namespace {

// A row is found again by this id: PinedTabs holds the ids as text, one for each pinned tab, in
// tab order.
const QString kId = QStringLiteral("kusUserPreferenceId");
// Counts from 1, while tab indexes and PinedTabs count from 0, so a row's order is its index plus
// one.
const QString kOrder = QStringLiteral("FOrder");

// Goes into the link of an edit form: the computer name for DCOM, the URL for every other
// connection type, and an empty string when the connection object is missing.
QString ConnectionAddress()
{
    if (ksDM->ConnectionType == QLatin1String("DCOM"))
        return ksDM->DCOMConnection ? ksDM->DCOMConnection->ComputerName : QString();
    return ksDM->WebConnection ? ksDM->WebConnection->URL() : QString();
}

// Works on the row the dataset stands on, so the caller must have placed it first.
void SetInt(TClientDataSet *Table, const QString &Field, int Value)
{
    Table->Edit();
    Table->FieldByName(Field)->SetAsInteger(Value);
    Table->Post();
}

} // namespace

QString TMain::ContextLink(int ActionType, QTreeWidgetItem *Node, TGlavni *Glavni)
{
    return ksDM ? ksDM->GenerateLinkFromContext(ActionType, Node, Glavni, -1, -1, -1) : QString();
}

// Returns the link and fills ImageId and Caption for the new row. A form of any other class gets a
// message and an empty link, with both outputs left untouched; PinTab takes the empty link as the
// sign to stop.
QString TMain::PinnedTabLink(QWidget *Form, int &ImageId, QString &Caption)
{
    if (auto *glavni = qobject_cast<TGlavni *>(Form)) {
        if (QTreeWidgetItem *node = glavni->TreeNode) {
            // The item type is tested before the static_cast, since a QTreeWidgetItem of another
            // type need not be a TProgTreeNode; such an item passes -1 as its image.
            const int image = node->type() == QTreeWidgetItem::UserType + 1 ? static_cast<TProgTreeNode *>(node)->ImageIndex : -1;
            ImageId = ksDM->GetksImageIndexId(image);
            Caption = node->text(0);
            return ContextLink(2, node, nullptr);
        }
        // Without a tree node the window's own stored image and text stand in, and the link is
        // built from the window itself.
        ImageId = ksDM->GetksImageIndexId(glavni->NodeImageIndex);
        Caption = glavni->NodeText;
        return ContextLink(2, nullptr, glavni);
    }
    if (auto *edit = qobject_cast<TClientEdit *>(Form)) {
        // An edit form without a request still gets a link, with empty view and position ids.
        const QString viewId = edit->Request.IsNull() ? QString() : QString::number(edit->Request.Body().Master_ksViewId());
        const QString positionId = edit->Request.IsNull() ? QString() : QString::number(edit->Request.Body().MasterViewPosition());
        ImageId = 47;
        Caption = edit->windowTitle();
        return BuildAppLink(ksDM->SQLDatabaseName,
                            {QStringLiteral("ConnectionType"), QStringLiteral("ConnectionAddress"), QStringLiteral("ViewId"),
                             QStringLiteral("PositionId"), QStringLiteral("ActivePage"), QStringLiteral("ActiveComp"),
                             QStringLiteral("ActiveCompSelStart"), QStringLiteral("ActiveCompSelLength")},
                            {ksDM->ConnectionType, ConnectionAddress(), viewId, positionId,
                             QString::number(edit->ActivePageTag), QString::number(edit->GetScreenActiveControlTag()),
                             QString::number(edit->GetScreenActiveControlSelStart()),
                             QString::number(edit->GetScreenActiveControlSelLength())},
                            true, true);
    }
    ShowInfoBox(QStringLiteral("This kind of tab can not be pinned."));
    return QString();
}

// Pins the tab in view at Position, counted from 0. The row is stored first; PinedTabs and the tab
// strip change only after the save has succeeded and the new row was found again.
void TMain::PinTab(int Position)
{
    if (!ksDM || !MultiTabControl)
        return;
    const int current = MultiTabControl->currentIndex();
    QWidget *form = GetForm(current);
    if (!form)
        return;
    int imageId = -1;
    QString caption;
    const QString link = PinnedTabLink(form, imageId, caption);
    if (link.isEmpty())
        return;
    TClientDataSet *prefs = ksDM->kusUserPreferenceCDS.get();
    const int user = ksDM->kusUserId;
    // Moving the last row first keeps each order number unique during the loop. With three pinned
    // tabs and Position 1, row 3 becomes 4, row 2 becomes 3, and the new row takes 2. Going
    // upwards, row 2 would become a second 3 and the next search could find it again. At Position
    // 3 no row moves.
    const QString byOrder = QStringLiteral("kusUserId;PreferenceType;FOrder");
    // Room at the position: the rows behind it move one place on, the last first.
    for (int k = int(PinedTabs.size()); k >= Position + 1; --k)
        if (kLocate(prefs, byOrder, std::vector<Variant>{Variant(user), Variant(1), Variant(k)}))
            SetInt(prefs, kOrder, k + 1);
    prefs->Append();
    prefs->FieldByName(QStringLiteral("kusUserId"))->SetAsInteger(user);
    prefs->FieldByName(QStringLiteral("PreferenceType"))->SetAsInteger(1);
    prefs->FieldByName(QStringLiteral("ksImageIndexId"))->SetAsInteger(imageId);
    prefs->FieldByName(QStringLiteral("Caption"))->SetAsString(caption);
    prefs->FieldByName(QStringLiteral("Context"))->SetAsString(link);
    prefs->FieldByName(kOrder)->SetAsInteger(Position + 1);
    prefs->Post();
    if (!ksDM->SaveUserPreferences(this))
        return;
    // The id is read only after the save, so the row is looked up by the values just written
    // instead of relying on where the dataset stands.
    if (!kLocate(prefs, QStringLiteral("kusUserId;PreferenceType;ksImageIndexId;FOrder"),
                 std::vector<Variant>{Variant(user), Variant(1), Variant(imageId), Variant(Position + 1)}))
        return;
    const QString id = prefs->FieldByName(kId)->AsString();
    if (Position < PinedTabs.size())
        PinedTabs.insert(Position, id);
    else
        PinedTabs.append(id);
    if (current != Position) {
        {
            // Moving a tab emits signals of the tab bar; they are held back because the forms'
            // stored tab indexes do not match the strip until the lines below have run.
            const QSignalBlocker blocker(MultiTabControl);
            MultiTabControl->moveTab(current, Position);
        }
        // The tabs passed over each move one to the right. Moving tab 5 to place 2 turns 2, 3 and
        // 4 into 3, 4 and 5, and the pinned form then gets 2.
        ShiftTabIndexes(Position, +1, current - 1);
        SetFormTabIndex(form, Position);
        ResetCloseButtonRects();
    }
    MultiTabControl->update();
}

// Unpins the tab in view. A negative Position also closes it; otherwise the tab stays open and
// moves to Position. As in PinTab, the strip and PinedTabs follow only after a successful save.
void TMain::UnpinTab(QObject *Sender, int Position)
{
    Q_UNUSED(Sender);
    if (!ksDM || !MultiTabControl)
        return;
    const int current = MultiTabControl->currentIndex();
    TClientDataSet *prefs = ksDM->kusUserPreferenceCDS.get();
    // Delete below acts on whatever row the dataset stands on, so that row must carry the id
    // PinedTabs has for this tab.
    if (!IsPinnedTab(current, true) || prefs->FieldByName(kId)->AsString() != PinedTabs.at(current))
        return;
    // The pointer turns null if the form is destroyed in the meantime, which is why it is tested
    // again before each use.
    const QPointer<QWidget> form = GetForm(current);
    prefs->Delete();
    // The pinned rows keep their places 1, 2, ... without a gap.
    const TField *type = prefs->FieldByName(QStringLiteral("PreferenceType"));
    // The walk needs the rows of type 1 to stand together in the order of FOrder, for it ends at
    // the first row of another type. The field object reads the row the dataset is on, so it
    // follows each Next. After the third of four rows is deleted, 1, 2, 4 becomes 1, 2, 3.
    prefs->First();
    while (!prefs->Eof() && type->AsInteger() != 1)
        prefs->Next();
    for (int n = 1; !prefs->Eof() && type->AsInteger() == 1; ++n, prefs->Next())
        if (prefs->FieldByName(kOrder)->AsInteger() != n)
            SetInt(prefs, kOrder, n);
    if (!ksDM->SaveUserPreferences(this))
        return;
    if (Position < 0) {
        if (form)
            CloseForm(form, false);
        PinedTabs.removeAt(current);
        {
            const QSignalBlocker blocker(MultiTabControl);
            MultiTabControl->removeTab(current);
        }
        // Each tab behind the removed one now stands one place lower, and its form's index must
        // follow.
        ShiftTabIndexes(current + 1, -1, -1);
        ResetCloseButtonRects();
        CheckMultiTabControlSize();
        return;
    }
    PinedTabs.removeAt(current);
    if (current != Position) {
        {
            const QSignalBlocker blocker(MultiTabControl);
            MultiTabControl->moveTab(current, Position);
        }
        // Here the tab moves to the right, so the ones it passes drop by one: from 1 to 3, tabs 2
        // and 3 become 1 and 2, and the form gets 3.
        ShiftTabIndexes(current + 1, -1, Position);
        if (form)
            SetFormTabIndex(form, Position);
        ResetCloseButtonRects();
    }
    MultiTabControl->update();
}

// Brings the stored order into line with PinedTabs, which is the authority here: the id at index i
// gets order i + 1. Rows already right are not edited, and ids without a row are skipped.
void TMain::RenumberPinnedRows()
{
    if (!ksDM)
        return;
    TClientDataSet *prefs = ksDM->kusUserPreferenceCDS.get();
    for (qsizetype i = 0; i < PinedTabs.size(); ++i)
        if (prefs->Locate(kId, Variant(PinedTabs.at(i).toInt()), {}) && prefs->FieldByName(kOrder)->AsInteger() != i + 1)
            SetInt(prefs, kOrder, int(i) + 1);
    ksDM->SaveUserPreferences(this);
}

// The position behind the last pinned tab, so no existing row has to move.
void TMain::PINMultiTabClick() { PinTab(int(PinedTabs.size())); }

// The negative position selects the branch of UnpinTab that closes the tab.
void TMain::UnPINMultiTabClick() { UnpinTab(this, -1); }

void TMain::RenameMultiTabPupClick()
{
    if (!ksDM || !MultiTabControl)
        return;
    const int current = MultiTabControl->currentIndex();
    const QString caption = MultiTabControl->tabText(current);
    TInputValueRequest r;
    r.Sender = this;
    r.Title = ::DoLocalize(607, QStringLiteral("Preimenovanje"));
    r.SubTitle = ::DoLocalize(937, QStringLiteral("Izberite novo ime za zavihek"));
    r.FieldCaption = ::DoLocalize(936, QStringLiteral("Naziv zavihka:"));
    r.Sfk = 1;
    r.DisplayWidth = 40;
    r.EmptyOk = true;
    r.Value = caption;
    // Cancelling, an unchanged name or a tab that is not pinned ends here, before anything is
    // written.
    if (InputValueWizard(r) != 1 || r.Value == caption || !IsPinnedTab(current, true))
        return;
    TClientDataSet *prefs = ksDM->kusUserPreferenceCDS.get();
    // The edit below changes the dataset's current row, so it has to be the row of this very tab.
    if (prefs->FieldByName(kId)->AsString() != PinedTabs.at(current))
        return;
    TField *context = prefs->FieldByName(QStringLiteral("Context"));
    TField *stored = prefs->FieldByName(QStringLiteral("Caption"));
    prefs->Edit();
    // The link holds the caption too, and the old one is searched for as the row stores it. This
    // must therefore run before the stored caption is overwritten.
    context->SetAsString(ReplaceLinkCaption(context->AsString(), stored->AsString(), r.Value));
    stored->SetAsString(r.Value);
    prefs->Post();
    // PinnedTabLink takes the caption from NodeText when the window has no tree node, so the new
    // name must be there as well.
    if (auto *glavni = qobject_cast<TGlavni *>(GetForm(current)))
        glavni->NodeText = r.Value;
    if (ksDM->SaveUserPreferences(this))
        SetMultiTabCaption(current, r.Value);
}
