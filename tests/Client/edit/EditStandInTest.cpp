// Record edit forms opened from the demo screens against the stand-in: the record comes by request 4
// with its lookup companions, the fields are laid out on the view's tabs with their kinds' controls; in
// view mode every field is read-only.
#include "Client/actions/TActionWizards.h"
#include "Client/controls/kDBComboBox.h"
#include "Client/controls/kDBEdit.h"
#include "Client/controls/kReferenceE.h"
#include "Client/controls/kSQLLookup.h"
#include "Client/controls/kDateTimeDE.h"
#include "Client/controls/kMaskEdit.h"
#include "Client/edit/TEditControls.h"
#include "Client/edit/TClientEdit.h"
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/dbctrls/DBCheckBox.h"
#include "Platform/dbctrls/DBMaskEdit.h"
#include "Platform/dbctrls/DBNavigator.h"
#include "Platform/dbctrls/DBRadioGroup.h"
#include "Client/helpers/kStringCipher.h"
#include "Platform/rtl/Base64.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/Statement.h"
#include "tests/Client/edit/ShownButtons.h"
#include "tests/Client/session/CacheTestUtil.h"
#include "tests/Client/shell/MainWindowSession.h"
#include "tests/Client/edit/EditFormsSession.h"

#include <QAction>
#include <QDialog>
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QMovie>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

namespace {

class EditStandIn : public EditFormsSessionTest
{
protected:
    // A hidden tab still counts in count(), so it is left out here by its visibility and the
    // result lists what a user sees, in tab order.
    static QStringList TabTexts(const QTabWidget *pages)
    {
        QStringList out;
        for (int i = 0; i < pages->count(); ++i)
            if (pages->isTabVisible(i))
                out << pages->tabText(i);
        return out;
    }
};

TEST_F(EditStandIn, OpeningAnInvoicesPartnerShowsThePartnersFieldsInATab)
{
    TGlavni *screen = OpenDemoScreen(13);
    TGridFrame *frame = screen->MasterFrame;
    ASSERT_TRUE(frame->ClientDataSet->Active());
    ASSERT_TRUE(frame->ClientDataSet->Locate(QStringLiteral("PartnerId"), Variant(1), {}));
    // The menu is filled after Locate, because its actions open the records that belong to the
    // grid's current row; here that has to be partner 1.
    frame->FillOpenEditMenu();
    QAction *partner = nullptr;
    for (QAction *a : frame->findChild<QMenu *>(QStringLiteral("OpenEditPup"))->actions())
        if (a->text() == QStringLiteral("Partner"))
            partner = a;
    ASSERT_NE(partner, nullptr);
    // The count is taken just before the click, so the check covers the opening of the form and
    // not the requests of the screen itself.
    const int before = ReceivedCount(4);
    partner->trigger();
    EXPECT_EQ(ReceivedCount(4), before + 1);

    // OpenedForm takes the view id and the record id, and gives null when no such form is open.
    TClientEdit *form = OpenedForm(1, 1);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->isHidden());
    // Docked in the main window, the first tab carries the form's caption.
    EXPECT_EQ(form->parentWidget(), main->PanelDesnaStran);
    EXPECT_EQ(TabTexts(form->ePageControl), QStringList{QStringLiteral("Partner Kovinarstvo Kranj d.o.o.")});
    QStringList names, texts;
    // CompList keeps the fields in the form's order, so the joined names check both which fields
    // are there and their sequence. In this view every field is a plain line edit.
    for (const auto &[name, control] : form->CompList) {
        auto *edit = qobject_cast<QLineEdit *>(control);
        ASSERT_NE(edit, nullptr) << name.toStdString();
        EXPECT_FALSE(edit->isHidden()) << name.toStdString();
        names << name;
        texts << edit->text();
    }
    EXPECT_EQ(names.join(QLatin1Char(',')), QStringLiteral("Sifra,Naziv,DavcnaStevilka,Ulica,Posta,Kraj,IBAN"));
    EXPECT_EQ(texts.mid(0, 2), (QStringList{QStringLiteral("P001"), QStringLiteral("Kovinarstvo Kranj d.o.o.")}));
    // Index 5 is Kraj, following the order of names checked above.
    EXPECT_EQ(texts.at(5), QStringLiteral("Kranj"));
    // The address column stands beside the basic data, the payment below both.
    const QWidget *naziv = form->CompListControl(QStringLiteral("Naziv"));
    const QWidget *ulica = form->CompListControl(QStringLiteral("Ulica"));
    const QWidget *iban = form->CompListControl(QStringLiteral("IBAN"));
    // The form's arrangement is checked by relation, not by exact pixels, since widths depend on
    // the fonts of the platform.
    EXPECT_GT(ulica->x(), naziv->x() + naziv->width());
    EXPECT_GT(iban->y(), form->CompListControl(QStringLiteral("Kraj"))->y());
    EXPECT_GT(iban->y(), form->CompListControl(QStringLiteral("DavcnaStevilka"))->y());
}

