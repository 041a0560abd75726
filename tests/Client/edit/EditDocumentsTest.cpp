// Documents of the edited record against the stand-in: one document report asks 715 with its name, an
// attachment is the server's download list alone (120), a generated document is rendered by the runner
// with the server's data, uploaded (151) and placed under "dv/<database>/<folder>.<version>/" with its
// custom properties in their order; checked out with the add-in it stays local; a template report opens
// its ".xml" in the editor; a locked name is numbered; a record without a position sends nothing.
#include "Client/edit/TClientEdit.h"
#include "Client/grid/GridDocuments.h"
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/kServerPrinting.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/office/WordDocument.h"
#include "Platform/rtl/DateFormat.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/Variant.h"
#include "StandIn/AppServer/Statement.h"
#include "tests/Client/edit/EditFormsSession.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <zip.h>

namespace {

// FormOf takes a screen and a view together: the screen supplies the grid and its first record,
// the view decides which edit form OpenEdit opens on that record.
constexpr int kDocPartnersScreen = 11, kDocInvoicesScreen = 13;
constexpr int kDocPartnersView = 1, kDocInvoicesView = 30;
// Report ids as CallDocumentation and the popup's Tag use them. The SQL of the tests spells 1010
// out again, so a change of kContract has to be made there as well.
constexpr int kContract = 1010, kAttachment = 1011, kDescribedInvoice = 38;

// Builds the smallest package the property code can work on: content types, relationships and an
// empty body. It holds no docProps/custom.xml, so the properties a test reads later were added
// after rendering. A failed ASSERT leaves just this helper, not the test that called it.
void MakeContractDocx(const QString &file)
{
    int error = 0;
    // Truncating matters because the cases of one test render to the same path: a package left by
    // the round before would bring its parts along.
    zip_t *z = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_TRUE(z);
    // The three contents are static because zip_source_buffer keeps the pointer and copies
    // nothing; the bytes have to live until zip_close reads them.
    static const QByteArray types = "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                    "content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
    static const QByteArray rels = "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
                                   "2006/relationships\"></Relationships>";
    static const QByteArray body = "<?xml version=\"1.0\"?><document/>";
    for (const auto &[name, content] : {std::pair{"[Content_Types].xml", &types}, std::pair{"_rels/.rels", &rels},
                                        std::pair{"word/document.xml", &body}})
        zip_file_add(z, name, zip_source_buffer(z, content->constData(), zip_uint64_t(content->size()), 0), ZIP_FL_ENC_UTF_8);
    // libzip writes the archive at this point; until then the parts are merely queued and the file
    // is not on disk.
    ASSERT_EQ(zip_close(z), 0);
}

// The custom properties of an Office package as "name=value" in document order, read from its part.
QStringList ContractCustomProperties(const QString &file)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error);
    // Failures come back as a one-entry list instead of an assertion, so the comparison in the
    // test fails with the reason in its message.
    if (!z)
        return {QStringLiteral("no package")};
    const auto close = qScopeGuard([z] { zip_close(z); });
    zip_stat_t st;
    // The uncompressed size is needed before reading, since the buffer is allocated in one piece
    // from it.
    if (zip_stat(z, "docProps/custom.xml", 0, &st) != 0)
        return {QStringLiteral("no custom part")};
    QByteArray xml(int(st.size), '\0');
    zip_file_t *part = zip_fopen(z, "docProps/custom.xml", 0);
    zip_fread(part, xml.data(), st.size);
    zip_fclose(part);
    xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
    const auto free = qScopeGuard([doc] { xmlFreeDoc(doc); });
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    // Matching by local-name() saves registering the namespace of the part; the path takes only
    // property elements directly under the root.
    xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST "/*[local-name()='Properties']/*[local-name()='property']", ctx);
    QStringList out;
    for (int i = 0; found && found->nodesetval && i < found->nodesetval->nodeNr; ++i) {
        xmlNode *n = found->nodesetval->nodeTab[i];
        xmlChar *name = xmlGetProp(n, BAD_CAST "name");
        xmlChar *value = xmlNodeGetContent(n);
        // The value sits in a typed child element, and xmlNodeGetContent gathers the text below
        // the property: name="CheckedOut" around a child holding true gives "CheckedOut=true".
        out << QString::fromUtf8(reinterpret_cast<char *>(name)) + QLatin1Char('=') +
                        QString::fromUtf8(reinterpret_cast<char *>(value));
        // libxml2 hands out both strings as copies owned by the caller; they are released once the
        // QString has taken its own copy.
        xmlFree(name);
        xmlFree(value);
    }
    // The result and the context refer to the document, so they go first; the guard frees the
    // document when the function returns.
    xmlXPathFreeObject(found);
    xmlXPathFreeContext(ctx);
    return out;
}

