// Senders and what stands behind them, a record as an Objects element, and the web form a view of the
// newer server opens in place of its edit form; over hand-filled metadata, without a server.
#include "Client/actions/ActivityLinks.h"
#include "Client/actions/ExecuteAction.h"
#include "Client/edit/TClientEdit.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/session/PFilterInfo.h"
#include "Client/reports/RVARibbonFrm.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/kSessionControls.h"
#include "Client/shell/MainpRules.h"
#include "Client/shell/RVEditorClose.h"
#include "Client/transport/RecordList.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/xml/XMLDocument.h"
#include "tests/Client/session/SessionTablesFixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QWidget>

namespace {

// Serves both as a sender, being a QWidget, and as the screen the search has to return, being an
// IksScreenWindow. Its three answers are empty, so tests can only compare its address, not read
// data through it.
class TFakeScreen : public QWidget, public IksScreenWindow
{
public:
    TClientDataSet *MasterDataSet() const override { return nullptr; }
    QString MasterPrimaryIndexFields() const override { return QString(); }
    PNodeInfo NodeInfo() const override { return PNodeInfo(); }
};

// The code under test reads the global ksDM, so it points at the fixture's dm while a test lives.
// The destructor body runs before the base class is torn down, so ksDM is already null when dm
// goes away.
class RecordXml : public SessionTablesTest
{
protected:
    RecordXml() { ksDM = dm.get(); }
    ~RecordXml() override { ksDM = nullptr; }
};

TEST_F(RecordXml, TheScreenBehindAFormOnAGridOfAFormOpenedFromIt)
{
    TFakeScreen screen;
    TClientEdit outer, inner;
    TGridFrame frame;
    outer.SenderForm = &screen;
    frame.Owner = &outer;
    inner.SenderForm = &frame;
    // Three hops of two kinds: inner's SenderForm is the frame, the frame's Owner is outer, and
    // outer's SenderForm is the screen. A screen given as sender is its own answer, and a null
    // sender gives null.
    EXPECT_EQ(dm->GetGlavniFromSender(&inner), &screen);
    EXPECT_EQ(dm->GetGlavniFromSender(&screen), &screen);
    EXPECT_EQ(dm->GetGlavniFromSender(nullptr), nullptr);
    // A control inside the screen stands for it.
    QLabel inside(&screen);
    EXPECT_EQ(dm->GetGlavniFromSender(&inside), &screen);
    // A form without a sender leads nowhere, silently.
    outer.SenderForm = nullptr;
    EXPECT_EQ(dm->GetGlavniFromSender(&inner), nullptr);
    // Senders that point at each other end the search, with nothing.
    TClientEdit a, b;
    a.SenderForm = &b;
    b.SenderForm = &a;
    EXPECT_EQ(dm->GetGlavniFromSender(&a), nullptr);
    // None of the dead ends above, the null sender, the missing SenderForm and the loop, may raise
    // a box; that is kept for a type the search doesn't know.
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(RecordXml, AnUnknownSenderTypeIsNamedInTheBox)
{
    // A bare QLabel has no screen above it, unlike the label inside the screen in the test before,
    // so the search ends on its type. The box's answer is set ahead of the call because the box
    // comes up during it.
    QLabel label;
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_EQ(dm->GetGlavniFromSender(&label), nullptr);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("GetGlavniFromSender - recognition from type \"QLabel\" not yet supported."));
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_TRUE(dm->GetRequestFromSender(&label).IsNull());
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("GetRequestFromSender - recognition from type \"QLabel\" not yet supported."));
    // The two lookups treat null differently: GetGlavniFromSender returns null in silence, while
    // GetRequestFromSender raises a box that calls the type "nil" and returns a null request.
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_TRUE(dm->GetRequestFromSender(nullptr).IsNull());
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("GetRequestFromSender - recognition from type \"nil\" not supported."));
}

