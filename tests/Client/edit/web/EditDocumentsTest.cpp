// The documents form of the demo against the stand-in: rich text, documents, the XML field, the HTML
// field and the PDF viewer with the record's contents, read-only. The HTML field needs the web engine.
#include "Client/controls/kPDFViewer.h"
#include "Client/controls/kRichNav.h"
#include "Client/edit/TClientEdit.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/richtext/DBRichEdit.h"
#include "Platform/richtext/DBRichViewEdit.h"
#include "tests/Client/edit/EditFormsSession.h"

#include <QApplication>
#include <QPointer>
#include <QTextBrowser>

namespace {

using EditDocumentsStandIn = EditFormsSessionTest;

TEST_F(EditDocumentsStandIn, TheDocumentsFormShowsItsContentsReadOnly)
{
    Open();
    dm->OpenEdit(nullptr, nullptr, 4101, 1, false, QString(), QString(), QString(), false, true, -1, false, -1, -1,
                 -1, -1, false, -1, QString());
    TClientEdit *form = OpenedForm(4101, 1);
    ASSERT_NE(form, nullptr);
    auto control = [&](const char *name) { return form->CompListControl(QString::fromLatin1(name)); };
    auto *text = dynamic_cast<TDBRichEdit *>(control("Besedilo"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->toPlainText().startsWith(QStringLiteral("Pogoji poslovanja: plačilo v 30 dneh")));
    EXPECT_NE(dynamic_cast<TkRichNavigator *>(form->Component(form->ComponentIndex(text) + 1)), nullptr);
    auto *document = dynamic_cast<TDBRichViewEdit *>(control("Dokument"));
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->toPlainText().startsWith(QStringLiteral("Pogodba o sodelovanju")));
    auto *xml = dynamic_cast<QTextBrowser *>(control("Vsebina"));
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->toPlainText().contains(QStringLiteral("<script>alert(\"ne izvede se\")</script>")));
    auto *pdf = dynamic_cast<TkPDFViewer *>(control("DokumentPdf"));
    ASSERT_NE(pdf, nullptr);
    // The shown tab's viewer loaded its document version.
    EXPECT_EQ(pdf->IDToBeLoaded, -1);
    EXPECT_EQ(pdf->LastLoadedId, 1);
    // Shown in view mode, every field of the tab takes no input.
    for (const char *name : {"Besedilo", "Povzetek", "Dokument", "DokumentXml", "Vsebina", "Html"})
        EXPECT_FALSE(IsCompEditable(control(name))) << name;
}

} // namespace
