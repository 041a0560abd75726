// Copy and paste of records without a server: the list a cut or an edit form's copy builds, and what
// paste does with each kind of clipboard text.
#include "Client/grid/GridClipboard.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/transport/RecordList.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"
#include "tests/Client/grid/GridViewFixture.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>

namespace {

// The frame under test shows this view, and CopiedList writes it into its records unless told
// otherwise. View 8 is registered beside it, so a list of view 8 is turned down for its type and
// not as an unknown view.
constexpr int kClipboardView = 7;

// Joins a six-row grid to the application's clipboard. A copy test clicks the menu item and parses
// the clipboard text back; a paste test sets the text, clicks, and reads from pasted which records
// reached the edit step.
class GridClipboardTest : public GridViewTest
{
protected:
    GridClipboardTest()
    {
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;PrimaryIndexFields:s;CaptionFields:s;ObjectField:s"),
                  {{kClipboardView, "Id", "Naziv", ""}, {8, "Id", "Naziv", ""}});
        std::vector<std::vector<Variant>> rows;
        for (int i = 1; i <= 6; ++i)
            rows.push_back({Variant(i), Variant(QStringLiteral("Partner %1").arg(i))});
        NewFrame(QStringLiteral("Id:i;Naziv:s"), rows);
        // Makes the six rows the unchanged base of the data set, so they do not count as pending
        // inserts.
        frame->ClientDataSet->MergeChangeLog();
        frame->Current_ksViewId = kClipboardView;
        frame->PrimaryIndexFields = QStringLiteral("Id");
        frame->Current_NavBtns = QStringLiteral("Insert");
        dm->SQLDatabaseName = QStringLiteral("SorvelDemo");
        // Runs where a paste would open the edit form. PasteData has to be noted during the call,
        // because it is empty again once the paste click returns.
        dm->OpenEditStep = [this](TOpenEditCall &) {
            pasted << frame->PasteData;
            return 1;
        };
    }
    // The clipboard belongs to the whole application and outlives a test, so a paste test sets its
    // own text first.
    static void SetClipboard(const QString &text) { QGuiApplication::clipboard()->setText(text); }
    static QString Clipboard() { return QGuiApplication::clipboard()->text(); }
    QAction *Item(const char *name) { return frame->MenuItem(QString::fromLatin1(name)); }
    // The ids of the pasted records, in the order their inserts opened.
    QStringList PastedIds() const
    {
        QStringList ids;
        for (const QString &text : pasted) {
            TXMLDocument doc;
            const QList<IXMLObjects> r = LoadRecordListText(doc, text);
            // A text that yields no record becomes "?", so a broken paste shows up in the joined
            // ids instead of quietly shortening them.
            ids << (r.isEmpty() ? QStringLiteral("?") : r.first().ChildValue("ID"));
        }
        return ids;
    }
    // A list of n copied records of the view.
    static QString CopiedList(int n, int view = kClipboardView)
    {
        // ListType 2 is what a copy writes, while a cut writes 1. The records carry no
        // CompleteData, only the ids and a caption.
        QString xml = QStringLiteral("<ObjectList><ListType>2</ListType>");
        for (int i = 1; i <= n; ++i)
            xml += QStringLiteral("<Objects><ksViewId>%1</ksViewId><ksObjectId>-1</ksObjectId><ID>%2</ID>"
                                  "<Caption>P%2</Caption></Objects>").arg(view).arg(i);
        return xml + QStringLiteral("</ObjectList>");
    }

    // One entry for each call of the edit step, adding up over several pastes until a test clears
    // it.
    QStringList pasted;
};

TEST_F(GridClipboardTest, CutAndAnEditFormsCopyBuildTheListHere)
{
    // With no row selected the cut falls back on the current record, hence one entry with Id 2.
    frame->Grid->SelectedRows().Clear();
    frame->ClientDataSet->First();
    frame->ClientDataSet->Next(); // Id 2
    frame->CopyPupClick(Item("CutPup"));
    TXMLDocument doc;
    QList<IXMLObjects> records = LoadRecordListText(doc, Clipboard());
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(GetObjectList(doc).ChildValue("ListType"), QStringLiteral("1"));
    EXPECT_EQ(records.first().ChildValue("ID"), QStringLiteral("2"));
    EXPECT_EQ(records.first().ChildValue("Caption"), QStringLiteral("Partner 2"));
    EXPECT_TRUE(records.first().ChildValue("CompleteData").isNull()) << "a cut carries no record data";
    EXPECT_EQ(frame->ClientDataSet->RecNo(), 2) << "the cursor goes back";

    // From here the frame acts as part of an edit form, so the copy builds its list in the client
    // as the cut did, but adds the database name and the record's data.
    frame->IsOnEdit = true;
    frame->CopyPupClick(Item("CopyPup"));
    TXMLDocument copied;
    records = LoadRecordListText(copied, Clipboard());
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(GetObjectList(copied).ChildValue("ListType"), QStringLiteral("2"));
    EXPECT_EQ(records.first().ChildValue("SQLDatabaseName"), QStringLiteral("SorvelDemo"));
    // CompleteData is a whole data set packet in Base64. Loading it into an empty data set shows
    // that it holds the current row and not all six.
    TClientDataSet packet;
    packet.SetData(Base64DecodeSkipping(records.first().ChildValue("CompleteData").toLatin1()));
    ASSERT_EQ(packet.RecordCount(), 1);
    EXPECT_EQ(packet.FieldByName(QStringLiteral("Id"))->AsInteger(), 2);
}