TEST_F(RecordXml, TheRequestOfAGridOnAnEditFormIsTheForms)
{
    TClientEdit form;
    form.Request.Body().Set_Master_ksViewId(42);
    TGridFrame frame;
    // IsOnEdit and ParentEdit lead from the grid to the form. The 42 is written only into the
    // form's request, so reading it through the frame shows that the frame's own request was not
    // used.
    frame.IsOnEdit = true;
    frame.ParentEdit = &form;
    EXPECT_EQ(dm->GetRequestFromSender(&frame).Body().Master_ksViewId(), 42);
    EXPECT_EQ(dm->GetRequestFromSender(&form).Body().Master_ksViewId(), 42);
}

TEST_F(RecordXml, ARecordOfThreeGoesAloneIntoItsObjectsElementWithItsNestedRows)
{
    // The view's row decides which fields describe a record: PrimaryIndexFields names KrajId, so
    // the ID below is 2, and CaptionFields names Naziv, so the Caption is "Kranj" and not the
    // view's own "Kraji".
    FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;Caption:s;PrimaryIndexFields:s;CaptionFields:s"),
              {{Variant(7), Variant(QStringLiteral("Kraji")), Variant(QStringLiteral("KrajId")), Variant(QStringLiteral("Naziv"))}});
    dm->SQLDatabaseName = QStringLiteral("DEMO");
    TClientDataSet towns;
    towns.FieldDefs()->Add(QStringLiteral("KrajId"), ftInteger);
    towns.FieldDefs()->Add(QStringLiteral("Naziv"), ftString, 40);
    // A nested table is a field of type ftDataSet whose columns are its ChildDefs. They have to be
    // in place before CreateDataSet builds the structure.
    TFieldDef *streets = towns.FieldDefs()->AddFieldDef();
    streets->Name = QStringLiteral("Ulice");
    streets->DataType = ftDataSet;
    streets->ChildDefs()->Add(QStringLiteral("Ulica"), ftString, 40);
    towns.CreateDataSet();
    // AppendRecord leaves the new row current, so the nested data set fetched after it takes that
    // town's streets. Only two values are passed for three fields, as Ulice is filled through its
    // own rows.
    const auto add = [&towns](int id, const char *name, QStringList lines) {
        towns.AppendRecord({Variant(id), Variant(QString::fromUtf8(name))});
        TClientDataSet *nested = static_cast<TDataSetField *>(towns.FieldByName(QStringLiteral("Ulice")))->NestedDataSet();
        for (const QString &line : lines)
            nested->AppendRecord({Variant(line)});
    };
    add(1, "Ljubljana", {QStringLiteral("Slovenska")});
    add(2, "Kranj", {QStringLiteral("Koroška"), QStringLiteral("Jezerska")});
    add(3, "Maribor", {QStringLiteral("Partizanska")});
    // The cursor stops on the second of three rows, so an export of the first row, the last row or
    // the whole table would fail the checks below.
    towns.First();
    towns.Next();
    TXMLDocument doc;
    const QString text = dm->GetRecordAsXML(&towns, 7);
    doc.LoadFromXML(text);
    const TXMLNode root = doc.DocumentElement();
    EXPECT_EQ(root.NodeName(), QStringLiteral("Objects"));
    EXPECT_EQ(root.ChildValueAsInteger("ksViewId", 0), 7);
    EXPECT_EQ(root.ChildValueAsInteger("ksObjectId", 0), -1);
    EXPECT_EQ(root.ChildValueAsInteger("ID", 0), 2);
    EXPECT_EQ(root.ChildValue("Caption"), QStringLiteral("Kranj"));
    EXPECT_EQ(root.ChildValue("SQLDatabaseName"), QStringLiteral("DEMO"));
    TClientDataSet one;
    // CompleteData is a Base64 data packet. Loading it into an empty data set shows that it
    // carries its own structure: one town, Kranj, with its two streets and none of the other
    // towns' streets.
    one.SetData(Base64DecodeSkipping(root.ChildValue("CompleteData").toLatin1()));
    ASSERT_EQ(one.RecordCount(), 1);
    one.First();
    EXPECT_EQ(one.FieldByName(QStringLiteral("Naziv"))->AsString(), QStringLiteral("Kranj"));
    TClientDataSet *lines = static_cast<TDataSetField *>(one.FieldByName(QStringLiteral("Ulice")))->NestedDataSet();
    ASSERT_EQ(lines->RecordCount(), 2);
    lines->First();
    EXPECT_EQ(lines->FieldByName(QStringLiteral("Ulica"))->AsString(), QStringLiteral("Koroška"));
    // The data set keeps its rows and its place.
    EXPECT_EQ(towns.RecordCount(), 3);
    EXPECT_EQ(towns.FieldByName(QStringLiteral("KrajId"))->AsInteger(), 2);
    // A closed data set gives an empty text rather than an Objects element with empty children.
    towns.Close();
    EXPECT_TRUE(dm->GetRecordAsXML(&towns, 7).isEmpty());
}