class EditDocuments : public EditFormsSessionTest
{
protected:
    void SetUp() override
    {
        EditFormsSessionTest::SetUp();
        Open();
        // Takes the place of starting a program for the finished document: the path is kept for
        // the test and 0 is returned.
        dm->ShellOpenStep = [this](const QString &file, const QString &) {
            opened << file;
            return 0;
        };
        dm->OpenRVEditorStep = [this](const QString &file, int, bool, QObject *) { edited << file; };
    }
    void TearDown() override
    {
        // Both hook sets are reached through global functions and outlive the fixture, while the
        // lambda from RenderAs captures this. Resetting them before the base class tears down
        // keeps a later test from calling into a destroyed object.
        ReportRunner() = TReportRunner();
        GridDocumentHooks() = TGridDocumentHooks();
        EditFormsSessionTest::TearDown();
    }
    // Opens the screen, steps to the first record of its master grid and opens the edit form for
    // that record's key. The result can be null, so callers assert it before use.
    TClientEdit *FormOf(int screenId, int viewId, bool Draft = false)
    {
        TGlavni *screen = OpenDemoScreen(screenId);
        TGridFrame *frame = screen->MasterFrame;
        frame->ClientDataSet->First();
        const int id = frame->ClientDataSet->FieldByName(frame->PrimaryIndexFields)->AsInteger();
        // The status is changed before OpenEdit, so that the form's own request already finds the
        // record as a draft.
        if (Draft)
            Sql(QStringLiteral("UPDATE invoice SET status_id = 1 WHERE id = %1").arg(id).toUtf8().constData());
        dm->OpenEdit(frame, frame, viewId, id, false, QString(), QString(), QString(), false, false, -1, false, -1, -1,
                     -1, -1, false, -1, QString());
        return OpenedForm(viewId, id);
    }
    // The runner writes the document the report makes (and its description with a template report).
    void RenderAs(const QString &name, bool withDescription = false)
    {
        produced = env.Path(QStringLiteral("out/") + name);
        // QFile and libzip create files but no folders, so the output folder has to exist before
        // the hook writes.
        QDir().mkpath(env.Path(QStringLiteral("out")));
        ReportRunner().RunReportById = [this, withDescription](const TRunReportRequest &r) {
            // One entry per rendering as report/print mode/data, for example "1010/4/Pogodba=1".
            // DocData is filled in last, so a percent sign with a digit inside it is not taken for
            // a placeholder.
            rendered << QStringLiteral("%1/%2/%3").arg(r.ksReportId).arg(r.PrintMode).arg(r.DocData);
            // A .docx has to be a real package because custom properties are written into it
            // later; for other names a few bytes are enough.
            if (produced.endsWith(QLatin1String(".docx")))
                MakeContractDocx(produced);
            else {
                QFile out(produced);
                out.open(QIODevice::WriteOnly);
                out.write("%PDF-1.4 dokument");
            }
            if (withDescription) {
                // The description lies beside the document under the same base name: "opis.pdf"
                // loses its last four characters and becomes "opis.xml". This holds for extensions
                // of three letters.
                QFile xml(produced.left(produced.size() - 4) + QStringLiteral(".xml"));
                xml.open(QIODevice::WriteOnly);
                xml.write("<rvxml/>");
            }
            return produced;
        };
    }
    int Count(const char *sql)
    {
        std::lock_guard guard(server->Lock());
        TStatement st(server->Db(), sql);
        return st.Step() ? st.Int(0) : -1;
    }
    // The two places differ in their root alone: documents folder when checked out, temporary
    // folder otherwise. The placeholders are expanded by the data module itself, so expected paths
    // follow the test's environment.
    QString Folder(bool checkedOut) const
    {
        return dm->ParsePathConsts(checkedOut ? QStringLiteral("%MYDOCSPATH%dv/%DATABASENAME%/")
                                              : QStringLiteral("%TMPDIRPATH%dv/%DATABASENAME%/"));
    }
    // Finds a menu entry by the report id in its Tag property. The popup has to be filled first,
    // which the click on GenDocBtn does; an unknown id gives null.
    static QAction *Item(const TClientEdit *form, int reportId)
    {
        for (QAction *a : form->PrintPopup->actions())
            if (a->property("Tag").toInt() == reportId)
                return a;
        return nullptr;
    }
    QString produced;
    QStringList rendered, opened, edited;
};

