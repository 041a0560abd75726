// The compact rich-text and document fields of the demo's documents form edited in the editor window, and
// the template items a rich-text template may insert.
#include "Client/edit/TClientEdit.h"
#include "Client/edit/TemplateItems.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "tests/Client/edit/EditFormsSession.h"
#include "tests/Client/helpers/WizardFakes.h"

#include <QPushButton>

namespace {

using EditRichTextFields = EditFormsSessionTest;

TEST_F(EditRichTextFields, TheCompactButtonsEditTheFieldInTheEditorWindow)
{
    Open();
    dm->OpenEdit(nullptr, nullptr, 4101, 1, false, QString(), QString(), QString(), false, false, -1, false, -1, -1,
                 -1, -1, false, -1, QString());
    TClientEdit *form = OpenedForm(4101, 1);
    ASSERT_NE(form, nullptr);
    TField *summary = form->ClientDataSet->FieldByName(QStringLiteral("Povzetek"));
    const QByteArray before = summary->AsBytes();
    auto *button = form->findChild<QPushButton *>(QStringLiteral("Uredi_Povzetek"));
    ASSERT_NE(button, nullptr);
    for (int result : {2, 1}) {
        TRegisteredWindow<IInputWizard> window(&TWizardWindows::InputWizard, [&](TFakeWindow<IInputWizard> &w) {
            if (w.ValueInStream)
                *w.ValueInStream = QByteArrayLiteral("{\\rtf1 Nov povzetek}");
            return result;
        });
        button->click();
        ASSERT_EQ(window.Made, 1) << result;
        EXPECT_EQ(window.Seen.Wizard.Title, QStringLiteral("Povzetek")) << result;
        EXPECT_EQ(window.Seen.Sfk, 2048) << result;
        EXPECT_EQ(window.Seen.MemoLines, 2) << result;
        EXPECT_EQ(window.Seen.DisplayWidth, 56) << result;
        // A template field is offered the fixed items; the record names no view, so nothing of one.
        const QStringList &items = window.Seen.RichNavInsertFields;
        EXPECT_TRUE(items.contains(QStringLiteral("Sistemski datum Danes=§CDAY§"))) << result;
        EXPECT_TRUE(items.contains(QStringLiteral("Tiskanje: Prelom strani=§PageBreak§"))) << result;
        EXPECT_TRUE(items.contains(QStringLiteral("Sistemska nastavitev Uporabnik (telefon)=§CUSRPHONE§"))) << result;
        EXPECT_TRUE(items.filter(QStringLiteral("=§filter:")).isEmpty()) << result;
        // A cancel leaves the field and the record as they were.
        if (result == 2) {
            EXPECT_EQ(summary->AsBytes(), before);
            EXPECT_EQ(form->ClientDataSet->State(), dsBrowse);
        } else {
            EXPECT_EQ(summary->AsBytes(), QByteArrayLiteral("{\\rtf1 Nov povzetek}"));
        }
    }
    // The XML document comes back as the editor's text.
    auto *xmlButton = form->findChild<QPushButton *>(QStringLiteral("Uredi_DokumentXml"));
    ASSERT_NE(xmlButton, nullptr);
    TRegisteredWindow<IRVEditor> editor(&TWizardWindows::RVEditor, [](TFakeWindow<IRVEditor> &e) {
        e.RawText = QStringLiteral("<?xml version=\"1.0\"?><rvxml/>");
        return 1;
    });
    xmlButton->click();
    ASSERT_EQ(editor.Made, 1);
    EXPECT_FALSE(editor.Seen.IsReadOnly);
    EXPECT_EQ(form->ClientDataSet->FieldByName(QStringLiteral("DokumentXml"))->AsString(),
              QStringLiteral("<?xml version=\"1.0\"?><rvxml/>"));
}

TEST_F(EditRichTextFields, ReadOnlyFieldsOpenNoEditorOrWriteNothing)
{
    Open();
    dm->OpenEdit(nullptr, nullptr, 4101, 1, false, QString(), QString(), QString(), false, true, -1, false, -1, -1,
                 -1, -1, false, -1, QString());
    TClientEdit *form = OpenedForm(4101, 1);
    ASSERT_NE(form, nullptr);
    TRegisteredWindow<IInputWizard> window(&TWizardWindows::InputWizard, [](TFakeWindow<IInputWizard> &) { return 1; });
    form->RichEditBtnClick(form->findChild<QPushButton *>(QStringLiteral("Uredi_Povzetek")));
    EXPECT_EQ(window.Made, 0);
    const QString xml = form->ClientDataSet->FieldByName(QStringLiteral("DokumentXml"))->AsString();
    TRegisteredWindow<IRVEditor> editor(&TWizardWindows::RVEditor, [](TFakeWindow<IRVEditor> &e) {
        e.RawText = QStringLiteral("changed");
        return 1;
    });
    form->RichViewEditBtnClick(form->findChild<QPushButton *>(QStringLiteral("Uredi_DokumentXml")));
    ASSERT_EQ(editor.Made, 1);
    EXPECT_TRUE(editor.Seen.IsReadOnly);
    EXPECT_EQ(form->ClientDataSet->FieldByName(QStringLiteral("DokumentXml"))->AsString(), xml);
}

TEST_F(EditRichTextFields, AReportDefinitionOffersItsViewsFieldsFiltersAndTables)
{
    Open();
    struct TCase
    {
        const char *Name;
        bool Report;
        int View;
    };
    for (const TCase &c : {TCase{"a report", true, 30}, TCase{"another record", false, 30}, TCase{"no view", true, -1}}) {
        TClientEdit form;
        auto *record = new TClientDataSet();
        form.ClientDataSet.reset(record);
        record->FieldDefs()->Add(QStringLiteral("ksViewId"), ftInteger, 0);
        if (c.Report)
            record->FieldDefs()->Add(QStringLiteral("ksReportId"), ftInteger, 0);
        record->CreateDataSet();
        record->Append();
        record->FieldByName(QStringLiteral("ksViewId"))->SetAsInteger(c.View);
        record->Post();
        const QStringList items = TemplateItemList(form);
        const QStringList fields = items.filter(QStringLiteral("=§field:")), filters = items.filter(QStringLiteral("=§filter:"));
        const QStringList tables = items.filter(QStringLiteral("=§table:"));
        if (c.View == -1) {
            EXPECT_TRUE(filters.isEmpty() && fields.isEmpty() && tables.isEmpty()) << c.Name;
            continue;
        }
        // The invoices' fields as filters; data fields only for a report; the lines' view as a table.
        EXPECT_TRUE(filters.contains(QStringLiteral("Filter: Partner=§filter:PartnerId§"))) << c.Name;
        EXPECT_EQ(fields.isEmpty(), !c.Report) << c.Name;
        ASSERT_FALSE(tables.isEmpty()) << c.Name;
        EXPECT_TRUE(tables.first().startsWith(QStringLiteral("Tabela: "))) << c.Name;
        EXPECT_TRUE(tables.first().contains(QStringLiteral(" (osnovni pogled)=§table:"))) << c.Name;
    }
}

} // namespace
