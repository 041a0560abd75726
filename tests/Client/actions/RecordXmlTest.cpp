// Senders and what stands behind them, a record as an Objects element, and the web form a view of the
// newer server opens in place of its edit form; over hand-filled metadata, without a server.
#include "Client/edit/TClientEdit.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/session/PFilterInfo.h"
#include "Client/session/kSessionControls.h"
#include "Client/transport/RecordList.h"
#include "Platform/xml/XMLDocument.h"
#include "tests/Client/session/SessionTablesFixture.h"

#include <QLabel>
#include <QWidget>

namespace {

class TFakeScreen : public QWidget, public IksScreenWindow
{
public:
    TClientDataSet *MasterDataSet() const override { return nullptr; }
    QString MasterPrimaryIndexFields() const override { return QString(); }
    PNodeInfo NodeInfo() const override { return PNodeInfo(); }
};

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
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(RecordXml, AnUnknownSenderTypeIsNamedInTheBox)
{
    QLabel label;
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_EQ(dm->GetGlavniFromSender(&label), nullptr);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("GetGlavniFromSender - recognition from type \"QLabel\" not yet supported."));
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_TRUE(dm->GetRequestFromSender(&label).IsNull());
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("GetRequestFromSender - recognition from type \"QLabel\" not yet supported."));
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_TRUE(dm->GetRequestFromSender(nullptr).IsNull());
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("GetRequestFromSender - recognition from type \"nil\" not supported."));
}

TEST_F(RecordXml, TheRequestOfAGridOnAnEditFormIsTheForms)
{
    TClientEdit form;
    form.Request.Body().Set_Master_ksViewId(42);
    TGridFrame frame;
    frame.IsOnEdit = true;
    frame.ParentEdit = &form;
    EXPECT_EQ(dm->GetRequestFromSender(&frame).Body().Master_ksViewId(), 42);
    EXPECT_EQ(dm->GetRequestFromSender(&form).Body().Master_ksViewId(), 42);
}

TEST_F(RecordXml, ARecordOfThreeGoesAloneIntoItsObjectsElement)
{
    FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;Caption:s;PrimaryIndexFields:s;CaptionFields:s"),
              {{Variant(7), Variant(QStringLiteral("Kraji")), Variant(QStringLiteral("KrajId")), Variant(QStringLiteral("Naziv"))}});
    dm->SQLDatabaseName = QStringLiteral("DEMO");
    TClientDataSet towns;
    FillTable(&towns, QStringLiteral("KrajId:i;Naziv:s"),
              {{Variant(1), Variant(QStringLiteral("Ljubljana"))},
               {Variant(2), Variant(QStringLiteral("Kranj"))},
               {Variant(3), Variant(QStringLiteral("Maribor"))}});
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
    one.SetData(Base64DecodeSkipping(root.ChildValue("CompleteData").toLatin1()));
    ASSERT_EQ(one.RecordCount(), 1);
    EXPECT_EQ(one.FieldByName(QStringLiteral("Naziv"))->AsString(), QStringLiteral("Kranj"));
    // The data set keeps its rows and its place.
    EXPECT_EQ(towns.RecordCount(), 3);
    EXPECT_EQ(towns.FieldByName(QStringLiteral("KrajId"))->AsInteger(), 2);
    towns.Close();
    EXPECT_TRUE(dm->GetRecordAsXML(&towns, 7).isEmpty());
}

TEST_F(RecordXml, AViewWithAWebFormOpensItsPageWithTheContext)
{
    FillTable(dm->ksViewCDS.get(),
              QStringLiteral("ksViewId:i;Caption:s;PrimaryIndexFields:s;FormBasedEdit:s;Edit_ksFormId:s"),
              {{Variant(12), Variant(QStringLiteral("Obrazec")), Variant(QStringLiteral("Id\"A")), Variant(QStringLiteral("1")),
                Variant(QStringLiteral("77"))}});
    dm->CallNewSrv = true;
    int formId = -1;
    QString context, caption;
    dm->EditWebFormStep = [&](QObject *, int id, const QString &c, const QString &title) {
        formId = id;
        context = c;
        caption = title;
    };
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
    prefs->SetLogChanges(true);
    prefs->Edit();
    prefs->FieldByName(QStringLiteral("Value"))->SetAsString(QStringLiteral("b"));
    prefs->Post();
    ASSERT_GT(prefs->ChangeCount(), 0);
    // No server: the request fails.
    bool saved = true;
    try {
        saved = dm->SaveUserPreferences(nullptr);
    } catch (const std::exception &) {
        saved = false;
    }
    EXPECT_FALSE(saved);
    EXPECT_GT(prefs->ChangeCount(), 0);
    EXPECT_EQ(prefs->FieldByName(QStringLiteral("Value"))->AsString(), QStringLiteral("b"));
}

} // namespace