// With a single document report the click asks at once, naming the report, instead of offering a
// menu. Answering No must leave the count of request 119 as it was; a sender that is not the
// button gets the refusal text.
TEST_F(EditDocuments, OneDocumentReportAsksWithItsNameAndASenderOfNoButtonIsRefused)
{
    TClientEdit *form = FormOf(kDocPartnersScreen, kDocPartnersView);
    ASSERT_NE(form, nullptr);
    const int before = ReceivedCount(119);
    // Answers are queued before the click, because the box is raised and answered inside it.
    dialogs.AnswerMessageBox(IDNO);
    form->GenDocBtnClick(form->ToolbarButton(QStringLiteral("GenDocBtn")));
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Ali res želeti izdelati/pripeti dokument \"Pogodba s partnerjem\"?"));
    EXPECT_EQ(ReceivedCount(119), before) << "No sends nothing";
    QObject other;
    dialogs.AnswerMessageBox(IDOK);
    form->GenDocBtnClick(&other);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Action cannot be executed from this option."));
}

// The click fills the popup with both sorts of entries, told apart by the start of their captions:
// "Pripni" attaches, "Izdelaj" makes. Triggering the attachment must cost one request 120 and no
// upload 151.
TEST_F(EditDocuments, AnAttachmentIsTheServersDownloadListAlone)
{
    // A draft: its documents are not locked, so that it makes documents as well as it takes them.
    TClientEdit *form = FormOf(kDocInvoicesScreen, kDocInvoicesView, true);
    ASSERT_NE(form, nullptr);
    form->GenDocBtnClick(form->ToolbarButton(QStringLiteral("GenDocBtn")));
    QAction *attach = Item(form, kAttachment);
    ASSERT_NE(attach, nullptr);
    EXPECT_TRUE(attach->text().startsWith(QStringLiteral("Pripni  "))) << attach->text().toStdString();
    ASSERT_NE(Item(form, 1), nullptr);
    EXPECT_TRUE(Item(form, 1)->text().startsWith(QStringLiteral("Izdelaj "))) << Item(form, 1)->text().toStdString();
    const int attached = ReceivedCount(120), uploads = ReceivedCount(151);
    attach->trigger();
    EXPECT_EQ(ReceivedCount(120), attached + 1);
    EXPECT_EQ(ReceivedCount(151), uploads);
    EXPECT_TRUE(rendered.isEmpty());
    // An attachment lands directly in the checked-out folder, without the "DOK<record>.<version>"
    // folder that generated documents get.
    EXPECT_TRUE(QFileInfo::exists(Folder(true) + QStringLiteral("Podpisan račun.pdf")));
    // The request body belongs to the form and outlives the action, so the report id has to be
    // back at -1 afterwards.
    EXPECT_EQ(form->Request.Body().PrintProcessor().ksReportId(), -1);
}

