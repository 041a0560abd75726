// The newer server's record edit form over a scripted newer server: the actions it sends and their
// data (the edit container's load, one change at a time, saving, cancelling, closing, detail tabs), the
// form built from the answer's schema and tabs, and its activity and report lists.
#include "tests/Client/edit/EditFormFixture.h"

#include "Client/controls/kDBComboBox.h"
#include "Client/edit/CEditNew.h"
#include "Client/helpers/Request.h"
#include "Client/session/kServerPrinting.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"
#include "Platform/xml/XMLTree.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <functional>

namespace {

// One request as the scripted server step received it. It is stored before an answer is chosen, so
// a request whose answer is an error or throws is still counted.
struct TSentAction
{
    QString Action, Data;
};

// A tab list with one tab whose id 1 matches the ksEditTabId that SchemaField writes. EditAnswer
// puts the list inside Info, so a test can append further lists, such as reports or activities,
// behind it.
const QString kTabs = QStringLiteral("<edittab><Tab ksEditTabId=\"1\" Caption=\"Osnovno\" FOrder=\"1\" GridStyle=\"0\"/></edittab>");

// One visible text field of the schema on tab 1. Order is ten times the id, so ids 2, 3 and 4 give
// 20, 30 and 40, all behind PartnerId with its Order of 1. The extra attributes are inserted as
// raw XML text after one space.
QString SchemaField(int id, const QString &name, const QString &more = {})
{
    return QStringLiteral("<Field ksViewSpecId=\"%1\" FieldName=\"%2\" Order=\"%3\" DataType=\"System.String\" Size=\"100\" "
                          "ksSfkId=\"1\" ksEditTabId=\"1\" Label=\"%2\"%4/>")
            .arg(id)
            .arg(name)
            .arg(id * 10)
            .arg(more.isEmpty() ? QString() : QLatin1Char(' ') + more);
}

// The answer of an edit container: the partner with its Naziv; Ulica's schema attributes as given.
QString EditAnswer(const QString &naziv, const QString &ulica = {}, const QString &lists = kTabs,
                   const QString &moreFields = {})
{
    // Only naziv is escaped; the attributes, lists and further fields go in as XML and must be
    // well formed. The row carries values for PartnerId, Naziv and Ulica alone, so a test that
    // adds a field and needs a value for it has to put that into the text itself. The blank in the
    // Id makes its encoding visible in later actions as edit%201.
    return QStringLiteral("<Edit Id=\"edit 1\"><Info><context><Filter FieldName=\"PartnerId\" Value=\"42\"/></context>") +
           lists +
           QStringLiteral("</Info><schema ksViewId=\"1\"><Field ksViewSpecId=\"1\" FieldName=\"PartnerId\" Order=\"1\" "
                          "DataType=\"System.Int32\" ksSfkId=\"2\" ksEditTabId=\"1\" Visible=\"0\" ReadOnly=\"1\"/>") +
           SchemaField(2, QStringLiteral("Naziv")) + SchemaField(3, QStringLiteral("Ulica"), ulica) + moreFields +
           QStringLiteral("</schema><data><Row PartnerId=\"42\" Naziv=\"") + naziv.toHtmlEscaped() +
           QStringLiteral("\" Ulica=\"Cesta 1\"/></data></Edit>");
}

// Routes the data module's requests for the newer server into Sent and answers them from Answer.
// Make prepares metadata and a form without loading, Shown loads and shows it, and Type plays one
// user change. A test sets Answer before Shown when the load itself must differ, and after it when
// only later requests should.
class EditXmlContext : public EditFormTest
{
protected:
    EditXmlContext()
    {
        // The status starts at 200 and Answer may change it through its reference. Without an
        // Answer each request gets the standard record, whatever its action is.
        dm->NewServerRequestStep = [this](const QString &action, const QString &data, QString &out) {
            Sent.push_back({action, data});
            int status = 200;
            out = Answer ? Answer(action, data, status) : EditAnswer(QStringLiteral("Podjetje d.o.o."));
            return status;
        };
    }
    ~EditXmlContext() override
    {
        // The step captures this fixture, and Sent and Answer are destroyed before the base class
        // is. Taking the step off here keeps a request during the base's teardown from reaching
        // them.
        dm->NewServerRequestStep = nullptr;
        ReportRunner() = {};
    }