TEST_F(EditStandIn, AnInvoiceFormShowsItsTabsAndItsPartnersCompanionFields)
{
    Open();
    const int invoice = 1;
    // View 30 is the invoice. The second of the two false values after the three strings decides
    // between editing and view mode: true there opens the form read-only.
    dm->OpenEdit(nullptr, nullptr, 30, invoice, false, QString(), QString(), QString(), false, false, -1, false, -1, -1,
                 -1, -1, false, -1, QString());
    TClientEdit *form = OpenedForm(30, invoice);
    ASSERT_NE(form, nullptr);
    // Docked, the first tab carries the form's caption.
    EXPECT_EQ(TabTexts(form->ePageControl), (QStringList{form->windowTitle(), QStringLiteral("Postavke")}));
    const TClientDataSet *record = form->ClientDataSet.get();
    ASSERT_TRUE(record->Active());
    // A lookup field brings companions in the record: "__C" repeats the key, "__A" is the code and
    // "__T0" the text. With them the form can show the partner without asking for it.
    ASSERT_NE(record->FindField(QStringLiteral("PartnerId__A")), nullptr);
    EXPECT_EQ(record->FieldByName(QStringLiteral("PartnerId__C"))->AsString(), QStringLiteral("1"));
    const QString partner = record->FieldByName(QStringLiteral("PartnerId"))->AsString();
    // The code is the key padded to three digits, so partner 1 gives P001 and partner 12 gives
    // P012.
    EXPECT_EQ(record->FieldByName(QStringLiteral("PartnerId__A"))->AsString(),
              QStringLiteral("P%1").arg(partner.toInt(), 3, 10, QLatin1Char('0')));
    EXPECT_FALSE(record->FieldByName(QStringLiteral("PartnerId__T0"))->AsString().isEmpty());
    // Headings and texts around the fields.
    QStringList labels;
    // Headings and unit texts are not in CompList, so they are looked for among all components of
    // the form. Hidden labels are left out, because only what is shown counts here.
    for (int i = 0; i < form->ComponentCount(); ++i)
        if (auto *l = qobject_cast<QLabel *>(form->Component(i)); l && !l->isHidden())
            labels << l->text().trimmed();
    EXPECT_TRUE(labels.contains(QStringLiteral("Račun")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Datumi")));
    EXPECT_TRUE(labels.contains(QStringLiteral("EUR")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Model SI00")));
}

TEST_F(EditStandIn, TheKindsFormShowsEachKindsControlWithTheServersValues)
{
    // Its screen lists the one record.
    TGlavni *screen = OpenDemoScreen(3101);
    ASSERT_TRUE(screen->MasterFrame->ClientDataSet->Active());
    EXPECT_EQ(screen->MasterFrame->ClientDataSet->RecordCount(), 1);
    // Opened with the view-mode argument set to true, which the last check of this test depends
    // on.
    dm->OpenEdit(nullptr, nullptr, 3101, 1, false, QString(), QString(), QString(), false, true, -1, false, -1, -1,
                 -1, -1, false, -1, QString());
    TClientEdit *form = OpenedForm(3101, 1);
    ASSERT_NE(form, nullptr);
    // The text the server enciphered under the shared key shows deciphered.
    auto *ciphered = dynamic_cast<TkMaskEdit *>(form->CompListControl(QStringLiteral("Skrivnost")));
    ASSERT_NE(ciphered, nullptr);
    EXPECT_EQ(ciphered->Text(), QStringLiteral("Zaupno sporočilo"));
    // A picture field's control is a panel with the image inside it. The lambda returns null both
    // when the field has no panel and when the panel has no image, so the ASSERT on its result
    // covers both.
    auto picture = [&](const char *field) {
        auto *panel = dynamic_cast<TEditPanel *>(form->CompListControl(QString::fromLatin1(field)));
        return panel ? panel->findChild<TEditImage *>() : nullptr;
    };
    ASSERT_NE(picture("Slika"), nullptr);
    EXPECT_TRUE(picture("Slika")->HasPicture());
    ASSERT_NE(picture("Animacija"), nullptr);
    ASSERT_NE(picture("Animacija")->Movie(), nullptr);
    // More than one frame shows that the picture was loaded as an animation and not as a still
    // image.
    EXPECT_GT(picture("Animacija")->Movie()->frameCount(), 1);
    EXPECT_NE(dynamic_cast<TkDateTimeDE *>(form->CompListControl(QStringLiteral("Termin"))), nullptr);
    auto *blob = dynamic_cast<TEditPanel *>(form->CompListControl(QStringLiteral("Datoteka")));
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->findChild<TkDBEdit *>(QStringLiteral("PopupComponent"))->text(), QStringLiteral("pogodba-2024.pdf"));
    // Opened in view mode, every field is read-only.
    for (const auto &[name, control] : form->CompList)
        EXPECT_FALSE(IsCompEditable(qobject_cast<QWidget *>(control))) << name.toStdString();
}

TEST_F(EditStandIn, TheInvoicesLinesShowUnderTheirTabAndItsPartnerFromTheCompanions)
{
    Open();
    // Counted before the form is opened, so any lookup request made while the form loads would
    // show in the later comparison.
    const int lookups = ReceivedCount(23);
    // In view mode: the partner shows in its lookup.
    dm->OpenEdit(nullptr, nullptr, 30, 1, false, QString(), QString(), QString(), false, true, -1, false, -1, -1,
                 -1, -1, false, -1, QString());
    TClientEdit *form = OpenedForm(30, 1);
    ASSERT_NE(form, nullptr);
    QWidget *partnerControl = form->CompListControl(QStringLiteral("PartnerId"));
    ASSERT_NE(partnerControl, nullptr);
    auto *partner = dynamic_cast<TkSQLLookup *>(partnerControl);
    ASSERT_NE(partner, nullptr) << partnerControl->metaObject()->className();
    EXPECT_EQ(partner->GetDisplayText(), QStringLiteral("P001 - Kovinarstvo Kranj d.o.o."));
    // Every lookup of the form came with its companions: nothing was asked.
    EXPECT_EQ(ReceivedCount(23), lookups);
    // TabInfo finds a tab by its id given as text. The tab is made current before DetailFrame is
    // read, because the frame belongs to the tab being shown.
    const TTabInfo *lines = form->TabInfo(QStringLiteral("5"));
    ASSERT_NE(lines, nullptr);
    form->ePageControl->setCurrentWidget(lines->TabSheet);
    ASSERT_NE(form->DetailFrame, nullptr);
    EXPECT_FALSE(form->DetailFrame->isHidden());
    // The nested table's name is made of the detail view and the tab, here view 4 on tab 5. The
    // grid has to show as many rows as this table holds, so a grid that loaded something else
    // would be noticed.
    const auto *nested = dynamic_cast<TDataSetField *>(form->ClientDataSet->FindField(QStringLiteral("Detail_4_5")));
    ASSERT_NE(nested, nullptr);
    EXPECT_GT(nested->NestedDataSet()->RecordCount(), 0);
    EXPECT_EQ(form->DetailFrame->ClientDataSet->RecordCount(), nested->NestedDataSet()->RecordCount());
    EXPECT_NE(form->DetailFrame->ClientDataSet->FindField(QStringLiteral("NazivArtikla")), nullptr);
    // The grid shows the rows with their values, no failed load.
    EXPECT_TRUE(form->DetailFrame->ErrorLabel->isHidden());
    ASSERT_TRUE(form->DetailFrame->ClientDataSet->Active());
    form->DetailFrame->ClientDataSet->First();
    EXPECT_EQ(form->DetailFrame->ClientDataSet->FieldByName(QStringLiteral("NazivArtikla"))->AsString(),
              nested->NestedDataSet()->FieldByName(QStringLiteral("NazivArtikla"))->AsString());
    EXPECT_FALSE(form->DetailFrame->ClientDataSet->FieldByName(QStringLiteral("NazivArtikla"))->AsString().isEmpty());
    // The hidden error label alone could also mean that no load took place; the outcome says that
    // one did and succeeded.
    EXPECT_EQ(form->DetailFrame->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded);
}

// The invoice's status shows its own 32-pixel picture, unstretched, beside the status text.
TEST_F(EditStandIn, TheInvoicesStatusShowsItsOwnPicture)
{
    Open();
    dm->OpenEdit(nullptr, nullptr, 30, 1, false, QString(), QString(), QString(), false, false, -1, false, -1, -1,
                 -1, -1, false, -1, QString());
    TClientEdit *form = OpenedForm(30, 1);
    ASSERT_NE(form, nullptr);
    // -1 stands for a record without a status, in which case the picture and label below would
    // have nothing to show.
    ASSERT_NE(form->ObjectStatusId(), -1);
    EXPECT_FALSE(form->StatusImage->isHidden());
    EXPECT_FALSE(form->StatusLabel->text().isEmpty());
    const QPixmap picture = form->StatusImage->pixmap();
    // The size of the pixmap and the scaling flag are both needed: a label can hold a 32 x 32
    // picture and still draw it stretched.
    EXPECT_EQ(picture.size(), QSize(32, 32));
    EXPECT_FALSE(form->StatusImage->hasScaledContents());
}

TEST_F(EditStandIn, TheSettingsFormShowsEveryListKindWithItsValue)
{
    Open();
    // The warehouse kind's local list file: its rows stand in for the kind's own pick list.
    dm->OfflineTablesPath = env.Path(QStringLiteral("offline")) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(dm->OfflineTablesPath));
    {
        TClientDataSet list;
        list.SetData(TestPacket(QStringLiteral("Id:s;Sifra:s;Naziv:s"),
                                {{Variant(QStringLiteral("GL")), Variant(QStringLiteral("GL")), Variant(QStringLiteral("Glavno"))},
                                 {Variant(QStringLiteral("PR")), Variant(QStringLiteral("PR")), Variant(QStringLiteral("Prodajalna"))},
                                 {Variant(QStringLiteral("ZU")), Variant(QStringLiteral("ZU")), Variant(QStringLiteral("Zunanje"))}}));
        // The file name carries the kind's number, 3304, which ties the list to the fields of that
        // kind.
        list.SaveToFile(dm->OfflineTablesPath + QStringLiteral("_Sfk_3304.is"));
    }
    // Counted after the log-in and before the form, so the comparison near the end covers the
    // opening of the form with all its lookups.
    const int lookups = ReceivedCount(23);
    dm->OpenEdit(nullptr, nullptr, 3301, 1, false, QString(), QString(), QString(), false, false, -1, false, -1, -1,
                 -1, -1, false, -1, QString());
    TClientEdit *form = OpenedForm(3301, 1);
    ASSERT_NE(form, nullptr);
    auto control = [&](const char *name) { return form->CompListControl(QString::fromLatin1(name)); };
    auto *language = dynamic_cast<TkDBComboBox *>(control("Jezik"));
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->currentText(), QStringLiteral("Slovenščina"));
    // The marker between the § signs is expected as it is stored; in this list it is not replaced
    // by a name.
    EXPECT_EQ(dynamic_cast<TkDBComboBox *>(control("Raven"))->currentText(), QStringLiteral("Razširjena §NAZIV_ORGANIZACIJE§"));
    EXPECT_EQ(dynamic_cast<TkDBComboBox *>(control("EnotaMere"))->currentText(), QStringLiteral("kg"));
    // The screen's font families, the stored one chosen when the system has it.
    auto *font = dynamic_cast<TkDBComboBox *>(control("Pisava"));
    ASSERT_NE(font, nullptr);
    QStringList families;
    // The families are cut to 32 characters to match the values in the list; a longer name would
    // otherwise differ from its entry.
    for (const QString &family : QFontDatabase::families())
        families << family.left(32);
    EXPECT_EQ(font->Values, families);
    // The result depends on the machine: where the stored font is not installed, the box has no
    // matching entry and shows nothing.
    EXPECT_EQ(font->currentText(), families.contains(QStringLiteral("DejaVu Sans")) ? QStringLiteral("DejaVu Sans") : QString());
    EXPECT_EQ(dynamic_cast<TDBRadioGroup *>(control("Nacin"))->ItemIndex(), 1);
    EXPECT_EQ(dynamic_cast<TDBRadioGroup *>(control("Velikost"))->ItemIndex(), 2);
    EXPECT_EQ(dynamic_cast<TDBCheckBox *>(control("Aktiven"))->checkState(), Qt::Checked);
    EXPECT_EQ(dynamic_cast<TDBCheckBox *>(control("Zaklenjeno"))->checkState(), Qt::Checked);
    // Kind 2004 without pick values stores "0"/"1"; its caption reads after the box.
    auto *mail = dynamic_cast<TDBCheckBox *>(control("Obvescanje"));
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->ValueChecked(), QStringLiteral("1"));
    EXPECT_EQ(mail->checkState(), Qt::Checked);
    QLabel *mailCaption = nullptr;
    // The caption is a separate label beside the box, so it is searched among the direct children
    // of the common parent; labels deeper down cannot match.
    for (QLabel *l : mail->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (l->text().contains(QStringLiteral("Obveščanje po e-pošti")))
            mailCaption = l;
    ASSERT_NE(mailCaption, nullptr);
    // The caption must start at or after the right edge of the box, which is what makes it read
    // after it.
    EXPECT_GE(mailCaption->x(), mail->x() + mail->width());
    EXPECT_EQ(dynamic_cast<TDBCheckBox *>(control("Logicno"))->checkState(), Qt::Checked);
    auto *reference = dynamic_cast<TkReferenceEdit *>(control("Sklic"));
    ASSERT_NE(reference, nullptr);
    // A kind without a length limit keeps the whole number.
    EXPECT_EQ(reference->Value(), QStringLiteral("SI1212345-2024"));
    auto *item = dynamic_cast<TkSQLDBComboBox *>(control("ArtikelId"));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->currentText().isEmpty());
    auto *country = dynamic_cast<TkSQLLookup *>(control("Drzava"));
    ASSERT_NE(country, nullptr);
    // The two lookups differ in the button they leave out: the country has no edit button, the
    // payer no drop-down button.
    EXPECT_FALSE(country->EditButtonVisible());
    EXPECT_EQ(country->TextValue, QStringLiteral("Slovenija"));
    auto *payer = dynamic_cast<TkSQLLookup *>(control("Placnik"));
    ASSERT_NE(payer, nullptr);
    EXPECT_FALSE(payer->DropDownButtonVisible());
    // The partner from the record's companions: no lookup asked the server.
    auto *partner = dynamic_cast<TkSQLLookup *>(control("PartnerId"));
    ASSERT_NE(partner, nullptr);
    EXPECT_EQ(partner->GetDisplayText(), QStringLiteral("P001 - Kovinarstvo Kranj d.o.o."));
    EXPECT_EQ(ReceivedCount(23), lookups);
    // The local list file wins over the kind's pick list.
    auto *store = dynamic_cast<TkDBComboBox *>(control("Skladisce"));
    ASSERT_NE(store, nullptr);
    // A TkSQLDBComboBox would also pass the cast above, so this second cast has to fail to show
    // that the field got the plain box of the local list.
    EXPECT_EQ(dynamic_cast<TkSQLDBComboBox *>(store), nullptr);
    // The list starts with an empty entry for no choice. The row ZU is in the local file but not
    // in the kind's own list, so its presence shows where the rows came from.
    EXPECT_EQ(store->Items(), (QStringList{QString(), QStringLiteral("GL - Glavno"), QStringLiteral("PR - Prodajalna"),
                                          QStringLiteral("ZU - Zunanje")}));
    EXPECT_EQ(store->currentText(), QStringLiteral("PR - Prodajalna"));
    // The header tab above, the tab on demand without a tab of its own.
    EXPECT_EQ(TabTexts(form->HeaderPageControl), QStringList{form->windowTitle()});
    EXPECT_EQ(TabTexts(form->ePageControl), (QStringList{QStringLiteral("Izbire"), QStringLiteral("Povezave")}));
}