// One form goes through both settings of the document switch. The temporary copy is rendered,
// uploaded and opened from the temporary folder; the checked-out one is opened from the documents
// folder and adds no upload.
TEST_F(EditDocuments, AGeneratedContractIsUploadedPlacedAndCarriesItsPropertiesInOrder)
{
    struct Case
    {
        const char *Name;
        bool CheckedOut;
        int Uploads;
        const char *CheckedOutText;
    };
    const Case cases[] = {
            {"a temporary copy goes up and lands in the temporary folder", false, 1, "false"},
            {"checked out with the add-in it stays local", true, 0, "true"},
    };
    TClientEdit *form = FormOf(kDocPartnersScreen, kDocPartnersView);
    ASSERT_NE(form, nullptr);
    // The add-in is reported as loaded in both cases, so the difference between them comes from
    // the switch row alone.
    GridDocumentHooks().AddinLoaded = [](const QString &ext) { return ext == QLatin1String(".docx"); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Sql(QStringLiteral("UPDATE dv_document_switch SET checked_out = %1, temporary = %2 WHERE ksReportId = 1010")
                    .arg(c.CheckedOut ? 1 : 0)
                    .arg(c.CheckedOut ? 0 : 1)
                    .toUtf8()
                    .constData());
        RenderAs(QStringLiteral("pogodba.docx"));
        // The lists grow over the whole test; clearing them lets each round expect exactly one
        // rendering and one opened file.
        rendered.clear();
        opened.clear();
        const int uploads = Count("SELECT COUNT(*) FROM dv_document_upload");
        form->CallDocumentation(3, kContract, dm->Language);
        EXPECT_EQ(rendered.join(QLatin1Char(',')), QStringLiteral("1010/4/Pogodba=1")) << "rendered with the server's data";
        EXPECT_EQ(Count("SELECT COUNT(*) FROM dv_document_upload"), uploads + c.Uploads);
        ASSERT_EQ(opened.size(), 1);
        const QString target = opened.first();
        // The runner wrote "pogodba.docx", yet the opened file starts with a capital: the final
        // name is not taken from the runner's file.
        EXPECT_EQ(QFileInfo(target).fileName(), QStringLiteral("Pogodba.docx"));
        // Read after the call, when the highest id is the version just made. Record 5 with version
        // 12 would give the folder "DOK5.12/".
        const int version = Count("SELECT MAX(id) FROM dv_document_version");
        EXPECT_EQ(QFileInfo(target).absolutePath() + QLatin1Char('/'),
                  Folder(c.CheckedOut) + QStringLiteral("DOK%1.%2/").arg(form->EditRecordId()).arg(version));
        const QStringList props = ContractCustomProperties(target);
        QStringList names;
        for (const QString &p : props)
            names << p.section(QLatin1Char('='), 0, 0);
        // Comparing the joined names checks order and completeness at once: a missing, additional
        // or swapped property changes the string.
        EXPECT_EQ(names.join(QLatin1Char(',')), QStringLiteral("ComputerName,DocumentChanged,kdsDocumentVersionId,"
                                                               "DatabaseName,CheckedOut,ConnectionType,"
                                                               "ConnectionAddress,ApplicationName"));
        EXPECT_TRUE(props.contains(QStringLiteral("CheckedOut=") + QLatin1String(c.CheckedOutText)))
                << props.join(QLatin1Char(';')).toStdString();
        EXPECT_TRUE(props.contains(QStringLiteral("kdsDocumentVersionId=%1").arg(version)));
        EXPECT_TRUE(props.contains(QStringLiteral("DatabaseName=") + dm->SQLDatabaseName));
        EXPECT_EQ(form->Request.Body().PrintProcessor().ksReportId(), -1);
    }
}

TEST_F(EditDocuments, ThePartnersContractIsFilledByTheGeneratorFromTheServersFields)
{
    // The demo's contract through the runner and the Word template builder (no runner hook); the Word add-in
    // marked, so that the document is kept checked out here and carries its properties.
    GridDocumentHooks().AddinLoaded = [](const QString &ext) { return ext == QLatin1String(".docx"); };
    TClientEdit *form = FormOf(kDocPartnersScreen, kDocPartnersView);
    ASSERT_NE(form, nullptr);
    const int partner = form->EditRecordId();
    QString name, street, place, tax;
    {
        // The inner block gives the lock back before the form is used again, since the server
        // needs its database to answer the click below.
        std::lock_guard guard(server->Lock());
        TStatement st(server->Db(), QStringLiteral("SELECT name, street, post_code || ' ' || city, tax_number FROM partner "
                                                   "WHERE id = %1").arg(partner).toUtf8().constData());
        ASSERT_TRUE(st.Step());
        name = st.Text(0);
        street = st.Text(1);
        place = st.Text(2);
        tax = st.Text(3);
    }
    const int uploads = Count("SELECT COUNT(*) FROM dv_document_upload");
    dialogs.AnswerMessageBox(IDYES);
    form->GenDocBtnClick(form->ToolbarButton(QStringLiteral("GenDocBtn")));
    ASSERT_EQ(opened.size(), 1) << "one document report: asked, then made and opened";
    const QString target = opened.first();
    const int version = Count("SELECT MAX(id) FROM dv_document_version");
    EXPECT_EQ(target, Folder(true) + QStringLiteral("DOK%1.%2/Pogodba.docx").arg(partner).arg(version));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM dv_document_upload"), uploads) << "checked out to the add-in: not sent again";
    const QString text = WordDocumentText(target);
    const QString today = DateToStr(Date());
    // Label and value are searched for as one string where the contract prints them together, so a
    // value that landed behind another label does not count.
    for (const QString &part : {QStringLiteral("POGODBA O POSLOVNEM SODELOVANJU"), name, street, place,
                                QStringLiteral("Davčna številka: ") + tax, QStringLiteral("dne ") + today,
                                QStringLiteral("Pripravil: ") + dm->UserLongName})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
    const QStringList props = ContractCustomProperties(target);
    EXPECT_EQ(props.size(), 8) << props.join(QLatin1Char(';')).toStdString();
    for (const QString &p : {QStringLiteral("CheckedOut=true"), QStringLiteral("kdsDocumentVersionId=%1").arg(version)})
        EXPECT_TRUE(props.contains(p)) << p.toStdString() << "\n" << props.join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(form->Request.Body().PrintProcessor().ksReportId(), -1);
}