    // The partner view with its key; the form not shown yet.
    TClientEditNew &Make(bool isInsert = false, const QString &keys = QStringLiteral("PartnerId"))
    {
        Metadata({TTabRow(1, QStringLiteral("Osnovno"))},
                 {TSpecRow(1, QStringLiteral("PartnerId")), TSpecRow(2, QStringLiteral("Naziv")),
                  TSpecRow(3, QStringLiteral("Ulica"))});
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;Caption:s;PrimaryIndexFields:s"),
                  {{Variant(1), Variant(QStringLiteral("Partnerji")), Variant(keys)}});
        // The form is created here rather than by Form, because it has to be the newer class with
        // XMLBasedEdit already set when Form takes it over. That is also what the cast at the end
        // relies on.
        auto made = std::make_unique<TClientEditNew>();
        made->XMLBasedEdit = true;
        TClientEdit &f = Form(QString(), isInsert, {}, std::move(made));
        // The position is the key value of the record: it comes back as Value="42" in the filter
        // that the load sends.
        f.Request.Body().Set_MasterViewPosition(42);
        return static_cast<TClientEditNew &>(f);
    }

    // Shown, its fields taking input.
    TClientEditNew &Shown(bool isInsert = false)
    {
        // Shows the form through its load, puts the record into edit state and enables every
        // control, whatever the schema said about it. A test of Enabled as the load delivers it
        // must therefore use Make. Sent is emptied last, so the load does not count among a test's
        // own requests.
        TClientEditNew &f = Make(isInsert);
        EXPECT_TRUE(f.DoOnFormShow(&f, false));
        f.show();
        f.ClientDataSet->Edit();
        for (const auto &[name, object] : f.CompList)
            if (auto *control = qobject_cast<QWidget *>(object))
                f.SetCompEnabled(control, true);
        Sent.clear();
        return f;
    }

    // Enter, type, leave.
    void Type(TClientEditNew &f, const QString &name, const QString &typed)
    {
        QWidget *control = Control(name);
        ASSERT_NE(control, nullptr) << name.toStdString();
        f.CompEnter(control);
        if (auto *edit = qobject_cast<QLineEdit *>(control))
            edit->setText(typed);
        // Cleared before leaving, so a control found here afterwards was put there by this exit
        // and not by an earlier one.
        f.FocusBackControl = nullptr;
        f.CompExit(control, true);
    }

    // The actions alone, in the order sent, for comparing a whole sequence at once. A missing,
    // extra or swapped request fails the comparison.
    QStringList Actions() const
    {
        QStringList a;
        for (const TSentAction &s : Sent)
            a << s.Action;
        return a;
    }

    std::vector<TSentAction> Sent;
    // Called once per request, after it was recorded. It may return an empty text, return an error
    // document or throw; null means the standard answer.
    std::function<QString(const QString &action, const QString &data, int &status)> Answer;
};

} // namespace