// A form of 50 partner lookups: each comes with its companions "__A", "__T0" and "__C" in the record, so
// none asks the server for its text.
TEST_F(EditStandIn, FiftyLookupsWithTheirCompanionsAskNothing)
{
    QStringList specs, columns;
    // Builds one spec row and one query column for each i. For i = 0 that is spec 339100, field
    // P0, order 2; for i = 49 it is 339149, P49, order 51. Order 1 belongs to the key field Id.
    for (int i = 0; i < 50; ++i) {
        specs << QStringLiteral("(339%1, 3390, 'P%2', 'P%2', %3, %3, '1', 'Partner %2', 'Partner %2', 'Partner %2', 1001, "
                                "3390, 10, '10', '1', '0')")
                         .arg(i + 100)
                         .arg(i)
                         .arg(i + 2);
        // Each column is the partner's own id under another name, so in record 1 all fifty lookups
        // point to partner 1 and share the expected text.
        columns << QStringLiteral("id AS P%1").arg(i);
    }
    // Adds a complete view: the view itself, one tab, the key field with the fifty lookups, and
    // the query behind them. Both lists go in through one arg call, which replaces %1 and %2 in a
    // single pass, so a percent sign within the inserted text would not be taken for a marker.
    const QString sql =
            QStringLiteral("INSERT INTO ksView (ksViewId, ksProgramModuleId, Code, Caption, MasterTable, TableType, DisplayType, "
                           "PrimaryIndexFields, CaptionFields, CodeField, IsFixedSQL, EditButtons) VALUES "
                           "(3390, 15, 'PETDESET', 'Petdeset partnerjev', 'partner', '1', '0', 'Id', 'Id', 'Id', '0', 'IEDC');"
                           "INSERT INTO ksEditTab (ksEditTabId, ksViewId, Code, Caption, FOrder, GridStyle, Visible, TabOnDemand, "
                           "GridVisible) VALUES (3390, 3390, 'PARTNERJI', 'Partnerji', 1, '0', '1', '0', '0');"
                           "INSERT INTO ksViewSpec (ksViewSpecId, ksViewId, FieldName, SQLFieldName, FOrder, EditOrder, "
                           "RequiredForLoad, Caption, DisplayLabel, EditDisplayLabel, ksSfkId, ksEditTabId, DisplayWidth, "
                           "EditDisplayWidth, EditVisible, IsKey) VALUES "
                           "(339001, 3390, 'Id', 'Id', 1, 1, '1', 'Id', 'Id', 'Id', 2, 3390, 6, '6', '0', '1'), %1;"
                           "INSERT INTO dv_view_query (ksViewId, sql) VALUES (3390, 'SELECT id AS Id, %2 FROM partner');")
                    .arg(specs.join(QStringLiteral(", ")), columns.join(QStringLiteral(", ")));
    // The rows are written before the session opens, so the view is already there when the client
    // logs in and reads its metadata.
    Sql(sql.toUtf8().constData());
    Open();
    const int lookups = ReceivedCount(23);
    dm->OpenEdit(nullptr, nullptr, 3390, 1, false, QString(), QString(), QString(), false, false, -1, false, -1, -1,
                 -1, -1, false, -1, QString());
    TClientEdit *form = OpenedForm(3390, 1);
    ASSERT_NE(form, nullptr);
    for (int i = 0; i < 50; ++i) {
        const QString name = QStringLiteral("P%1").arg(i);
        SCOPED_TRACE(name.toStdString());
        // Checked for each field on its own, so a companion left out for one of the fifty is
        // reported under that field's name.
        EXPECT_EQ(form->ClientDataSet->FieldByName(name + QStringLiteral("__C"))->AsString(), QStringLiteral("1"));
        auto *lookup = dynamic_cast<TkSQLLookup *>(form->CompListControl(name));
        ASSERT_NE(lookup, nullptr);
        EXPECT_EQ(lookup->GetDisplayText(), QStringLiteral("P001 - Kovinarstvo Kranj d.o.o."));
    }
    EXPECT_EQ(ReceivedCount(23), lookups);
}