TEST_F(RecordXml, AViewWithAWebFormOpensItsPageWithTheContext)
{
    // The key field's name holds a quote on purpose, so that it must be escaped in the context's
    // attribute: Id"A becomes Id&quot;A. The form's id is stored as the text "77" and reaches the
    // step as the number 77.
    FillTable(dm->ksViewCDS.get(),
              QStringLiteral("ksViewId:i;Caption:s;PrimaryIndexFields:s;FormBasedEdit:s;Edit_ksFormId:s"),
              {{Variant(12), Variant(QStringLiteral("Obrazec")), Variant(QStringLiteral("Id\"A")), Variant(QStringLiteral("1")),
                Variant(QStringLiteral("77"))}});
    dm->CallNewSrv = true;
    int formId = -1;
    QString context, caption;
    // The step takes the place of opening the page and keeps what it was handed. The locals are
    // captured by reference, so the second OpenEdit below overwrites the context of the first.
    dm->EditWebFormStep = [&](QObject *, int id, const QString &c, const QString &title) {
        formId = id;
        context = c;
        caption = title;
    };
    // View 12 with key 5 and the new-record flag false. The key value goes into the Filter element
    // under the view's key field, and the form's title is the view's Caption.
    EXPECT_EQ(dm->OpenEdit(nullptr, nullptr, 12, 5, false, QString(), QString(), QString(), false, false, -1, false, -1, -1,
                           -1, -1, false, -1, QString()),
              0);
    EXPECT_EQ(formId, 77);
    EXPECT_EQ(caption, QStringLiteral("Obrazec"));
    EXPECT_EQ(context, QStringLiteral("<Context><Filter FieldName=\"Id&quot;A\" Value=\"5\" /></Context>"));
    // A new record has no key element.
    dm->OpenEdit(nullptr, nullptr, 12, -1, true, QString(), QString(), QString(), false, false, -1, false, -1, -1, -1, -1,
                 false, -1, QString());
    EXPECT_EQ(context, QStringLiteral("<Context></Context>"));
}

TEST(LinkTexts, ANodeTextIsFormEncodedInUtf8)
{
    // A space becomes a plus, and č, two bytes in UTF-8, becomes two escapes with lower-case hex
    // digits. The second text lists punctuation that has to pass unchanged.
    EXPECT_EQ(LinkTextEncode(QStringLiteral("Kranj č")), "Kranj+%c4%8d");
    EXPECT_EQ(LinkTextEncode(QStringLiteral("A!$'()*-.@_z")), "A!$'()*-.@_z");
}