// Calls the load directly and compares action and data as exact text. A new record sends no
// filter, since there is no key to look up. A grid id is added as an encoded parameter: "g 1&2"
// becomes g%201%262, so its & cannot start another parameter. Two key names stay joined by the
// semicolon in a single filter with a single value.
TEST_F(EditXmlContext, TheRecordIsAskedForByItsEditContainer)
{
    struct TCase
    {
        const char *name;
        bool insert;
        const char *gridId; // null: not from another form's detail grid
        const char *keys;
        const char *action, *data;
    } cases[] = {
            {"new record", true, nullptr, "PartnerId", "getEdit?ksViewId=1&isInsert=true", ""},
            {"existing record", false, nullptr, "PartnerId", "getEdit?ksViewId=1",
             "<Context><Filter FieldName=\"PartnerId\" Value=\"42\" /></Context>"},
            {"from a detail grid", false, "g 1&2", "PartnerId", "getEdit?ksViewId=1&id=g%201%262",
             "<Context><Filter FieldName=\"PartnerId\" Value=\"42\" /></Context>"},
            {"new record from a detail grid", true, "g1", "PartnerId", "getEdit?ksViewId=1&isInsert=true&id=g1", ""},
            {"two key fields as one name", false, nullptr, "PartnerId;Leto", "getEdit?ksViewId=1",
             "<Context><Filter FieldName=\"PartnerId;Leto\" Value=\"42\" /></Context>"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        Sent.clear();
        TClientEditNew &f = Make(c.insert, QString::fromUtf8(c.keys));
        // Both are set together: the flag marks the form as opened from another edit, and the id
        // names the grid that goes into the action.
        if (c.gridId) {
            f.IsFromEdit = true;
            f.GridId = QString::fromUtf8(c.gridId);
        }
        // The load runs here without DoOnFormShow, so the key names are given to the form by hand.
        f.PrimaryIndexFields = QString::fromUtf8(c.keys);
        f.EditRefetch_ServerRequest(f.ClientDataSet.get());
        // Fatal, because the lines below index the first entry. A failure ends the whole test and
        // not just this case.
        ASSERT_EQ(Sent.size(), 1u);
        EXPECT_EQ(Sent[0].Action, QString::fromUtf8(c.action));
        EXPECT_EQ(Sent[0].Data, QString::fromUtf8(c.data));
        // The container's id is taken from the answer's Id attribute as it stands, with the blank.
        // It is encoded only when it goes into an action.
        EXPECT_EQ(f.EditId, QStringLiteral("edit 1"));
        EXPECT_EQ(f.ClientDataSet->FieldByName(QStringLiteral("Naziv"))->AsString(), QStringLiteral("Podjetje d.o.o."));
        ASSERT_NE(f.EditContext(), nullptr);
    }
}

// Covers the two ways a load can go wrong. An error answer shows its box and then leaves the load
// as an exception with the text "§ABORT", while "§REPEAT" is handled inside the show and leads to
// a second request.
TEST_F(EditXmlContext, ARefusedLoadAbortsAndARepeatLoadsOnceMore)
{
    TClientEditNew &f = Make();
    Answer = [](const QString &, const QString &, int &) { return QStringLiteral("<Error>Zapis je zaklenjen</Error>"); };
    dialogs.AnswerMessageBox(1); // the named action's own box with the answer
    try {
        f.EditRefetch_ServerRequest(f.ClientDataSet.get());
        ADD_FAILURE() << "no abort";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("§ABORT"));
    }
    // One "§REPEAT" on the way: the show's load asks once more and then has its record.
    int repeats = 1;
    // The counter is tested before it is lowered: the first call sees 1 and throws, the second
    // sees 0 and answers. A third request would be answered as well, so it is the list of actions
    // below that proves there were exactly two.
    Answer = [&repeats](const QString &, const QString &, int &) -> QString {
        if (repeats-- > 0)
            throw Exception(QStringLiteral("§REPEAT"));
        return EditAnswer(QStringLiteral("Podjetje d.o.o."));
    };
    Sent.clear();
    ASSERT_TRUE(f.DoOnFormShow(&f, false));
    EXPECT_EQ(Actions(), QStringList({QStringLiteral("getEdit?ksViewId=1"), QStringLiteral("getEdit?ksViewId=1")}));
    // The control exists only if the form was built from the second answer, so this shows that the
    // repeat was followed through to the end.
    EXPECT_NE(f.CompListControl(QStringLiteral("Naziv")), nullptr);
}

// Leaving a control sends a request only when its value changed, and the packet names just that
// field and carries just its value. The & in the typed text has to arrive escaped as &amp; inside
// the attribute.
TEST_F(EditXmlContext, EachChangedValueIsOneUpdateOfThatField)
{
    TClientEditNew &f = Shown();
    // The same value again sends nothing.
    Type(f, QStringLiteral("Naziv"), QStringLiteral("Podjetje d.o.o."));
    EXPECT_TRUE(Sent.empty());
    // The answer repeats the typed value because the record takes its data from the answer. The
    // checks after the update look at what came back, not only at what was typed.
    Answer = [](const QString &, const QString &, int &) { return EditAnswer(QStringLiteral("A & B")); };
    Type(f, QStringLiteral("Naziv"), QStringLiteral("A & B"));
    ASSERT_EQ(Sent.size(), 1u);
    // The text is compared exactly, including the & directly after the question mark that this
    // action carries.
    EXPECT_EQ(Sent[0].Action, QStringLiteral("updateEdit?&id=edit%201"));
    EXPECT_EQ(Sent[0].Data, QStringLiteral("<Root><Schema><Field FieldName=\"Naziv\"/></Schema>"
                                           "<Data><Row Naziv=\"A &amp; B\" /></Data></Root>"));
    // The data came back in update mode: the record is still the one row.
    EXPECT_EQ(f.ClientDataSet->RecordCount(), 1);
    // After an accepted update the remembered value moves on to the new one. After a refused
    // update it stays at the old one, as the test of the failed update shows.
    EXPECT_EQ(f.OldCompValue, QStringLiteral("A & B"));
}