// Without a local list file the warehouse shows its kind's pick list.
TEST_F(EditStandIn, WithoutItsLocalFileAKindShowsItsOwnPickList)
{
    Open();
    // The directory is not created here, so no list file can be found in it and the form has to
    // fall back on the kind's own list.
    dm->OfflineTablesPath = env.Path(QStringLiteral("no-offline")) + QLatin1Char('/');
    dm->OpenEdit(nullptr, nullptr, 3301, 1, false, QString(), QString(), QString(), false, false, -1, false, -1, -1,
                 -1, -1, false, -1, QString());
    TClientEdit *form = OpenedForm(3301, 1);
    ASSERT_NE(form, nullptr);
    auto *store = dynamic_cast<TkDBComboBox *>(form->CompListControl(QStringLiteral("Skladisce")));
    ASSERT_NE(store, nullptr);
    // The stored values are GL and PR without ZU, and the text is the bare name, "Prodajalna". The
    // local file would give three rows and "PR - Prodajalna", so the two sources cannot be mixed
    // up.
    EXPECT_EQ(store->Values, (QStringList{QStringLiteral("GL"), QStringLiteral("PR")}));
    EXPECT_EQ(store->currentText(), QStringLiteral("Prodajalna"));
}

// The kind-21 field's "Uredi" opens the tab on demand it names, with the tab's fields and the record's values.
TEST_F(EditStandIn, TheSettingsTabOnDemandOpensByItsFieldsButton)
{
    Open();
    RegisterActionWizards();
    // The registered windows are shared by the whole process. The guard clears them on every way
    // out of the test, also after a failed ASSERT or the skip below.
    const auto unregister = qScopeGuard([] { WizardWindows() = TWizardWindows(); });
    dm->OpenEdit(nullptr, nullptr, 3301, 1, false, QString(), QString(), QString(), false, false, -1, false, -1, -1,
                 -1, -1, false, -1, QString());
    TClientEdit *form = OpenedForm(3301, 1);
    ASSERT_NE(form, nullptr);
    QWidget *summary = form->CompListControl(QStringLiteral("Dodatno"));
    ASSERT_NE(summary, nullptr);
    // The button is not a field and has no name to look it up by; it is the component that
    // directly follows its field in the form's list.
    auto *button = qobject_cast<QPushButton *>(form->Component(form->ComponentIndex(summary) + 1));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isHidden());
    QWidget *top = form->window();
    top->show();
    top->activateWindow();
    // A widget can get the keyboard focus only in an active window, so the top window is shown and
    // activated first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    summary->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    // Some platforms give no focus to a test's window. The step depends on it, so the test is
    // skipped there instead of failing.
    if (!summary->hasFocus())
        GTEST_SKIP() << "the platform gives no focus";
    const TTabInfo *tab = form->TabInfo(QStringLiteral("3304"));
    ASSERT_NE(tab, nullptr);
    QWidget *sheet = tab->ScrollBox->parentWidget();
    QString shown;
    bool opened = false;
    // The answer must be registered before the click, because the click does not return until the
    // modal window is closed. The code in it runs while that window is open.
    dialogs.AnswerModalForm([&](QDialog *window) {
        opened = true;
        EXPECT_EQ(window->windowTitle(), form->windowTitle() + QStringLiteral(" --> Podrobnosti"));
        QWidget *note = form->CompListControl(QStringLiteral("Opomba"));
        ASSERT_NE(note, nullptr);
        // The note has to be inside the modal window and visible in it: the tab's own controls are
        // shown there, not copies of them.
        EXPECT_TRUE(window->isAncestorOf(note));
        EXPECT_TRUE(note->isVisibleTo(window));
        // The note may be a plain or a rich text control, depending on its kind, so both are
        // tried.
        if (auto *memo = qobject_cast<QPlainTextEdit *>(note))
            shown = memo->toPlainText();
        else if (auto *edit = qobject_cast<QTextEdit *>(note))
            shown = edit->toPlainText();
        // This button ends the modal window, which lets the click that opened it return.
        window->findChild<QPushButton *>(QStringLiteral("NextBtn"))->click();
    });
    button->click();
    // Without this check, a button that opened nothing would leave the expectations inside the
    // callback unrun and unnoticed.
    EXPECT_TRUE(opened);
    EXPECT_EQ(shown, QStringLiteral("Opomba na zavihku, ki se odpre z gumbom \"Uredi\"."));
    // The tab's scroll box is back on its own page.
    EXPECT_EQ(tab->ScrollBox->parentWidget(), sheet);
}

TEST_F(EditStandIn, ARecordThatDoesNotExistOpensNoForm)
{
    Open();
    // Queued before the call, because a message about the missing record would otherwise wait for
    // an answer.
    dialogs.AnswerMessageBox(IDOK);
    // Whether the failed opening throws or simply returns does not matter here; what counts is
    // that no form is left to see.
    try {
        dm->OpenEdit(nullptr, nullptr, 1, 999999, false, QString(), QString(), QString(), false, false, -1, false, -1,
                     -1, -1, -1, false, -1, QString());
    } catch (const std::exception &) {
    }
    QApplication::processEvents();
    TClientEdit *form = OpenedForm(1, 999999);
    // A form that was created and then hidden also passes, since the user sees none.
    EXPECT_TRUE(form == nullptr || form->isHidden());
}

TEST_F(EditStandIn, AnEditTabsDetailDataComesByItsOwnRequest)
{
    Open();
    dm->OpenEdit(nullptr, nullptr, 30, 1, false, QString(), QString(), QString(), false, false, -1, false, -1, -1,
                 -1, -1, false, -1, QString());
    TClientEdit *form = OpenedForm(30, 1);
    ASSERT_NE(form, nullptr);
    const auto *nested = dynamic_cast<TDataSetField *>(form->ClientDataSet->FindField(QStringLiteral("Detail_4_5")));
    ASSERT_NE(nested, nullptr);
    const int asked = ReceivedCount(162);
    // The arguments are the record, its view, the detail view, the tab and the filter on the
    // parent key. They match the nested table Detail_4_5, so both ways of loading must give the
    // same number of lines.
    const QString data = form->GetEditTabLayoutData(1, 30, 4, 5, QStringLiteral("RacunId=1"));
    EXPECT_EQ(ReceivedCount(162), asked + 1);
    ASSERT_FALSE(data.isEmpty());
    TClientDataSet lines;
    // The answer is a data packet in Base64 and is decoded before it is loaded into a data set.
    lines.SetData(Base64Decode(data.toLatin1()));
    EXPECT_EQ(lines.RecordCount(), nested->NestedDataSet()->RecordCount());
    EXPECT_NE(lines.FindField(QStringLiteral("NazivArtikla")), nullptr);
    // A record without lines answers an empty table; a tab the server does not know, nothing.
    lines.SetData(Base64Decode(form->GetEditTabLayoutData(999999, 30, 4, 5, QStringLiteral("RacunId=999999")).toLatin1()));
    EXPECT_EQ(lines.RecordCount(), 0);
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_TRUE(form->GetEditTabLayoutData(1, 30, 4, 987654, QString()).isEmpty());
}

} // namespace