// The runner leaves "opis.pdf" and "opis.xml" side by side. The description is what gets uploaded
// and handed to the editor step, and the shell step is not used for the document.
TEST_F(EditDocuments, ATemplateReportOpensItsDescriptionInTheEditor)
{
    TClientEdit *form = FormOf(kDocInvoicesScreen, kDocInvoicesView);
    ASSERT_NE(form, nullptr);
    RenderAs(QStringLiteral("opis.pdf"), true);
    form->CallDocumentation(3, kDescribedInvoice, dm->Language);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM dv_document_upload WHERE file_name = 'opis.xml'"), 1);
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(edited.size(), 1);
    EXPECT_TRUE(edited.first().endsWith(QStringLiteral(".xml"))) << edited.first().toStdString();
    EXPECT_TRUE(QFileInfo::exists(edited.first()));
}

// Each round blocks file names in the folder the document will go to and expects the next free
// number, counted from 0. The last part checks that a master position of -1 stops the request
// before it is sent.
TEST_F(EditDocuments, ALockedNameIsNumberedAndARecordWithoutAPositionSendsNothing)
{
    TClientEdit *form = FormOf(kDocPartnersScreen, kDocPartnersView);
    ASSERT_NE(form, nullptr);
    Sql("UPDATE dv_document_switch SET checked_out = 0, temporary = 1 WHERE ksReportId = 1010");
    struct Case
    {
        QStringList Locked; // names that cannot be freed (folders of that name)
        const char *Expected;
    };
    const Case cases[] = {
            {{QStringLiteral("Pogodba.docx")}, "Pogodba(0).docx"},
            {{QStringLiteral("Pogodba.docx"), QStringLiteral("Pogodba(0).docx")}, "Pogodba(1).docx"},
    };
    for (const Case &c : cases) {
        RenderAs(QStringLiteral("pogodba.docx"));
        opened.clear();
        // 119 and 151 each make a version: the upload's is the next but one.
        const QString folder = Folder(false) + QStringLiteral("DOK%1.%2/")
                                                       .arg(form->EditRecordId())
                                                       .arg(Count("SELECT COALESCE(MAX(id), 0) FROM dv_document_version") + 2);
        // The folder has to be made before the call, so its version is predicted: with 7 as the
        // highest id it ends in ".9". Folders standing under the wanted file names then keep the
        // document from taking them.
        for (const QString &locked : c.Locked)
            ASSERT_TRUE(QDir().mkpath(folder + locked));
        form->CallDocumentation(3, kContract, dm->Language);
        ASSERT_EQ(opened.size(), 1);
        // The comparison covers the whole path, so it fails on a wrong version prediction as well
        // as on a wrong number.
        EXPECT_EQ(opened.first(), folder + QLatin1String(c.Expected));
    }
    // No position: nothing goes to the server.
    const int before = ReceivedCount(119);
    // The position is kept and put back right after the call, so the form is not left without one
    // when the session is torn down.
    const int position = form->Request.Body().MasterViewPosition();
    form->Request.Body().Set_MasterViewPosition(-1);
    form->CallDocumentation(3, kContract, dm->Language);
    form->Request.Body().Set_MasterViewPosition(position);
    EXPECT_EQ(ReceivedCount(119), before);
}

} // namespace