// An update's answer brings a whole schema, not only data. Changing Naziv can therefore lock
// Ulica, which was not touched itself.
TEST_F(EditXmlContext, TheAnswersSchemaTakesEffectWhenTheFormIsArrangedAgain)
{
    TClientEditNew &f = Shown();
    // Holds because Shown enabled every control. It makes sure that the locked state found at the
    // end comes from the update.
    ASSERT_TRUE(IsCompEditable(Control(QStringLiteral("Ulica"))));
    Answer = [](const QString &, const QString &, int &) { return EditAnswer(QString(), QStringLiteral("Enabled=\"0\"")); };
    // Emptying the field is a change like any other: the value goes from "Podjetje d.o.o." to an
    // empty text and one request is sent.
    Type(f, QStringLiteral("Naziv"), QString());
    ASSERT_EQ(Sent.size(), 1u);
    // Looked up by name again, so the check holds whether the control was kept or built anew.
    EXPECT_FALSE(IsCompEditable(Control(QStringLiteral("Ulica"))));
}

TEST_F(EditXmlContext, TheFieldsKeepTheSchemaOrderWhenTheFormIsArrangedAgain)
{
    // A field whose name sorts first but whose order is last: a locate by name must not reorder them.
    const QString last = SchemaField(4, QStringLiteral("Aaa"));
    // Set before Shown, because the fourth field must already be in the load for the first
    // positions to include it.
    Answer = [&](const QString &, const QString &, int &) { return EditAnswer(QStringLiteral("P"), QString(), kTabs, last); };
    TClientEditNew &f = Shown();
    // Reads the vertical positions in a fixed order of names and looks the controls up on each
    // call. Two results are equal only if none of the three fields has moved.
    const auto tops = [this] {
        QStringList out;
        for (const char *name : {"Naziv", "Ulica", "Aaa"})
            out << QString::number(Control(QString::fromLatin1(name))->y());
        return out;
    };
    const QStringList first = tops();
    ASSERT_LT(first[0].toInt(), first[1].toInt());
    ASSERT_LT(first[1].toInt(), first[2].toInt());
    Type(f, QStringLiteral("Naziv"), QStringLiteral("Drugo"));
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(tops(), first);
    // A second change arranges the form once more, which would show an order that was disturbed
    // only after the first round.
    Type(f, QStringLiteral("Ulica"), QStringLiteral("Cesta 2"));
    EXPECT_EQ(tops(), first);
}

// A refused update must not lose the user's input or pass for saved: the control is marked to get
// the focus back and the remembered value stays the old one. Since the two still differ, leaving
// the control again sends the same update again.
TEST_F(EditXmlContext, AFailedUpdateKeepsTheFocusAndLeavingAgainRetries)
{
    TClientEditNew &f = Shown();
    Answer = [](const QString &, const QString &, int &) { return QStringLiteral("<Error>Naziv je zaseden</Error>"); };
    dialogs.AnswerMessageBox(1);
    Type(f, QStringLiteral("Naziv"), QStringLiteral("Drugo"));
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(f.FocusBackControl.data(), Control(QStringLiteral("Naziv")));
    EXPECT_EQ(f.OldCompValue, QStringLiteral("Podjetje d.o.o."));
    Answer = nullptr;
    QWidget *control = Control(QStringLiteral("Naziv"));
    // Leaves directly instead of through Type, which would enter the control anew, set its text
    // and clear the marked control. Here nothing is touched between the two exits.
    f.CompExit(control, true);
    EXPECT_EQ(Actions(), QStringList({QStringLiteral("updateEdit?&id=edit%201"), QStringLiteral("updateEdit?&id=edit%201")}));
}