namespace {

// A partner's tax number with a wrong check digit is refused with the kind's message, the focus sent back;
// the invoice's partner left with a new value asks the server (request 9) with one SenderField.
TEST_F(EditStandIn, LeavingAFieldChecksItsKindAndAsksTheServer)
{
    Open();
    dm->OpenEdit(nullptr, nullptr, 1, 1, false, QString(), QString(), QString(), false, false, -1, false, -1, -1, -1, -1,
                 false, -1, QString());
    TClientEdit *partner = OpenedForm(1, 1);
    ASSERT_NE(partner, nullptr);
    auto *tax = qobject_cast<QLineEdit *>(partner->CompListControl(QStringLiteral("DavcnaStevilka")));
    ASSERT_NE(tax, nullptr);
    ASSERT_EQ(partner->ClientDataSet->FieldByName(QStringLiteral("DavcnaStevilka"))->AsString(), QStringLiteral("12345679"));
    partner->ClientDataSet->Edit();
    // CompEnter comes before the change, as when the user steps into the field, so that CompExit
    // has a starting value to compare with. The record has to be in edit mode for the new text.
    partner->CompEnter(tax);
    // The stored number ends in 9, the right check digit for 1234567, so changing the last digit
    // to 8 is enough to make it wrong.
    tax->setText(QStringLiteral("12345678"));
    dialogs.AnswerMessageBox(1);
    partner->CompExit(tax, true);
    ASSERT_FALSE(dialogs.Shown().empty());
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Polje \"Davčna številka\": Taka davčna številka ne obstaja."));
    // The form remembers which control was left with a wrong value, so the focus can go back to
    // it.
    EXPECT_EQ(partner->FocusBackControl, tax);

    dm->OpenEdit(nullptr, nullptr, 30, 1, false, QString(), QString(), QString(), false, false, -1, false, -1, -1, -1, -1,
                 false, -1, QString());
    TClientEdit *invoice = OpenedForm(30, 1);
    ASSERT_NE(invoice, nullptr);
    QWidget *lookup = invoice->CompListControl(QStringLiteral("PartnerId"));
    ASSERT_NE(lookup, nullptr);
    invoice->ClientDataSet->Edit();
    invoice->CompEnter(lookup);
    // The value is changed between entering and leaving. The request below is made because the
    // field is left with another value than it was entered with.
    invoice->ClientDataSet->FieldByName(QStringLiteral("PartnerId"))->SetAsInteger(3);
    // The number of recorded request types is compared before and after, so exactly one new
    // request is accepted, and its type is then read from the end of the list.
    const size_t before = invoice->DataRequestTypes.size();
    invoice->CompExit(lookup, true);
    ASSERT_EQ(invoice->DataRequestTypes.size(), before + 1);
    EXPECT_EQ(invoice->DataRequestTypes.back(), 9);
    // The server's check fills the partner's name and the due date into the form's record.
    EXPECT_EQ(invoice->ClientDataSet->FieldByName(QStringLiteral("NazivPartnerja"))->AsString(),
              QStringLiteral("Trgovina Čebelica d.d."));
    EXPECT_FALSE(invoice->ClientDataSet->FieldByName(QStringLiteral("DatumZapadlosti"))->AsString().isEmpty());
}

// Saving against the stand-in: what the server keeps, what the grid and the next form show.
class EditSaveStandIn : public EditStandIn
{
};

TEST_F(EditSaveStandIn, ASavedPartnersNameReachesTheServerItsGridRowAndTheNextForm)
{
    TGlavni *screen = OpenDemoScreen(11);
    TGridFrame *frame = screen->MasterFrame;
    ASSERT_TRUE(frame->ClientDataSet->Locate(QStringLiteral("PartnerId"), Variant(1), {}));
    // The grid's frame is passed as the opener, which ties the form to the row it came from; after
    // a save the form has that row loaded again.
    dm->OpenEdit(frame, nullptr, 1, 1, false, QString(), QString(), QString(), false, false, -1, false, -1, -1, -1, -1,
                 false, -1, QString());
    TClientEdit *form = OpenedForm(1, 1);
    ASSERT_NE(form, nullptr);
    // Just opened, nothing is changed and the Save button is off.
    form->UpdateChanged();
    EXPECT_FALSE(form->IsChanged);
    EXPECT_FALSE(form->ToolbarButton(QStringLiteral("SaveBtn"))->isEnabled());

    form->ClientDataSet->Edit();
    // The value is written to the record directly instead of through the control, so UpdateChanged
    // has to be called by hand to notice it.
    form->ClientDataSet->FieldByName(QStringLiteral("Naziv"))->SetAsString(QStringLiteral("Kovinarstvo Kranj d.d."));
    form->UpdateChanged();
    EXPECT_TRUE(form->IsChanged);
    // Both counts are taken here: request 6 is the save and request 2 the load of the grid.
    const int saves = ReceivedCount(6), loads = ReceivedCount(2);
    form->SaveBtnClick(nullptr);
    EXPECT_EQ(ReceivedCount(6), saves + 1);
    EXPECT_TRUE(server->Scenarios().LastReceived(6).contains(QStringLiteral("<ClientData>")));
    // The reply's record is the form's; the grid's row was loaded again.
    EXPECT_EQ(form->ClientDataSet->FieldByName(QStringLiteral("Naziv"))->AsString(), QStringLiteral("Kovinarstvo Kranj d.d."));
    EXPECT_FALSE(form->IsChanged);
    EXPECT_GT(ReceivedCount(2), loads);
    // The row is looked up again, because loading may have left the grid's data set on another
    // row.
    ASSERT_TRUE(frame->ClientDataSet->Locate(QStringLiteral("PartnerId"), Variant(1), {}));
    EXPECT_EQ(frame->ClientDataSet->FieldByName(QStringLiteral("Naziv"))->AsString(), QStringLiteral("Kovinarstvo Kranj d.d."));

    // Closing a changed form asks; Cancel keeps it open.
    form->ClientDataSet->Edit();
    form->ClientDataSet->FieldByName(QStringLiteral("Kraj"))->SetAsString(QStringLiteral("Kranj 2"));
    // Each answer is queued before the click that asks for it. Cancel must leave the form open
    // with ModalResult 0, so the change is still there for the second attempt.
    dialogs.AnswerMessageBox(IDCANCEL);
    form->CancelBtnClick(nullptr);
    EXPECT_TRUE(dialogs.Last().Text.startsWith(QStringLiteral("Ali želite shraniti spremembe v oknu")));
    EXPECT_EQ(OpenedForm(1, 1), form);
    EXPECT_EQ(form->ModalResult, 0);
    // No gives the change up and closes.
    dialogs.AnswerMessageBox(IDNO);
    form->CancelBtnClick(nullptr);
    // The form is deleted with a delay, and processing ordinary events would not remove it here.
    // Sending the pending deletions makes it disappear before the check.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(OpenedForm(1, 1), nullptr);

    dm->OpenEdit(nullptr, nullptr, 1, 1, false, QString(), QString(), QString(), false, false, -1, false, -1, -1, -1, -1,
                 false, -1, QString());
    TClientEdit *again = OpenedForm(1, 1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->ClientDataSet->FieldByName(QStringLiteral("Naziv"))->AsString(), QStringLiteral("Kovinarstvo Kranj d.d."));
    // Kraj has its first value again: the change given up with No was not sent to the server,
    // while the saved name was.
    EXPECT_EQ(again->ClientDataSet->FieldByName(QStringLiteral("Kraj"))->AsString(), QStringLiteral("Kranj"));
}

// A tick in the lines' grid of an editable invoice fills the marked quantity by its rule, and unticked sets it
// back; the lines are the record's own nested rows, so the change travels with the invoice.
TEST_F(EditSaveStandIn, ATickOnTheInvoicesLinesFillsItsRuleInTheRecordsLines)
{
    Open();
    dm->OpenEdit(nullptr, nullptr, 30, 1, false, QString(), QString(), QString(), false, false, -1, false, -1, -1,
                 -1, -1, false, -1, QString());
    TClientEdit *form = OpenedForm(30, 1);
    ASSERT_NE(form, nullptr);
    const TTabInfo *tab = form->TabInfo(QStringLiteral("5"));
    ASSERT_NE(tab, nullptr);
    form->ePageControl->setCurrentWidget(tab->TabSheet);
    TGridFrame *lines = form->DetailFrame;
    ASSERT_NE(lines, nullptr);
    ASSERT_TRUE(lines->IsOnEdit);
    TClientDataSet *ds = lines->ClientDataSet.get();
    ASSERT_TRUE(ds->Active() && !ds->IsEmpty());
    const auto *nested = dynamic_cast<TDataSetField *>(form->ClientDataSet->FindField(QStringLiteral("Detail_4_5")));
    ASSERT_NE(nested, nullptr);
    int marked = -1;
    // A cell click needs a column number, so the column is found by its field. If the grid does
    // not show the field, marked stays -1 and the ASSERT below stops the test.
    for (int c = 0; c < lines->Grid->DataColumnCount(); ++c)
        if (const TField *shown = lines->Grid->ColumnField(c); shown && shown->FieldName() == QLatin1String("Oznaceno"))
            marked = c;
    ASSERT_GE(marked, 0);
    ds->First();
    // The quantity of the first line is kept, because the tick is expected to copy exactly this
    // value into the marked quantity.
    const double quantity = ds->FieldByName(QStringLiteral("Kolicina"))->AsFloat();
    // The changes are counted on the invoice's nested table, not on the grid's data set, to show
    // that the tick reaches the record that will be saved.
    const int changes = nested->NestedDataSet()->ChangeCount();
    // Just opened, the invoice with its lines is unchanged.
    form->UpdateChanged();
    EXPECT_FALSE(form->IsChanged);
    EXPECT_FALSE(form->ToolbarButton(QStringLiteral("SaveBtn"))->isEnabled());

    lines->GridCellClick(marked);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Oznaceno"))->AsString(), QStringLiteral("1"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("OznacenaKolicina"))->AsFloat(), quantity);
    EXPECT_GT(nested->NestedDataSet()->ChangeCount(), changes);
    // The changed line changes the invoice: Save turns on.
    EXPECT_TRUE(form->IsChanged);
    EXPECT_TRUE(form->ToolbarButton(QStringLiteral("SaveBtn"))->isEnabled());
    // The second click on the same cell takes the tick away. The marked quantity goes to 0, not to
    // some earlier value.
    lines->GridCellClick(marked);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Oznaceno"))->AsString(), QStringLiteral("0"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("OznacenaKolicina"))->AsFloat(), 0.0);
}