TEST_F(RecordXml, TheFilterTextOfALinkHasTheFiltersTheUserChanged)
{
    QList<PCustomFilterInfo *> filters;
    auto add = [&](const char *name, const char *value, const char *negation, bool changed) {
        auto *f = new PFilterInfo();
        f->FieldName = QString::fromLatin1(name);
        f->SetValue(QString::fromLatin1(value));
        f->Negation = QString::fromLatin1(negation);
        f->ModifiedByUser = changed;
        filters << f;
    };
    // Without filters the text is empty. Below, Naziv has Negation "1", so <NOT> goes before its
    // value; Kraj has a value but was not changed by the user, so it is left out and leaves no
    // second bar between Naziv and Posta.
    EXPECT_EQ(TksDM::LinkFilterText(filters), QString());
    add("Naziv", "5", "1", true);
    add("Kraj", "Kranj", "0", false);
    add("Posta", "4000", "0", true);
    EXPECT_EQ(TksDM::LinkFilterText(filters), QStringLiteral("Naziv=<NOT>5|Posta=4000"));
    qDeleteAll(filters);
}

TEST_F(RecordXml, ARefusedPreferenceSaveKeepsThePendingRows)
{
    FillTable(dm->kusUserPreferenceCDS.get(), QStringLiteral("kusUserPreferenceId:i;Code:s;Value:s"),
              {{Variant(1), Variant(QStringLiteral("PIN")), Variant(QStringLiteral("a"))}});
    TClientDataSet *prefs = dm->kusUserPreferenceCDS.get();
    // With the change log on, the posted edit from "a" to "b" counts as a pending change. The
    // ASSERT makes sure there is something to lose before the save is tried.
    prefs->SetLogChanges(true);
    prefs->Edit();
    prefs->FieldByName(QStringLiteral("Value"))->SetAsString(QStringLiteral("b"));
    prefs->Post();
    ASSERT_GT(prefs->ChangeCount(), 0);
    // No server: the request fails.
    bool saved = true;
    // The failure may come as an exception or as a false result, and both count as a refused save.
    // Starting from true means that the false has to come from one of them.
    try {
        saved = dm->SaveUserPreferences(nullptr);
    } catch (const std::exception &) {
        saved = false;
    }
    EXPECT_FALSE(saved);
    // Both the log and the new value must survive, so that a later save can still send the edit.
    // Clearing the log before the server accepts would make the count 0; cancelling the edit would
    // bring "a" back.
    EXPECT_GT(prefs->ChangeCount(), 0);
    EXPECT_EQ(prefs->FieldByName(QStringLiteral("Value"))->AsString(), QStringLiteral("b"));
}