// Checks the packet for one field apart from any form. It has no Root element; the update action
// is what wraps it in one. The FieldName attribute keeps the real name, while a name starting with
// a digit gets a prefix as an attribute of Row, where XML does not allow it. A null value is
// written as an empty attribute and not left out.
TEST_F(EditXmlContext, TheChangePacketOfAField)
{
    struct TCase
    {
        const char *name;
        const char *fields;
        Variant value;
        const char *packet;
    } cases[] = {
            {"text with markup", "Opis:s", Variant(QStringLiteral("<b>\"x\"</b>")),
             "<Schema><Field FieldName=\"Opis\"/></Schema><Data><Row Opis=\"&lt;b&gt;&quot;x&quot;&lt;/b&gt;\" /></Data>"},
            {"a name that is no XML name", "1Opis:s", Variant(QStringLiteral("a")),
             "<Schema><Field FieldName=\"1Opis\"/></Schema><Data><Row _XMLPREFIX_1Opis=\"a\" /></Data>"},
            {"an integer", "Kolicina:i", Variant(12), "<Schema><Field FieldName=\"Kolicina\"/></Schema><Data><Row Kolicina=\"12\" /></Data>"},
            {"null", "Opis:s", Variant(), "<Schema><Field FieldName=\"Opis\"/></Schema><Data><Row Opis=\"\" /></Data>"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet ds;
        ds.SetData(TestPacket(QString::fromUtf8(c.fields), {{c.value}}));
        ds.First();
        EXPECT_EQ(FieldChangeXml(ds.Fields(0)), QString::fromUtf8(c.packet));
    }
    // A blob travels as Base64.
    TClientDataSet blob;
    blob.FieldDefs()->Add(QStringLiteral("Slika"), ftBlob);
    blob.CreateDataSet();
    blob.Append();
    // The length is given explicitly, so the bytes are taken as raw data. The three bytes 01 02 FF
    // split into the six-bit values 0, 16, 11 and 63, which gives "AQL/" without padding.
    blob.Fields(0)->SetAsBytes(QByteArray("\x01\x02\xff", 3));
    blob.Post();
    EXPECT_EQ(FieldChangeXml(blob.Fields(0)),
              QStringLiteral("<Schema><Field FieldName=\"Slika\"/></Schema><Data><Row Slika=\"AQL/\" /></Data>"));
}

// The request numbers end in three ways: answered with true without asking the server, refused by
// an exception before anything is sent, or turned into an action of the container.
TEST_F(EditXmlContext, DataRequestsTheNewerServerTakes)
{
    TClientEditNew &f = Shown();
    bool newData = false;
    // 15 asks nothing.
    EXPECT_TRUE(f.DoDataRequest(15, false, QString(), false, false, newData, -1, nullptr));
    EXPECT_TRUE(Sent.empty());
    // A tab on demand (147) has no action.
    try {
        f.DoDataRequest(147, false, QStringLiteral("3"), false, false, newData, -1, nullptr);
        ADD_FAILURE() << "147 was sent";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("This request is not supported yet."));
    }
    EXPECT_TRUE(Sent.empty());
    // 35 saves a detail edit's container.
    EXPECT_TRUE(f.DoDataRequest(35, false, QString(), false, false, newData, -1, nullptr));
    // This path writes an & after the question mark, while EditApply_ServerRequest below sends
    // saveEdit?id= without it. Both texts are compared exactly, so a change to how either is put
    // together shows up here.
    EXPECT_EQ(Actions(), QStringList{QStringLiteral("saveEdit?&id=edit%201")});
}

// Runs one form through its last steps, with Sent emptied between them so that each list shows a
// single step. The order matters: the cancel of a main edit has to come before IsFromEdit is set,
// and closing comes last because it ends the container.
TEST_F(EditXmlContext, SavingCancellingAndClosing)
{
    TClientEditNew &f = Shown();
    // A refetching save whose answer is empty keeps the data and still refreshes the detail tab.
    Answer = [](const QString &, const QString &, int &) { return QString(); };
    // Counted beforehand, since building and showing the form may already have run the tab change.
    // Only the difference belongs to the save.
    const int tabChanges = f.PageControlChangeRuns;
    EXPECT_TRUE(f.EditApply_ServerRequest(f.ClientDataSet.get(), true, false));
    EXPECT_EQ(Actions(), QStringList{QStringLiteral("saveEdit?id=edit%201")});
    EXPECT_EQ(f.ClientDataSet->FieldByName(QStringLiteral("Naziv"))->AsString(), QStringLiteral("Podjetje d.o.o."));
    EXPECT_EQ(f.PageControlChangeRuns, tabChanges + 1);
    EXPECT_FALSE(f.Request.Body().MasterViewIsInsert());
    // A refused save changes nothing.
    Sent.clear();
    Answer = [](const QString &, const QString &, int &) { return QStringLiteral("<Error>ne</Error>"); };
    dialogs.AnswerMessageBox(1);
    // The error answer is shown in the box that was answered beforehand, and the save reports the
    // refusal by returning false, not by throwing.
    EXPECT_FALSE(f.EditApply_ServerRequest(f.ClientDataSet.get(), true, false));
    // A main edit cancels locally, a detail edit asks the container.
    Sent.clear();
    Answer = nullptr;
    EXPECT_TRUE(f.CancelData());
    EXPECT_TRUE(Sent.empty());
    // The same call now takes the other path: with this flag set the cancel is sent to the server
    // as undoEdit for the container.
    f.IsFromEdit = true;
    EXPECT_TRUE(f.CancelData());
    EXPECT_EQ(Actions(), QStringList{QStringLiteral("undoEdit?id=edit%201")});
    Sent.clear();
    f.FormClose();
    EXPECT_EQ(Actions(), QStringList{QStringLiteral("closeContainer?id=edit%201")});
    // Closed again (the program's exit closes every form once more): the ended container is not ended twice.
    f.FormClose();
    EXPECT_EQ(Actions(), QStringList{QStringLiteral("closeContainer?id=edit%201")});
}