TEST_F(GridClipboardTest, PasteOfEachKindOfText)
{
    struct Case
    {
        const char *name;
        QString text;
        const char *box; // the information box, "" for none
        const char *pastedIds;
    };
    // The text with a DTD has the right root element and still ends in the message for foreign
    // XML. Five records is the longest list that pastes without a question, and a bare <Objects>
    // element counts as a list of one.
    const Case cases[] = {
        {"neither element", QStringLiteral("<Seznam/>"), "XML ni prepoznaven (ne vsebuje <ObjectList>).", ""},
        {"a DTD with an entity",
         QStringLiteral("<!DOCTYPE ObjectList [<!ENTITY x \"y\">]><ObjectList><ListType>2</ListType>&x;</ObjectList>"),
         "XML ni prepoznaven (ne vsebuje <ObjectList>).", ""},
        {"no records", QStringLiteral("<ObjectList><ListType>2</ListType></ObjectList>"), "XML ne vsebuje objektov.", ""},
        {"another view", CopiedList(2, 8), "Objekti niso pravega tipa", ""},
        {"five records, last first", CopiedList(5), "", "5,4,3,2,1"},
        {"a lone record", QStringLiteral("<Objects><ksViewId>7</ksViewId><ksObjectId>-1</ksObjectId><ID>3</ID>"
                                         "<Caption>P3</Caption></Objects>"),
         "", "3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pasted.clear();
        // The dialog service keeps counting across the cases, so the check is on the growth and
        // not on the total.
        const size_t shown = dialogs.Shown().size();
        // The answer has to be ready beforehand, since the box opens inside the paste click.
        if (*c.box)
            dialogs.AnswerMessageBox(IDOK);
        SetClipboard(c.text);
        frame->PastePupClick(Item("PastePup"));
        if (*c.box) {
            // Must stop the test on failure: without a new box, Last() would return the one of an
            // earlier case.
            ASSERT_EQ(dialogs.Shown().size(), shown + 1);
            EXPECT_EQ(dialogs.Last().Text, QString::fromUtf8(c.box));
        } else {
            EXPECT_EQ(dialogs.Shown().size(), shown);
        }
        // Records open from the last to the first, so five give 5,4,3,2,1. A refused text opens
        // none, and the empty list joins to the empty string of the table.
        EXPECT_EQ(PastedIds().join(QLatin1Char(',')), QString::fromLatin1(c.pastedIds));
        // The paste state has to be back at rest after a refusal as well as after a success, or it
        // would reach the next record opened.
        EXPECT_FALSE(frame->DoPasteFromClipBoard);
        EXPECT_TRUE(frame->PasteData.isEmpty());
        EXPECT_FALSE(dm->DoNotSetSender);
    }
}

TEST_F(GridClipboardTest, MoreThanFiveRecordsAskForSpecialPaste)
{
    // Six is the first count above the limit. The box asks whether special paste would be better:
    // Cancel drops the paste, No goes on with the ordinary one.
    SetClipboard(CopiedList(6));
    dialogs.AnswerMessageBox(IDCANCEL);
    frame->PastePupClick(Item("PastePup"));
    EXPECT_EQ(dialogs.Last().Text,
              QStringLiteral("Prilepiti želite več kot 5 objektov. Bi morda raje uporabili posebno lepljenje?"));
    EXPECT_TRUE(pasted.isEmpty());
    dialogs.AnswerMessageBox(IDNO);
    frame->PastePupClick(Item("PastePup"));
    EXPECT_EQ(PastedIds().join(QLatin1Char(',')), QStringLiteral("6,5,4,3,2,1"));
    // On an edit form nobody asks.
    pasted.clear();
    frame->IsOnEdit = true;
    const size_t shown = dialogs.Shown().size();
    frame->PastePupClick(Item("PastePup"));
    EXPECT_EQ(dialogs.Shown().size(), shown);
    // Without the clear above, the six records of the previous paste would be counted too.
    EXPECT_EQ(pasted.size(), 6);
}

TEST_F(GridClipboardTest, RecordEntryHoldsOnlyTheCurrentRecordOrRefusesAPlainDataSet)
{
    // Fifty rows make a packet of the whole table easy to tell from one of a single record.
    std::vector<std::vector<Variant>> rows;
    for (int i = 1; i <= 50; ++i)
        rows.push_back({Variant(i), Variant(QStringLiteral("P%1").arg(i))});
    MakeViewTable(*frame->ClientDataSet, QStringLiteral("Id:i;Naziv:s"), rows);
    // Record numbers start at 1 and the rows were added in id order, so record 17 has Id 17 and
    // name P17.
    frame->ClientDataSet->SetRecNo(17);
    TXMLDocument doc;
    // On an empty document this gives a list that entries can be added to.
    const IXMLObjectList list = GetObjectList(doc);
    AddRecordToXML(list, frame->ClientDataSet.get(), kClipboardView, true);
    ASSERT_EQ(list.Objects().Count(), 1);
    EXPECT_EQ(list.Objects().Items(0).ChildValue("ID"), QStringLiteral("17"));
    TClientDataSet packet;
    packet.SetData(Base64DecodeSkipping(list.Objects().Items(0).ChildValue("CompleteData").toLatin1()));
    ASSERT_EQ(packet.RecordCount(), 1);
    EXPECT_EQ(packet.FieldByName(QStringLiteral("Naziv"))->AsString(), QStringLiteral("P17"));
    // View 99 has no row in the view table, which holds 7 and 8, and there is no data set either;
    // the call must throw.
    EXPECT_THROW(AddRecordToXML(list, nullptr, 99, true), Exception) << "a view without rights";
}

} // namespace