TEST_F(RecordXml, AnActivityButtonsLinkCarriesItsActivityAtItsLevel)
{
    dm->SQLDatabaseName = QStringLiteral("DEMO");
    TGlavni screen;
    screen.NodeText = QStringLiteral("Računi");
    screen.FNodeInfo.ksScreenId = 13;
    // The frame a button sits on decides the name under which its activity goes into the link,
    // while the number comes from the button's Tag property.
    const std::pair<TGridFrame *, const char *> levels[] = {{screen.MasterFrame, "Master_ActionId"},
                                                            {screen.DetailFrame, "Detail_ActionId"},
                                                            {screen.SubDetailFrame, "SubDetail_ActionId"}};
    for (const auto &[frame, key] : levels) {
        SCOPED_TRACE(key);
        // The button is a child of the frame but lives on the stack. It is destroyed at the end of
        // the pass, ahead of the screen, and so removes itself from the frame before the frame
        // could delete it.
        QPushButton button(QStringLiteral("Storniraj"), frame);
        button.setProperty("Tag", 55);
        QString link, title;
        ASSERT_TRUE(ActivityButtonLink(&button, link, title));
        EXPECT_TRUE(link.startsWith(QStringLiteral("dv:DEMO?"))) << link.toStdString();
        // The leading ampersand matters: "Detail_ActionId=55" is also the tail of
        // "SubDetail_ActionId=55". The count after it shows that the other two levels are absent.
        EXPECT_TRUE(link.contains(QStringLiteral("&%1=55").arg(QLatin1String(key)))) << link.toStdString();
        EXPECT_EQ(link.count(QStringLiteral("_ActionId=")), 1);
        EXPECT_TRUE(link.contains(QStringLiteral("&ActionType=2")));
        EXPECT_EQ(title, QStringLiteral("Računi - Storniraj"));
    }
    // A button of an edit form opened from the screen runs on the form's record.
    TClientEdit form;
    form.SenderForm = &screen;
    // The panel between button and form means that the form is found by climbing the parents; from
    // there SenderForm leads to the screen, whose NodeText starts the title.
    QWidget panel(&form);
    QPushButton onForm(QStringLiteral("Natisni \"A&B\""), &panel);
    onForm.setProperty("Tag", 7);
    QString link, title;
    ASSERT_TRUE(ActivityButtonLink(&onForm, link, title));
    EXPECT_TRUE(link.contains(QStringLiteral("&Master_ActionId=7")));
    // The clipboard item: the anchor with the title escaped, the link as its plain text.
    QAction clipboard;
    // The object name is all this test sets on the action, and the handler gets no other sign that
    // the link is meant for the clipboard.
    clipboard.setObjectName(QStringLiteral("actSendLinkToClipBoardPup"));
    SendLinkByEmailPupClick(&clipboard, &onForm);
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), link);
    EXPECT_TRUE(copied->html().contains(QStringLiteral(">Računi - Natisni &quot;A&amp;B&quot;</a>"))) << copied->html().toStdString();
    // A button with no screen behind it sends nothing.
    QApplication::clipboard()->clear();
    form.SenderForm = nullptr;
    EXPECT_FALSE(ActivityButtonLink(&onForm, link, title));
    SendLinkByEmailPupClick(&clipboard, &onForm);
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
}

TEST_F(RecordXml, ClosingTheDocumentEditorChecksTheDocumentIn)
{
    FillTable(dm->ksObjectActivityCDS.get(), QStringLiteral("ksObjectActivityId:i;Caption:s"),
              {{Variant(1021), Variant(QStringLiteral("Shrani"))}, {Variant(1022), Variant(QStringLiteral("Vrni"))}});
    // The step answers in place of the server and accepts the request. It is a shared hook, so the
    // guard clears it even when an ASSERT leaves the test early.
    ExecuteActionStep() = [](IXMLRequest &) { return true; };
    const auto reset = qScopeGuard([] { ExecuteActionStep() = nullptr; });
    struct TCase
    {
        int Action;
        QString Expected;
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString document = folder.filePath(QStringLiteral("pogodba.docx"));
    QFile file(document);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rvxml/>");
    file.close();
    // The expected line is the executed action as dm records it: the number from CheckInOutAction,
    // the saved file's path, and the editor's kdsDocumentVersionId, 12, as position. With action
    // -1 nothing runs, so the joined list is empty.
    const TCase cases[] = {
            {1021, QStringLiteral("4:1021 report -1 view -1 module -1 files [%1] params [] position [12]").arg(document)},
            // A document that is no rich-text template renders nothing: the file goes alone.
            {1022, QStringLiteral("4:1022 report -1 view -1 module -1 files [%1] params [] position [12]").arg(document)},
            {-1, QString()},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Action);
        dm->ExecutedActions.clear();
        // The editor is made on the heap because closing it also has to delete it; the QPointer
        // turns null when that happens.
        auto *editor = new TRVEditor;
        const QPointer<TRVEditor> alive(editor);
        editor->FileName = document;
        editor->CheckInOutAction = c.Action;
        editor->kdsDocumentVersionId = 12;
        editor->OnClose = RVEditor_OnClose;
        editor->show();
        EXPECT_TRUE(editor->close());
        EXPECT_EQ(dm->ExecutedActions.join(QLatin1Char('|')), c.Expected);
        // No event loop runs here, so a deferred delete would stay in the queue. Sending those
        // events by hand lets the check for the editor's end follow at once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alive.isNull());
    }
}

} // namespace