// Make sends no load, so no answer has given the form a container id. Closing still sends its
// action, with nothing behind id=.
TEST_F(EditXmlContext, AFormClosedBeforeAnyAnswerClosesAnUnnamedContainer)
{
    TClientEditNew &f = Make();
    f.FormClose();
    EXPECT_EQ(Actions(), QStringList{QStringLiteral("closeContainer?id=")});
}

TEST_F(EditXmlContext, TheFormIsBuiltFromTheSchemaAndTabs)
{
    // The tabs are listed as 2, 1, 3, so the expected order can come only from FOrder and not from
    // their place in the answer.
    const QString lists = QStringLiteral("<edittab><Tab ksEditTabId=\"2\" Caption=\"Drugo\" FOrder=\"2\" GridStyle=\"0\"/>"
                                         "<Tab ksEditTabId=\"1\" Caption=\"Osnovno\" FOrder=\"1\" GridStyle=\"0\"/>"
                                         "<Tab ksEditTabId=\"3\" Caption=\"Skrito\" FOrder=\"3\" GridStyle=\"0\" Visible=\"0\"/>"
                                         "</edittab>");
    const QString more = SchemaField(4, QStringLiteral("Skrito"), QStringLiteral("Visible=\"0\"")) +
                         SchemaField(5, QStringLiteral("Zaklenjeno"), QStringLiteral("Enabled=\"0\"")) +
                         SchemaField(6, QStringLiteral("Obvezno"), QStringLiteral("ValueRequired=\"1\""));
    Answer = [&](const QString &, const QString &, int &) { return EditAnswer(QStringLiteral("P"), QString(), lists, more); };
    // Make and not Shown, because Shown enables every control and would cover up the field with
    // Enabled="0".
    TClientEditNew &f = Make();
    ASSERT_TRUE(f.DoOnFormShow(&f, false));
    // Tabs in FOrder; the hidden one is not shown.
    ASSERT_EQ(f.ePageControl->count(), 2);
    EXPECT_EQ(f.ePageControl->tabText(0), QStringLiteral("Osnovno"));
    EXPECT_EQ(f.ePageControl->tabText(1), QStringLiteral("Drugo"));
    // A row without Visible and Enabled is a visible, enabled, optional field.
    ASSERT_NE(Control(QStringLiteral("Naziv")), nullptr);
    // isHidden tells whether the control itself was hidden, not whether it is on the screen. That
    // matters because this test never calls show on the form.
    EXPECT_FALSE(Control(QStringLiteral("Naziv"))->isHidden());
    EXPECT_TRUE(IsCompEditable(Control(QStringLiteral("Naziv"))));
    EXPECT_NE(ObligatoryMark(Control(QStringLiteral("Naziv"))), 2);
    // Passes both when no control was made for the hidden field and when one was made but hidden.
    EXPECT_FALSE(Control(QStringLiteral("Skrito")) && !Control(QStringLiteral("Skrito"))->isHidden());
    ASSERT_NE(Control(QStringLiteral("Zaklenjeno")), nullptr);
    EXPECT_FALSE(IsCompEditable(Control(QStringLiteral("Zaklenjeno"))));
    ASSERT_NE(Control(QStringLiteral("Obvezno")), nullptr);
    EXPECT_EQ(ObligatoryMark(Control(QStringLiteral("Obvezno"))), 2);
}