// A line changed in the invoice's grid goes to the server with the invoice; the saved invoice is unchanged again,
// a second save sends nothing, the next form shows the stored line, and a line deleted in the grid is deleted.
TEST_F(EditSaveStandIn, AChangedLineIsSavedWithTheInvoice)
{
    Open();
    // Used for each of the three openings. It also selects the tab with the lines, which
    // DetailFrame depends on, and returns null if no form opened, so callers check the result
    // first.
    auto open = [&] {
        dm->OpenEdit(nullptr, nullptr, 30, 1, false, QString(), QString(), QString(), false, false, -1, false, -1, -1,
                     -1, -1, false, -1, QString());
        TClientEdit *form = OpenedForm(30, 1);
        if (form)
            if (const TTabInfo *tab = form->TabInfo(QStringLiteral("5")))
                form->ePageControl->setCurrentWidget(tab->TabSheet);
        return form;
    };
    TClientEdit *form = open();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->DetailFrame, nullptr);
    TClientDataSet *lines = form->DetailFrame->ClientDataSet.get();
    ASSERT_TRUE(lines->Active() && !lines->IsEmpty());
    lines->First();
    // The key is kept because the later forms have data sets of their own, where the line must be
    // found by key and not by position.
    const int line = lines->FieldByName(QStringLiteral("PostavkaId"))->AsInteger();
    lines->Edit();
    lines->FieldByName(QStringLiteral("Kolicina"))->SetAsFloat(17);
    // Post ends the edit of the row, so the new quantity is part of the data before the form
    // compares it.
    lines->Post();
    form->UpdateChanged();
    ASSERT_TRUE(form->IsChanged);
    const int saves = ReceivedCount(6);
    form->SaveBtnClick(nullptr);
    EXPECT_EQ(ReceivedCount(6), saves + 1);
    form->UpdateChanged();
    EXPECT_FALSE(form->IsChanged);
    // With nothing to send, SaveData still returns true; the unchanged count is what shows that no
    // request went out.
    EXPECT_TRUE(form->SaveData(-1, false, false, -1, false, false));
    EXPECT_EQ(ReceivedCount(6), saves + 1) << "a saved invoice sends its lines once";
    // Lets CancelBtnClick close the form without a question, for which no answer has been queued.
    form->DoNotAskToSaveChanges = true;
    form->CancelBtnClick(nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The old form must be gone before the next opening, or OpenedForm would find it again and the
    // stored values would not be read from the server.
    ASSERT_EQ(OpenedForm(30, 1), nullptr);

    TClientEdit *again = open();
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->DetailFrame, nullptr);
    TClientDataSet *stored = again->DetailFrame->ClientDataSet.get();
    ASSERT_TRUE(stored->Locate(QStringLiteral("PostavkaId"), Variant(line), {}));
    EXPECT_EQ(stored->FieldByName(QStringLiteral("Kolicina"))->AsFloat(), 17.0);
    again->UpdateChanged();
    EXPECT_FALSE(again->IsChanged);

    // A line deleted in the grid is deleted with the invoice's save.
    const int count = stored->RecordCount();
    stored->Delete();
    again->UpdateChanged();
    ASSERT_TRUE(again->IsChanged);
    const int sent = ReceivedCount(6);
    again->SaveBtnClick(nullptr);
    EXPECT_EQ(ReceivedCount(6), sent + 1);
    again->DoNotAskToSaveChanges = true;
    again->CancelBtnClick(nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(OpenedForm(30, 1), nullptr);
    TClientEdit *third = open();
    ASSERT_NE(third, nullptr);
    ASSERT_NE(third->DetailFrame, nullptr);
    EXPECT_EQ(third->DetailFrame->ClientDataSet->RecordCount(), count - 1);
    EXPECT_FALSE(third->DetailFrame->ClientDataSet->Locate(QStringLiteral("PostavkaId"), Variant(line), {}));
}

// An invoice line opened from the invoice's lines grid is edited inside the invoice's data: OK puts it into the
// invoice's packet without a save request of its own, and asks the server to recalculate the invoice only when
// the invoice's data changed; cancelling an unchanged line leaves the invoice's packet as it was.
TEST_F(EditSaveStandIn, ALineEditedInItsOwnFormStaysInTheInvoicesPacket)
{
    Open();
    dm->OpenEdit(nullptr, nullptr, 30, 1, false, QString(), QString(), QString(), false, false, -1, false, -1, -1,
                 -1, -1, false, -1, QString());
    TClientEdit *invoice = OpenedForm(30, 1);
    ASSERT_NE(invoice, nullptr);
    invoice->DoNotAskToSaveChanges = true;
    const TTabInfo *tab = invoice->TabInfo(QStringLiteral("5"));
    ASSERT_NE(tab, nullptr);
    invoice->ePageControl->setCurrentWidget(tab->TabSheet);
    TGridFrame *lines = invoice->DetailFrame;
    ASSERT_NE(lines, nullptr);
    ASSERT_TRUE(lines->IsOnEdit);
    TClientDataSet *rows = lines->ClientDataSet.get();
    ASSERT_TRUE(rows->Active() && !rows->IsEmpty());
    rows->First();
    const int line = rows->FieldByName(QStringLiteral("PostavkaId"))->AsInteger();
    const double quantity = rows->FieldByName(QStringLiteral("Kolicina"))->AsFloat();
    // The invoice's packet may be loaded anew (the line's load recalculates it): its nested table is found each time.
    const auto storedQuantity = [&] {
        auto *nested = dynamic_cast<TDataSetField *>(invoice->ClientDataSet->FindField(QStringLiteral("Detail_4_5")));
        TClientDataSet *n = nested ? nested->NestedDataSet() : nullptr;
        return n && n->Locate(QStringLiteral("PostavkaId"), Variant(line), {}) ? n->FieldByName(QStringLiteral("Kolicina"))->AsFloat()
                                                                          : -1.0;
    };

    struct TCase
    {
        const char *name;
        double value; // < 0: unchanged
        bool ok;
        int recalculations;
        double inPacket;
    };
    // The cases run one after another on the same invoice, and the one that changes it comes last.
    // The first two can therefore expect the quantity read at the start.
    const TCase cases[] = {
            {"unchanged, cancelled: nothing touched", -1, false, 0, quantity},
            {"unchanged, OK: no request", -1, true, 0, quantity},
            {"changed, OK: into the invoice, one recalculation", 17, true, 1, 17},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Requests 5 and 6 are added together, so a save of either type by the line's form would
        // be noticed. Request 35 is the recalculation and is counted apart.
        const int saves = ReceivedCount(5) + ReceivedCount(6), recalculations = ReceivedCount(35);
        // The whole packet is kept as bytes, which also shows differences outside the quantity,
        // such as an entry in the change log.
        const QByteArray before = invoice->ClientDataSet->Data();
        // The line is found again in each round, since the round before may have loaded the
        // invoice's packet anew and moved the current row.
        ASSERT_TRUE(rows->Locate(QStringLiteral("PostavkaId"), Variant(line), {}));
        bool opened = false;
        // Registered before OpenEdit, which opens the line's form as a modal window and returns
        // only after it has closed. The form's own buttons are used to end it.
        dialogs.AnswerModalForm([&](QDialog *dialog) {
            auto *form = dialog->findChild<TClientEdit *>();
            ASSERT_NE(form, nullptr);
            opened = true;
            // Marks a form that works on another form's data. This is why its OK writes into the
            // invoice and sends no save.
            EXPECT_TRUE(form->IsFromEdit);
            EXPECT_EQ(form->ClientDataSet->FieldByName(QStringLiteral("PostavkaId"))->AsInteger(), line);
            if (c.value >= 0) {
                form->ClientDataSet->Edit();
                form->ClientDataSet->FieldByName(QStringLiteral("Kolicina"))->SetAsFloat(c.value);
            }
            if (c.ok)
                form->OkBtnClick(nullptr);
            else
                form->CancelBtnClick(nullptr);
        });
        // As the grid's navigator opens its row.
        dm->OpenEdit(lines, lines, 4, line, false, QString(), QString(), QString(), false, false, -1, false, -1, -1, -1,
                     -1, false, -1, QString());
        // If the window had not opened, the counts below would match in the unchanged cases
        // without anything having been tested.
        ASSERT_TRUE(opened);
        EXPECT_EQ(ReceivedCount(5) + ReceivedCount(6), saves);
        EXPECT_EQ(ReceivedCount(35), recalculations + c.recalculations);
        EXPECT_EQ(storedQuantity(), c.inPacket);
        // The bytes are compared only where the line was not changed; in the last case the packet
        // has to differ.
        if (c.value < 0) {
            EXPECT_EQ(invoice->ClientDataSet->Data(), before);
        }
    }
    // The invoice's own save carries the line.
    invoice->UpdateChanged();
    ASSERT_TRUE(invoice->IsChanged);
    const int saves = ReceivedCount(6);
    // One request carries the invoice and the line together, which is the first time the new
    // quantity of 17 goes to the server as a save.
    ASSERT_TRUE(invoice->SaveData(-1, false, false, -1, false, false));
    EXPECT_EQ(ReceivedCount(6), saves + 1);
    EXPECT_TRUE(server->Scenarios().LastReceived(6).contains(QStringLiteral("<ClientData>")));
}