// One extra field, Vrsta, takes a different kind in each case, and the metadata of that kind
// decides what is built. Pick values or a values file give a combo box, and a table alone gives
// another control. A kind that cannot be built makes the show return false after a box.
TEST_F(EditXmlContext, KindsWithoutAControlOfTheirOwnTakeTheGeneralPath)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        // The values file of kind 3001 beside the local metadata tables.
        TClientDataSet values;
        values.SetData(TestPacket(QStringLiteral("Id:s;Oznaka:s;Naziv:s"),
                                  {{Variant(QStringLiteral("1")), Variant(QStringLiteral("A")), Variant(QStringLiteral("Prvi"))}}));
        // The file name holds the number of the kind. Only 3001 gets such a file, which is all
        // that sets it apart from 3002, as both have the same table columns.
        values.SaveToFile(folder.filePath(QStringLiteral("Sfk_3001.is")));
    }
    struct TCase
    {
        const char *name;
        int kind;
        bool combo;
        const char *error; // the show's box, null when it builds
    } cases[] = {
            {"reference edit by its pick values", 2109, true, nullptr},
            {"enciphered edit by its pick values", 7100, true, nullptr},
            {"values file even with a table", 3001, true, nullptr},
            {"a table gives a lookup", 3002, false, nullptr},
            {"unknown kind", 555, false, "Component of type (sfk) \"555\" is not supported yet."},
            {"nothing to build from", 3003, false, "Komponenta tipa sfk = 3003 ni podprta. Prikaz polja \"Vrsta\" ni možen."},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TClientEditNew &f = Make();
        // Kinds 1 and 2 serve the fields that are in every answer. 3003 has a row with nothing to
        // build from and 555 has no row at all, which is why the two fail with different messages.
        FillTable(dm->ksSfkCDS.get(), QStringLiteral("ksSfkId:i;Code:s;PickValues:s;PickList:s;TableName:s;KeyField:s;AliasField:s;CaptionFields:s"),
                  {{Variant(1), Variant(QStringLiteral("TEXT")), Variant(), Variant(), Variant(), Variant(), Variant(), Variant()},
                   {Variant(2), Variant(QStringLiteral("INTEGER")), Variant(), Variant(), Variant(), Variant(), Variant(), Variant()},
                   {Variant(2109), Variant(QStringLiteral("REF")), Variant(QStringLiteral("1;2")), Variant(QStringLiteral("Ena;Dve")),
                    Variant(), Variant(), Variant(), Variant()},
                   {Variant(7100), Variant(QStringLiteral("AES")), Variant(QStringLiteral("1;2")), Variant(QStringLiteral("Ena;Dve")),
                    Variant(), Variant(), Variant(), Variant()},
                   {Variant(3001), Variant(QStringLiteral("LIST")), Variant(), Variant(), Variant(QStringLiteral("partner")),
                    Variant(QStringLiteral("Id")), Variant(QStringLiteral("Oznaka")), Variant(QStringLiteral("Naziv"))},
                   {Variant(3002), Variant(QStringLiteral("TABLE")), Variant(), Variant(), Variant(QStringLiteral("partner")),
                    Variant(QStringLiteral("Id")), Variant(QStringLiteral("Oznaka")), Variant(QStringLiteral("Naziv"))},
                   {Variant(3003), Variant(QStringLiteral("NONE")), Variant(), Variant(), Variant(), Variant(), Variant(), Variant()}});
        // Only the folder of this path counts here: the test writes no file of that name, but the
        // values file lies beside it. The name is cleared right after the show, ahead of the
        // branch for failing cases, so it is reset on both ways.
        dm->ksScreenViewCDS->FileName = folder.filePath(QStringLiteral("_ksScreenView.is"));
        const QString field = QStringLiteral("<Field ksViewSpecId=\"7\" FieldName=\"Vrsta\" Order=\"70\" DataType=\"System.String\" "
                                             "Size=\"10\" ksSfkId=\"%1\" ksEditTabId=\"1\" Label=\"Vrsta\"/>")
                                      .arg(c.kind);
        // The standard row has no value for the added field, so one is put in behind Ulica. The
        // value 1 is found both in the pick values "1;2" and as the Id in the values file.
        Answer = [&](const QString &, const QString &, int &) {
            return EditAnswer(QStringLiteral("P"), QString(), kTabs, field).replace(QStringLiteral("Ulica=\"Cesta 1\""),
                                                                                     QStringLiteral("Ulica=\"Cesta 1\" Vrsta=\"1\""));
        };
        if (c.error)
            dialogs.AnswerMessageBox(1);
        const bool shown = f.DoOnFormShow(&f, false);
        dm->ksScreenViewCDS->FileName.clear();
        if (c.error) {
            EXPECT_FALSE(shown);
            EXPECT_EQ(dialogs.Last().Text, QString::fromUtf8(c.error));
            continue;
        }
        ASSERT_TRUE(shown);
        QWidget *control = Control(QStringLiteral("Vrsta"));
        ASSERT_NE(control, nullptr);
        // Compares whether the control is a combo box with what the case expects, so it fails in
        // both directions. The class name is printed to show what was built instead.
        EXPECT_EQ(dynamic_cast<TkDBComboBox *>(control) != nullptr, c.combo) << control->metaObject()->className();
    }
}

// Tags are collected from link targets and image names, not from the visible text: "ime" does not
// appear in the result, its target does. A link whose target is not framed by § is left out.
TEST_F(EditXmlContext, PlaceholderTagsOfARichTextDocument)
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("§Naziv§"));
    cursor.insertText(QStringLiteral("Pozdrav "));
    cursor.insertText(QStringLiteral("ime"), link);
    QTextCharFormat plainLink;
    plainLink.setAnchor(true);
    plainLink.setAnchorHref(QStringLiteral("https://example.invalid"));
    cursor.insertText(QStringLiteral(" splet"), plainLink);
    QTextImageFormat image;
    image.setName(QStringLiteral("§Logo§"));
    cursor.insertImage(image);
    QTextTable *table = cursor.insertTable(1, 2);
    // The right cell is filled before the left one, yet §A§ is expected before §B§. The result
    // therefore follows the place in the document and not the order of insertion.
    table->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("b"), [] {
        QTextCharFormat f;
        f.setAnchor(true);
        f.setAnchorHref(QStringLiteral("§B§"));
        return f;
    }());
    table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("a"), [] {
        QTextCharFormat f;
        f.setAnchor(true);
        f.setAnchorHref(QStringLiteral("§A§"));
        return f;
    }());
    EXPECT_EQ(CollectPlaceholderTags(doc), QStringLiteral("§Naziv§§Logo§§A§§B§"));
}

TEST_F(EditXmlContext, ReportMenusListTheEditsOwnReports)
{
    const QString oneReport = kTabs + QStringLiteral("<report><Report ksReportId=\"1\" Caption=\"Partner\" ksViewId=\"1\"/></report>");
    // Set before Shown, because the reports arrive with the load's answer, in the same Info
    // element as the tabs.
    Answer = [&](const QString &, const QString &, int &) { return EditAnswer(QStringLiteral("P"), QString(), oneReport); };
    TClientEditNew &f = Shown();
    dm->WorkRequest = dm->GetNullRequest(*dm->WorkRequestDoc);
    // No report in the data module's cache: the one report is asked at once (no menu), the save before it
    // has nothing to send, and the unknown report prints nothing.
    f.ShowPreviewMenu(QPoint(), -1, -1, true);
    ASSERT_EQ(f.PrintMenuItems.size(), 1);
    EXPECT_EQ(f.PrintMenuItems[0].second, 1);
    EXPECT_FALSE(f.PrintPopup->isVisible());
    // No report for the purpose: "Izpis ni možen.".
    f.Reports()->EmptyDataSet();
    dialogs.AnswerMessageBox(1);
    f.ShowPrintMenu(QPoint(), -1, -1, true);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Izpis ni možen."));
    // The menu never saves: nothing went to the server.
    EXPECT_TRUE(Sent.empty());
}

// The activity has ShowOnEdit="1" but Visible="0", and being invisible wins. With no other
// activity left the button is hidden, though it still exists and can be found by its name.
TEST_F(EditXmlContext, NoVisibleActivityHidesTheActivityButton)
{
    const QString hidden = kTabs + QStringLiteral("<objectactivity><Activity ksObjectActivityId=\"5\" Caption=\"Potrdi\" "
                                                  "Visible=\"0\" ShowOnEdit=\"1\"/></objectactivity>");
    Answer = [&](const QString &, const QString &, int &) { return EditAnswer(QStringLiteral("P"), QString(), hidden); };
    TClientEditNew &f = Shown();
    f.BuildActivityMenu();
    QPushButton *button = f.ToolbarButton(QStringLiteral("ActivityBtn"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isHidden());
}