// The navigator of the invoice's lines: a move with a changed line saves the invoice first and shows it again on
// the line moved to; a move without changes sends nothing.
TEST_F(EditSaveStandIn, TheLinesNavigatorSavesTheInvoiceBeforeAMove)
{
    Open();
    dm->OpenEdit(nullptr, nullptr, 30, 1, false, QString(), QString(), QString(), false, false, -1, false, -1, -1, -1, -1,
                 false, -1, QString());
    TClientEdit *form = OpenedForm(30, 1);
    ASSERT_NE(form, nullptr);
    const TTabInfo *tab = form->TabInfo(QStringLiteral("5"));
    ASSERT_NE(tab, nullptr);
    form->ePageControl->setCurrentWidget(tab->TabSheet);
    ASSERT_NE(form->DetailFrame, nullptr);
    TDBNavigator *nav = form->DetailFrame->Navigator;
    TClientDataSet *lines = form->DetailFrame->ClientDataSet.get();
    // The test moves from the first line to the second, so it needs at least two.
    ASSERT_TRUE(lines->Active() && lines->RecordCount() >= 2);
    lines->First();
    const int saves = ReceivedCount(6);
    EXPECT_TRUE(nav->BtnClick(nbNext));
    EXPECT_EQ(ReceivedCount(6), saves);
    // Record numbers start at 1, so one step from the first row gives 2.
    EXPECT_EQ(lines->RecNo(), 2);

    // The data set is read from the frame again before the edit and after the move, because saving
    // shows the invoice anew and an earlier pointer should not be relied on.
    lines = form->DetailFrame->ClientDataSet.get();
    lines->First();
    lines->Edit();
    lines->FieldByName(QStringLiteral("Kolicina"))->SetAsFloat(18);
    lines->Post();
    EXPECT_TRUE(nav->BtnClick(nbNext));
    EXPECT_EQ(ReceivedCount(6), saves + 1);
    // After the save the invoice has been loaded again, and the position must still be the row
    // moved to, not the first one.
    lines = form->DetailFrame->ClientDataSet.get();
    EXPECT_EQ(lines->RecNo(), 2);
    form->UpdateChanged();
    EXPECT_FALSE(form->IsChanged);
    lines->First();
    // Goes back to the changed line: its value is now the saved one, since the form no longer
    // counts as changed.
    EXPECT_EQ(lines->FieldByName(QStringLiteral("Kolicina"))->AsFloat(), 18.0);
}

TEST_F(EditSaveStandIn, TheServerRefusesAnUnknownFieldAndAValueOfTheWrongType)
{
    Open();
    dm->OpenEdit(nullptr, nullptr, 30, 1, false, QString(), QString(), QString(), false, false, -1, false, -1, -1, -1, -1,
                 false, -1, QString());
    TClientEdit *form = OpenedForm(30, 1);
    ASSERT_NE(form, nullptr);
    form->DoNotAskToSaveChanges = true;
    // The partner's name is the view's, but the stand-in does not write it.
    form->ClientDataSet->Edit();
    form->ClientDataSet->FieldByName(QStringLiteral("NazivPartnerja"))->SetAsString(QStringLiteral("Drug"));
    // The server's refusal comes up as a message box. It is answered with its default button, and
    // its text must name the field at fault.
    dialogs.AnswerMessageBoxDefault();
    EXPECT_FALSE(form->SaveData(-1, false, false, -1, false, false));
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("NazivPartnerja"))) << dialogs.Last().Text.toStdString();
    // The record and its change log stay as they were.
    EXPECT_GT(form->ClientDataSet->ChangeCount(), 0);
    EXPECT_EQ(form->ClientDataSet->FieldByName(QStringLiteral("NazivPartnerja"))->AsString(), QStringLiteral("Drug"));
}

// Two sessions of one user open partner 1; the other saves first. This form's save is refused with the
// server's message instead of overwriting it; the form keeps the user's value and offers a refresh, which
// on Yes reads the other session's value.
TEST_F(EditSaveStandIn, TheSecondOfTwoConcurrentSavesIsRefusedAndTheFormKeepsItsValues)
{
    TGlavni *screen = OpenDemoScreen(11);
    ASSERT_TRUE(screen->MasterFrame->ClientDataSet->Locate(QStringLiteral("PartnerId"), Variant(1), {}));
    dm->OpenEdit(screen->MasterFrame, nullptr, 1, 1, false, QString(), QString(), QString(), false, false, -1, false,
                 -1, -1, -1, -1, false, -1, QString());
    TClientEdit *form = OpenedForm(1, 1);
    ASSERT_NE(form, nullptr);
    form->DoNotAskToSaveChanges = true;

    // Reads the name straight from the server's database, past both sessions. The lock is held
    // while the statement runs, and the statement is destroyed before the lock is released. A
    // missing row gives an empty text.
    const auto nameOnServer = [this] {
        std::lock_guard guard(server->Lock());
        TStatement st(server->Db(), "SELECT name FROM partner WHERE id = 1");
        return st.Step() ? st.Text(0) : QString();
    };
    // The other session: its own log-in, its change of the same record as it read it.
    const auto other = [this](const QString &body) {
        TAppServer::TPeerScope scope(QStringLiteral("10.0.0.2"));
        return server->ServerRequestText(QStringLiteral("<Request><Header/><Body>%1</Body></Request>").arg(body));
    };
    QString cipher;
    // The log-in request carries the password enciphered, so it goes through the client's own
    // cipher first.
    EncryptText(kStandInPassword, cipher);
    const QString login = other(QStringLiteral("<kuaRequestTypeId>101</kuaRequestTypeId><kuaSessionId>-1</kuaSessionId>"
                                               "<LoginUsername>%1</LoginUsername><LoginPassword>%2</LoginPassword>")
                                        .arg(kStandInUser, cipher));
    // 14 is the length of "<kuaSessionId>". The id runs from there to the next "<", so
    // "<kuaSessionId>27</kuaSessionId>" gives 27.
    const qsizetype at = login.indexOf(QStringLiteral("<kuaSessionId>")) + 14;
    const QString session = login.mid(at, login.indexOf(QLatin1Char('<'), at) - at);
    ASSERT_NE(session.toInt(), -1) << login.toStdString();
    // The ids must differ, or both saves would come from one session and there would be no second
    // user to refuse.
    ASSERT_NE(session.toInt(), dm->kuaSessionId);
    TClientDataSet theirs;
    // The other session starts from the same packet as this form, as if both had read the record
    // at the same moment. Its change is made on this copy and leaves the form's record alone.
    theirs.SetData(form->ClientDataSet->Data());
    theirs.Edit();
    theirs.FieldByName(QStringLiteral("Naziv"))->SetAsString(QStringLiteral("Kovinarstvo Kranj (A)"));
    theirs.Post();
    const QString saved = other(QStringLiteral("<kuaRequestTypeId>6</kuaRequestTypeId><kuaSessionId>%1</kuaSessionId>"
                                               "<Master_ksViewId>1</Master_ksViewId><MasterViewPosition>1</MasterViewPosition>"
                                               "<ClientData>%2</ClientData>")
                                        .arg(session, Base64EncodeText(theirs.Data())));
    // A reply with message type 1 would mean that the first save was refused, and then the rest of
    // the test would prove nothing.
    EXPECT_FALSE(saved.contains(QStringLiteral("<MsgType>1</MsgType>"))) << saved.toStdString();
    EXPECT_EQ(nameOnServer(), QStringLiteral("Kovinarstvo Kranj (A)"));

    // This session's change of the same field, read before the other's save: refused, nothing overwritten.
    form->ClientDataSet->Edit();
    form->ClientDataSet->FieldByName(QStringLiteral("Naziv"))->SetAsString(QStringLiteral("Kovinarstvo Kranj (B)"));
    // The two answers are used in the order in which the boxes appear: first the server's refusal,
    // then the question about the refresh.
    dialogs.AnswerMessageBoxDefault(); // the server's message
    dialogs.AnswerMessageBox(IDNO);    // no refresh: the values stay
    EXPECT_FALSE(form->SaveData(-1, false, false, -1, false, false));
    ASSERT_GE(dialogs.Shown().size(), 2u);
    // The refusal is the last box but one, as the question about the refresh follows it. The size
    // is checked first so that this index exists.
    const TShownDialog &refusal = dialogs.Shown()[dialogs.Shown().size() - 2];
    EXPECT_TRUE(refusal.Text.contains(QStringLiteral("Zapis je medtem spremenil drug uporabnik"))) << refusal.Text.toStdString();
    EXPECT_TRUE(dialogs.Last().Text.startsWith(QStringLiteral("Vaše vrednosti so ostale v obrazcu."))) << dialogs.Last().Text.toStdString();
    // The server still has the first saver's name, so the refused save wrote nothing, while the
    // form and its change log keep the second one.
    EXPECT_EQ(nameOnServer(), QStringLiteral("Kovinarstvo Kranj (A)"));
    EXPECT_EQ(OpenedForm(1, 1), form);
    EXPECT_EQ(form->ClientDataSet->FieldByName(QStringLiteral("Naziv"))->AsString(), QStringLiteral("Kovinarstvo Kranj (B)"));
    EXPECT_GT(form->ClientDataSet->ChangeCount(), 0);

    // Saving again, now with Yes: the record is read again and shows the other session's value.
    dialogs.AnswerMessageBoxDefault();
    dialogs.AnswerMessageBox(IDYES);
    // The save is refused again, because the form's record is still based on the old state. The
    // result is false even after Yes: the record was read again, but the user's own value was not
    // saved.
    EXPECT_FALSE(form->SaveData(-1, false, false, -1, false, false));
    EXPECT_EQ(form->ClientDataSet->FieldByName(QStringLiteral("Naziv"))->AsString(), QStringLiteral("Kovinarstvo Kranj (A)"));
    EXPECT_EQ(form->ClientDataSet->ChangeCount(), 0);
}

// The partner's form walks its grid with the position in its hints; a payment order is sent and closed.
TEST_F(EditStandIn, ThePartnersFormWalksItsGridWithThePositionInItsHints)
{
    TGlavni *screen = OpenDemoScreen(11);
    TGridFrame *frame = screen->MasterFrame;
    TClientDataSet *rows = frame->ClientDataSet.get();
    ASSERT_TRUE(rows->Active());
    const int count = rows->RecordCount();
    // With more than four rows the fourth is not the last, so the step down from row 3 and the
    // stop at the end are separate cases.
    ASSERT_GT(count, 4);
    rows->SetRecNo(3);
    const int third = rows->FieldByName(QStringLiteral("PartnerId"))->AsInteger();
    rows->SetRecNo(4);
    const int fourth = rows->FieldByName(QStringLiteral("PartnerId"))->AsInteger();
    // Reading the keys moved the current row, so it is put back to 3. The form is opened from this
    // position, which its hint then shows as [3/count].
    rows->SetRecNo(3);
    dm->OpenEdit(frame, nullptr, 1, third, false, QString(), QString(), QString(), false, false, -1, false, -1, -1, -1, -1,
                 false, -1, QString());
    TClientEdit *form = OpenedForm(1, third);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(ShownButtons(*form),
              QStringLiteral("OkBtn,CancelBtn,SaveBtn,CopyBtn,UpBtn,DownBtn,PickBtn,InsertBtn,DuplicateBtn,DeleteBtn,PrintBtn,"
                             "PreviewBtn,GenDocBtn,EmailDocBtn,SendLinkBtn"));
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Partner ")));
    EXPECT_EQ(form->ToolbarButton(QStringLiteral("DownBtn"))->toolTip(),
              QStringLiteral("[3/%1] - Naslednji zapis (CTRL+R)").arg(count));

    const int loads = ReceivedCount(4);
    form->EditAction(QStringLiteral("DownAction"))->trigger();
    // A step to the next row loads that record into the same form with a single request 4.
    EXPECT_EQ(ReceivedCount(4), loads + 1);
    EXPECT_EQ(form->EditRecordId(), fourth);
    EXPECT_EQ(form->ClientDataSet->FieldByName(QStringLiteral("PartnerId"))->AsInteger(), fourth);
    EXPECT_EQ(form->ToolbarButton(QStringLiteral("DownBtn"))->toolTip(),
              QStringLiteral("[4/%1] - Naslednji zapis (CTRL+R)").arg(count));
    form->EditAction(QStringLiteral("UpAction"))->trigger();
    EXPECT_EQ(form->EditRecordId(), third);

    // The last row stays where it is.
    rows->SetRecNo(count);
    // The grid was moved while the form still showed row 3. The step starts from the grid's
    // current row, so the form comes to the last record and not to the fourth.
    const int last = rows->FieldByName(QStringLiteral("PartnerId"))->AsInteger();
    form->EditAction(QStringLiteral("DownAction"))->trigger();
    EXPECT_EQ(form->EditRecordId(), last);
    EXPECT_EQ(form->ToolbarButton(QStringLiteral("DownBtn"))->toolTip(),
              QStringLiteral("[%1/%1] - Naslednji zapis (CTRL+R)").arg(count));
}

TEST_F(EditStandIn, APaymentOrderIsSentAndClosed)
{
    TGlavni *screen = OpenDemoScreen(14);
    TGridFrame *frame = screen->MasterFrame;
    ASSERT_TRUE(frame->ClientDataSet->Active());
    ASSERT_GT(frame->ClientDataSet->RecordCount(), 0);
    frame->ClientDataSet->First();
    const int id = frame->ClientDataSet->FieldByName(QStringLiteral("PlacilniNalogId"))->AsInteger();
    dm->OpenEdit(frame, nullptr, 5, id, false, QString(), QString(), QString(), false, false, -1, false, -1, -1, -1, -1,
                 false, -1, QString());
    TClientEdit *form = OpenedForm(5, id);
    ASSERT_NE(form, nullptr);
    // A payment order has neither a Save button nor the ones for inserting and deleting. OK and
    // Cancel stay but carry texts of their own, checked below.
    EXPECT_EQ(ShownButtons(*form), QStringLiteral("ActivityBtn,OkBtn,CancelBtn,GenDocBtn,SendLinkBtn"));
    EXPECT_EQ(form->OkBtn->text(), QStringLiteral("POŠLJI"));
    EXPECT_EQ(form->CancelBtn->text(), QStringLiteral("PREKLIČI"));
}

} // namespace
