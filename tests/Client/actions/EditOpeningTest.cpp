// Opening record edit forms: the opening's keys, the sources (a form naming a view and a record, a grid's
// row, a lookup), modal forms and their results, the leaf question of a new tree record, the windows of
// their own and a record the server does not have.
#include "Client/actions/EditOpening.h"
#include "Client/controls/kSQLLookup.h"
#include "Client/edit/TClientEdit.h"
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/PFilterInfo.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/xml/XMLDocument.h"
#include "tests/Client/helpers/WizardFakes.h"
#include "tests/Client/edit/EditFormsSession.h"
#include "tests/Client/shell/MainWindowSession.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>

namespace {

// Each row feeds key lines to a fresh form and checks six of its fields, so a key must set its own
// field and also leave the others at their starting value. The form is filled from the call
// together with the lines, and the part after the table shows the call's side.
TEST(EditOpeningKeys, AdditionalParamsSetTheFocusFields)
{
    struct TCase
    {
        QStringList Lines;
        int Tag;
        QString FieldName;
        int SelStart;
        QString TabCode;
        int TabTag;
        bool NoSave;
    };
    // Text that is no number falls back to a different value for each key: "x" as a view spec
    // gives -715, the same tag as the grid marker, "a" as the selection start gives 0, and "y" as
    // the tab gives -1.
    const TCase cases[] = {
            // The grid marker wins over a field name.
            {{QStringLiteral("ACTIVE_GRID=1"), QStringLiteral("ACTIVE_COMP_FIELDNAME=Naziv")}, -715, {}, -1, {}, -1, false},
            {{QStringLiteral("ACTIVE_COMP_KSVIEWSPECID=x")}, -715, {}, -1, {}, -1, false},
            {{QStringLiteral("ACTIVE_COMP_KSVIEWSPECID=12")}, 12, {}, -1, {}, -1, false},
            {{QStringLiteral("ACTIVE_COMP_FIELDNAME=Naziv")}, -1, QStringLiteral("Naziv"), -1, {}, -1, false},
            {{QStringLiteral("ACTIVE_COMP_SELSTART=a")}, -1, {}, 0, {}, -1, false},
            // A tab code leaves the tag unset.
            {{QStringLiteral("ACTIVE_EDITTABCODE=POST"), QStringLiteral("ACTIVE_KSEDITTABID=5")}, -1, {}, -1,
             QStringLiteral("POST"), -1, false},
            {{QStringLiteral("ACTIVE_KSEDITTABID=y")}, -1, {}, -1, {}, -1, false},
            {{QStringLiteral("NOSAVE=1")}, -1, {}, -1, {}, -1, true},
            {{QStringLiteral("NOSAVE=0")}, -1, {}, -1, {}, -1, false},
    };
    // The form and the call are made anew for each row, so no value can carry over from the row
    // before.
    for (const TCase &c : cases) {
        TClientEdit form;
        TOpenEditCall call;
        ApplyEditOpeningParams(form, c.Lines, call);
        // The joined lines are printed when a check fails, which tells which row it was.
        const std::string name = c.Lines.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(form.ActiveComp_Tag, c.Tag) << name;
        EXPECT_EQ(form.ActiveComp_FieldName, c.FieldName) << name;
        EXPECT_EQ(form.ActiveComp_SelStart, c.SelStart) << name;
        EXPECT_EQ(form.ActiveTab_Code, c.TabCode) << name;
        EXPECT_EQ(form.ActiveTab_Tag, c.TabTag) << name;
        EXPECT_EQ(form.NoSaveOnOk, c.NoSave) << name;
    }
    // Without the keys the call's own values stand.
    TClientEdit form;
    TOpenEditCall call;
    // The three values differ from the -1 that the table shows for an untouched form, so the
    // checks pass only if they were taken from the call.
    call.ActiveTab_Tag = 3;
    call.ActiveComp_Tag = 7;
    call.ActiveComp_SelLength = 2;
    ApplyEditOpeningParams(form, {}, call);
    EXPECT_EQ(form.ActiveTab_Tag, 3);
    EXPECT_EQ(form.ActiveComp_Tag, 7);
    EXPECT_EQ(form.ActiveComp_SelLength, 2);
}

TEST(EditOpeningTexts, MasterValuesAndTheWebContext)
{
    // ksDM is a global pointer and the module lives on the stack. The guard is declared after the
    // module and before the frames, so at the end the frames go first, then the pointer is
    // cleared, then the module is destroyed.
    TksDM module;
    ksDM = &module;
    const auto done = qScopeGuard([] { ksDM = nullptr; });
    TGridFrame parent;
    auto *date = new PFilterInfo();
    date->FieldName = QStringLiteral("DATUM");
    date->ConvertedValue = QStringLiteral("20261216");
    parent.Filters << date;
    TGridFrame frame;
    frame.ParentFrame = &parent;
    // A name in braces is looked up in the filters of the parent frame, not of the frame itself,
    // and the filter's converted value is the result.
    EXPECT_EQ(EditOpeningMasterValue(&frame, QStringLiteral("{DATUM}:OPTIONAL")), QStringLiteral("20261216"));
    // A name that none of the parent's filters has gives an empty text, not an error. Text without
    // braces, as in the next check, comes back unchanged.
    EXPECT_EQ(EditOpeningMasterValue(&frame, QStringLiteral("{NI}:STRICT")), QString());
    EXPECT_EQ(EditOpeningMasterValue(&frame, QStringLiteral("15")), QStringLiteral("15"));

    // The three lines cover the three kinds of value a connection can have: a name to look up, a
    // query, and plain text with signs that XML has to escape.
    frame.MasterRecordConnections = std::make_unique<TNameValueList>();
    frame.MasterRecordConnections->Add(QStringLiteral("Datum"), QStringLiteral("{DATUM}:OPTIONAL"));
    frame.MasterRecordConnections->Add(QStringLiteral("Kraj"), QStringLiteral("SELECT id FROM town"));
    frame.MasterRecordConnections->Add(QStringLiteral("Opis"), QStringLiteral("A & \"B\"\n"));
    // Names and values are escaped; the SELECT line gives no element.
    EXPECT_EQ(EditOpeningWebContext(&frame, QStringLiteral("Id&Key"), false, 5),
              QStringLiteral("<Context><Filter FieldName=\"Id&amp;Key\" Value=\"5\" />"
                             "<Filter FieldName=\"Datum\" Value=\"20261216\" ExcludeFromQuery=\"1\" ApplyValueToNewRow=\"1\"/>"
                             "<Filter FieldName=\"Opis\" Value=\"A &amp; &quot;B&quot;&#10;\" ExcludeFromQuery=\"1\" ApplyValueToNewRow=\"1\"/>"
                             "</Context>"));
    // The context parses as the page reads it.
    TXMLDocument doc;
    // This time the call is for a new record with id -1. Only the form of the text is checked
    // here: loading it must not throw.
    EXPECT_NO_THROW(doc.LoadFromXML(EditOpeningWebContext(&frame, QStringLiteral("Id"), true, -1)));
    frame.ParentFrame = nullptr;
}

class EditOpening : public EditFormsSessionTest
{
protected:
    // Finds the forms through Qt's list of all widgets, because the opening does not hand the form
    // back to the caller. A form marked as Destroying is left out even while Qt still lists it. Qt
    // gives the list in no particular order, so the tests check that there is exactly one form
    // before they take the first.
    static QList<TClientEdit *> Forms()
    {
        QList<TClientEdit *> out;
        for (QWidget *w : QApplication::allWidgets())
            if (auto *f = qobject_cast<TClientEdit *>(w); f && !f->Destroying)
                out << f;
        return out;
    }

    static QString Value(TClientEdit *form, const char *field)
    {
        const TField *f = form->ClientDataSet->FindField(QString::fromLatin1(field));
        return f ? f->AsString() : QStringLiteral("<none>");
    }

    // Opens without a grid or lookup as the source, so the view and the record come from the two
    // numbers alone. The other options are switched off or left at -1, and the extra key lines go
    // in as the last argument.
    int OpenForm(QObject *sender, int viewId, int id, bool insert, const QString &params = {})
    {
        return dm->OpenEdit(sender, nullptr, viewId, id, insert, QString(), QString(), QString(), false, false, -1, false,
                            -1, -1, -1, -1, false, -1, params);
    }
};

TEST_F(EditOpening, APartnersRowOpensInATabWithItsValuesAndLoadsOnce)
{
    TGlavni *screen = OpenDemoScreen(26);
    TGridFrame *frame = screen->MasterFrame;
    // The navigator's edit opens the row the cursor is on, so the cursor has to stand on P001
    // first.
    ASSERT_TRUE(frame->ClientDataSet->Locate(QStringLiteral("Sifra"), Variant(QStringLiteral("P001")), {}));
    // The count is taken after the screen and its grid are loaded. The rise of exactly one below
    // therefore belongs to the opening alone, and a second load of the same form would make it
    // two.
    const int before = ReceivedCount(4);
    frame->NavigatorEdit();
    EXPECT_EQ(ReceivedCount(4), before + 1);
    ASSERT_EQ(Forms().size(), 1);
    TClientEdit *form = Forms().first();
    // A form in a tab is a child of the main window's panel and has a tab index from 0 up. With
    // the classic setting in the next test it is a top-level window instead.
    EXPECT_EQ(form->parentWidget(), main->PanelDesnaStran);
    EXPECT_GE(form->MultiTabIndex, 0);
    EXPECT_TRUE(form->EditCreated);
    EXPECT_EQ(Value(form, "Sifra"), QStringLiteral("P001"));
    // The caption is the view's evaluated title.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Partner Kovinarstvo Kranj d.o.o."));
    EXPECT_EQ(form->SenderComponent, frame);
    // The grid's own action names went to the form.
    EXPECT_TRUE(frame->Standard_Update_Action.isEmpty());
}

TEST_F(EditOpening, WithTheClassicViewSettingTheFormIsAWindow)
{
    Open();
    // The setting is read when a form opens, so it has to be set before the call.
    dm->ClassicView = true;
    QObject &sender = *main;
    // A form that is not modal gives 0 although it opened. Openings that fail give 0 as well, so
    // the result cannot tell the two apart and the tests look at the list of forms.
    EXPECT_EQ(OpenForm(&sender, 1, 1, false), 0);
    ASSERT_EQ(Forms().size(), 1);
    TClientEdit *form = Forms().first();
    EXPECT_TRUE(form->isWindow());
    EXPECT_EQ(form->contentsMargins().left(), 5);
    EXPECT_EQ(Value(form, "Sifra"), QStringLiteral("P001"));
}

TEST_F(EditOpening, AFormNamingAViewAndARecordOpensThatRecord)
{
    Open();
    QObject &sender = *main;
    const int before = ReceivedCount(4);
    // No record and no insert: nothing opens.
    EXPECT_EQ(OpenForm(&sender, 1, -1, false), 0);
    EXPECT_TRUE(Forms().isEmpty());
    // The refusal happens before anything is asked of the server, so the count stays where it was.
    EXPECT_EQ(ReceivedCount(4), before);

    OpenForm(&sender, 1, 2, false, QStringLiteral("NOSAVE=1"));
    ASSERT_EQ(Forms().size(), 1);
    TClientEdit *form = Forms().first();
    // The request shows how the opening was understood: the view and the record are on the master
    // level, and the detail levels and the source tab stay at -1 because no grid was involved.
    const IXMLBody body = form->Request.Body();
    EXPECT_EQ(body.Master_ksViewId(), 1);
    EXPECT_EQ(body.MasterViewPosition(), 2);
    EXPECT_FALSE(body.MasterViewIsInsert());
    EXPECT_EQ(body.Detail_ksViewId(), -1);
    EXPECT_EQ(body.SubDetail_ksEditTabId(), -1);
    EXPECT_EQ(body.EditContext().Source_Detail_ksEditTabId(), -1);
    EXPECT_EQ(form->SenderForm, &sender);
    EXPECT_EQ(form->ParentNodeId, -1);
    EXPECT_TRUE(form->NoSaveOnOk);
    EXPECT_EQ(Value(form, "Sifra"), QStringLiteral("P002"));
}

TEST_F(EditOpening, AModalFormHandsBackItsRecordAndResultFields)
{
    Open();
    QObject &sender = *main;
    int viewId = 1, id = 1;
    bool insert = false;
    // The list goes in as one field name per line and comes back in the same variable as
    // name=value lines, so it has to be a variable of the test and not a temporary.
    QString fields = QStringLiteral("Sifra\nNaziv");
    bool wasModal = false;
    // The answer is set before the opening, because a modal opening does not return until its form
    // is closed. The function runs while the form is shown, and what is needed later is copied
    // out, since the form is gone by then.
    dialogs.AnswerModalForm([&](QDialog *dialog) {
        auto *form = dialog->findChild<TClientEdit *>();
        ASSERT_NE(form, nullptr);
        wasModal = form->IsModal;
        // A line break in a value comes back as "/NL/".
        form->ClientDataSet->Edit();
        form->ClientDataSet->FieldByName(QStringLiteral("Naziv"))->SetAsString(QStringLiteral("Prva\r\nDruga"));
        form->ClientDataSet->Post();
        // OK ends the dialog and so lets the waiting call below return with 1. Without it the form
        // would stay open.
        form->OkBtnClick(form->OkBtn);
    });
    // xOpenEdit takes the view, the record, the insert mark and the fields by reference and writes
    // the outcome back. The checks that follow read these variables, not the form.
    const int result = dm->xOpenEdit(&sender, nullptr, viewId, id, insert, fields, QString(), QString(), QString(), false,
                                     false, -1, true, -1, -1, -1, -1, false, -1, QString());
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(viewId, 1);
    EXPECT_EQ(id, 1);
    EXPECT_FALSE(insert);
    EXPECT_EQ(fields, QStringLiteral("Sifra=P001\nNaziv=Prva/NL/Druga"));
    // A modal form is freed by the opening.
    QApplication::processEvents();
    EXPECT_TRUE(Forms().isEmpty());
}

TEST_F(EditOpening, ALookupWithoutAKeySaysTheRecordDoesNotExist)
{
    Open();
    TkSQLLookup lookup;
    // The key of a lookup is text, and "-1" counts as no key.
    lookup.ksViewId = 1;
    lookup.KeyValue = QStringLiteral("-1");
    dialogs.AnswerMessageBox(IDOK);
    // View and record are both passed as -1, so the lookup is the only source for them.
    EXPECT_EQ(dm->OpenEdit(nullptr, &lookup, -1, -1, false, QString(), QString(), QString(), false, false, -1, false, -1,
                           -1, -1, -1, false, -1, QString()),
              0);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Podatek ne obstaja."));
    EXPECT_TRUE(Forms().isEmpty());

    // With a key the lookup's record opens, the request naming it.
    lookup.KeyValue = QStringLiteral("2");
    // The spec id of the lookup travels in the request's edit context, which tells the server
    // which lookup the form was opened from.
    lookup.ksViewSpecId = 77;
    dm->ShowEdit(&lookup);
    ASSERT_EQ(Forms().size(), 1);
    const IXMLBody body = Forms().first()->Request.Body();
    EXPECT_EQ(body.MasterViewPosition(), 2);
    EXPECT_EQ(body.EditContext().Source_EDT_ksViewSpecId(), 77);
    EXPECT_EQ(Value(Forms().first(), "Sifra"), QStringLiteral("P002"));
}

TEST_F(EditOpening, ANewTreeRecordAsksForItsLeafValue)
{
    Open();
    QObject &sender = *main;
    {
        // Cancelled: no form.
        TRegisteredWindow<ISelectWizard> wizard(&TWizardWindows::SelectWizard, [](TFakeWindow<ISelectWizard> &) { return 2; });
        // The fake wizard's 2 counts as a cancel, and the opening stops there: the question comes
        // before the form is made.
        EXPECT_EQ(OpenForm(&sender, 21, -1, true), 0);
        EXPECT_EQ(wizard.Made, 1);
        EXPECT_EQ(wizard.Seen.Wizard.Title, QStringLiteral("Dodajanje novega zapisa"));
        EXPECT_EQ(wizard.Seen.PickValues, QStringLiteral("0;1"));
        EXPECT_TRUE(Forms().isEmpty());
    }
    // The first fake ended with its block, so this one answers the second opening. A result of 1
    // means the choice was taken, and it is read from ResultPickValue.
    TRegisteredWindow<ISelectWizard> wizard(&TWizardWindows::SelectWizard, [](TFakeWindow<ISelectWizard> &w) {
        w.ResultPickValue = QStringLiteral("1");
        return 1;
    });
    OpenForm(&sender, 21, -1, true);
    ASSERT_EQ(Forms().size(), 1);
    TClientEdit *form = Forms().first();
    // The answer is kept on the form. The record itself still shows the server's default, which is
    // why JeList is 0 below although 1 was chosen.
    EXPECT_EQ(form->Insert_IsLeaf, QStringLiteral("1"));
    // The server's new record: the default values under a key no record has.
    EXPECT_EQ(Value(form, "SkupinaId"), QStringLiteral("-1"));
    EXPECT_EQ(Value(form, "JeList"), QStringLiteral("0"));
}

TEST_F(EditOpening, ARecordTheServerDoesNotHaveGivesOneBoxAndNoForm)
{
    Open();
    QObject &sender = *main;
    dialogs.AnswerMessageBox(IDOK);
    // Comparing with the number of boxes shown so far proves that the failure is reported once,
    // and not again by each caller on the way out.
    const size_t shown = dialogs.Shown().size();
    EXPECT_EQ(OpenForm(&sender, 1, 999999, false), 0);
    ASSERT_EQ(dialogs.Shown().size(), shown + 1);
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("ne obstaja"))) << dialogs.Last().Text.toStdString();
    QApplication::processEvents();
    EXPECT_TRUE(Forms().isEmpty());
}

TEST_F(EditOpening, AViewTheServerAnswersWithAnotherViewKeepsTheOneAskedFor)
{
    Open();
    QObject &sender = *main;
    OpenForm(&sender, 4001, 1, false);
    ASSERT_EQ(Forms().size(), 1);
    TClientEdit *form = Forms().first();
    // The request follows the view the server answered with, here 1, while the view that was asked
    // for stays in Original_ksViewId. Code that needs the view of the caller has to read the
    // second one.
    EXPECT_EQ(form->Request.Body().Master_ksViewId(), 1);
    EXPECT_EQ(form->Original_ksViewId, 4001);
    EXPECT_EQ(Value(form, "Sifra"), QStringLiteral("P001"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Partner Kovinarstvo Kranj d.o.o."));
}

TEST_F(EditOpening, AReShowThatFailsFillsTheFormWithTheReason)
{
    Open();
    QObject &sender = *main;
    OpenForm(&sender, 1, 1, false);
    ASSERT_EQ(Forms().size(), 1);
    TClientEdit *form = Forms().first();
    ASSERT_TRUE(form->EditCreated);
    // The form is open and good at this point. Only its request is pointed at a record that does
    // not exist, so the show that follows has to load again and fail.
    form->Request.Body().Set_MasterViewPosition(999999);
    EXPECT_FALSE(form->praviFormShow(form, true, true, true, true, -1, false));
    // A form that is already on the screen is not closed by the failure. Its buttons are hidden
    // and the label with the reason covers the whole form, so that the old values can't be edited.
    EXPECT_TRUE(form->ButtonsPanel->isHidden());
    EXPECT_FALSE(form->TestLabel->text().isEmpty());
    EXPECT_EQ(form->TestLabel->geometry(), form->rect());
}

TEST_F(EditOpening, TheGridMarkerFocusesTheGridOfTheActiveTab)
{
    Open();
    main->show();
    QObject &sender = *main;
    OpenForm(&sender, 30, 1, false, QStringLiteral("ACTIVE_KSEDITTABID=5\nACTIVE_GRID=1"));
    ASSERT_EQ(Forms().size(), 1);
    TClientEdit *form = Forms().first();
    EXPECT_EQ(TClientEdit::EditTabId(form->ePageControl->currentWidget()), 5);
    ASSERT_NE(form->DetailFrame, nullptr);
    // The window's own focus widget is asked, not the application's, because it is known even when
    // the window is not the active one on the desktop.
    const QWidget *focused = form->window()->focusWidget();
    // The focus may sit on a child inside the grid instead of the grid itself, so both are
    // accepted.
    EXPECT_TRUE(focused && (focused == form->DetailFrame->Grid || form->DetailFrame->Grid->isAncestorOf(focused)))
            << (focused ? focused->metaObject()->className() : "none");
    // Reading the marker sets the tag to -715, as the first test shows. Here it is -1 again, so
    // the marker was used up when the grid got the focus.
    EXPECT_EQ(form->ActiveComp_Tag, -1);
}

// Two modal forms are nested: the invoice is opened at the end of the test, and its answer
// function opens a row of its grid, then a new row, each with an answer function of its own. The
// code therefore runs from the last xOpenEdit inwards.
TEST_F(EditOpening, ARowOfAGridOnAModalFormOpensModallyInPlaceAndItsKeyComesBack)
{
    Open();
    QObject &sender = *main;
    // The functions only collect values, and most checks come after the invoice is closed. A
    // failed ASSERT leaves just the function it is in, so the starting values, such as -1 for the
    // result, are ones that the later checks reject.
    bool rowModal = false, inPlace = false;
    int rowResult = -1, rowView = -1, rowId = -1, rowsBefore = -1, rowsAfter = -1, rowKey = -1;
    bool rowInsert = false;
    QString quantityAfter, nestedQuantity;
    bool invoiceChanged = false;
    int newRowKey = 0, newView = 0, newId = 0, newRows = 0;
    bool newInsert = true;
    QString fields = QStringLiteral("Kolicina");
    dialogs.AnswerModalForm([&](QDialog *dialog) {
        auto *invoice = dialog->findChild<TClientEdit *>();
        ASSERT_NE(invoice, nullptr);
        const TTabInfo *tab = invoice->TabInfo(QStringLiteral("5"));
        ASSERT_NE(tab, nullptr);
        // The tab is made current before DetailFrame is read, so that the frame is the grid of
        // this tab.
        invoice->ePageControl->setCurrentWidget(tab->TabSheet);
        TGridFrame *lines = invoice->DetailFrame;
        ASSERT_NE(lines, nullptr);
        ASSERT_TRUE(lines->IsOnEdit);
        rowsBefore = lines->ClientDataSet->RecordCount();
        dialogs.AnswerModalForm([&](QDialog *inner) {
            auto *row = inner->findChild<TClientEdit *>();
            ASSERT_NE(row, nullptr);
            rowModal = row->IsModal;
            // Both sides must hold the same data set object. The row form then edits the grid's
            // row itself, and there is no copy to merge back.
            inPlace = row->ClientDataSet.get() == lines->ClientDataSet.get();
            TField *quantity = row->ClientDataSet->FindField(QStringLiteral("Kolicina"));
            ASSERT_NE(quantity, nullptr);
            // The form may already have put the row into edit, so edit mode is started only from
            // browse.
            if (row->ClientDataSet->State() == dsBrowse)
                row->ClientDataSet->Edit();
            quantity->SetAsString(QStringLiteral("4"));
            row->ClientDataSet->Post();
            row->OkBtnClick(row->OkBtn);
        });
        lines->ClientDataSet->Last();
        rowKey = lines->ClientDataSet->FieldByName(QStringLiteral("PostavkaId"))->AsInteger();
        // Tells the grid which record is meant, with false for an existing one. The view and id
        // passed to xOpenEdit are -1, so both come from the grid, and they return as 4 and the
        // row's key.
        lines->SetLevelPosition(rowKey, false);
        // The modal argument is false here, and the row form is modal all the same, because the
        // form it is opened from is modal.
        rowResult = dm->xOpenEdit(invoice, lines, rowView, rowId, rowInsert, fields, QString(), QString(), QString(),
                                  false, false, -1, false, -1, -1, -1, -1, false, -1, QString());
        rowsAfter = lines->ClientDataSet->RecordCount();
        quantityAfter = lines->ClientDataSet->FieldByName(QStringLiteral("Kolicina"))->AsString();
        // The row went into the invoice's own lines: the invoice is changed and its lines hold the row.
        invoice->UpdateChanged();
        invoiceChanged = invoice->IsChanged;
        if (auto *nested = dynamic_cast<TDataSetField *>(invoice->ClientDataSet->FindField(QStringLiteral("Detail_4_5")))) {
            TClientDataSet *own = nested->NestedDataSet();
            // Looks for the row by key in the lines nested in the invoice's own record. If it is
            // not there the quantity stays empty and the check for 4 fails.
            if (own->Locate(QStringLiteral("PostavkaId"), Variant(rowKey), {}))
                nestedQuantity = own->FieldByName(QStringLiteral("Kolicina"))->AsString();
        }
        // A new row: the next negative key, and that key back.
        dialogs.AnswerModalForm([&](QDialog *inner) {
            auto *row = inner->findChild<TClientEdit *>();
            ASSERT_NE(row, nullptr);
            newRowKey = row->ClientDataSet->FieldByName(QStringLiteral("PostavkaId"))->AsInteger();
            row->OkBtnClick(row->OkBtn);
        });
        lines->SetLevelPosition(-1, true);
        // The variables still hold nothing useful for this call and are written by it, so they are
        // set back to "take it from the grid" before the new row.
        newView = -1, newId = -1;
        newInsert = true;
        QString none;
        dm->xOpenEdit(invoice, lines, newView, newId, newInsert, none, QString(), QString(), QString(), false, false, -1,
                      false, -1, -1, -1, -1, false, -1, QString());
        newRows = lines->ClientDataSet->RecordCount();
        // The invoice is changed by now, so a cancel would ask about saving. The mark keeps that
        // question away, and no third answer is needed.
        invoice->DoNotAskToSaveChanges = true;
        invoice->CancelBtnClick(invoice->CancelBtn);
    });
    int viewId = 30, id = 1;
    bool insert = false;
    QString none;
    dm->xOpenEdit(&sender, nullptr, viewId, id, insert, none, QString(), QString(), QString(), false, false, -1, true,
                  -1, -1, -1, -1, false, -1, QString());
    EXPECT_TRUE(rowModal);
    EXPECT_TRUE(inPlace);
    EXPECT_EQ(rowResult, 1);
    // The grid's own row changed; the form's level and key came back.
    EXPECT_EQ(rowsAfter, rowsBefore);
    EXPECT_EQ(quantityAfter, QStringLiteral("4"));
    EXPECT_EQ(nestedQuantity, QStringLiteral("4"));
    EXPECT_TRUE(invoiceChanged);
    EXPECT_EQ(rowView, 4);
    EXPECT_EQ(rowId, rowKey);
    EXPECT_FALSE(rowInsert);
    EXPECT_EQ(fields, QStringLiteral("Kolicina=4"));
    EXPECT_EQ(newRows, rowsBefore + 1);
    // The key starts as 0, so this check also fails if the answer function of the new row never
    // ran.
    EXPECT_LT(newRowKey, 0);
    EXPECT_EQ(newView, 4);
    EXPECT_EQ(newId, newRowKey);
    EXPECT_FALSE(newInsert);
}

TEST_F(EditOpening, AFormThatFailsStillTakesTheGridsActionNames)
{
    TGlavni *screen = OpenDemoScreen(26);
    TGridFrame *frame = screen->MasterFrame;
    frame->Standard_Update_Action = QStringLiteral("77");
    frame->Specific_Create_Action = QStringLiteral("78");
    // Points the grid at a record that does not exist, so the opening gets as far as making the
    // request and then fails.
    frame->SetLevelPosition(999999, false);
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_EQ(dm->OpenEdit(screen, frame, -1, 999999, false, QString(), QString(), QString(), false, false, -1, false, -1,
                           -1, -1, -1, false, -1, QString()),
              0);
    QApplication::processEvents();
    EXPECT_TRUE(Forms().isEmpty());
    // The names belong to one opening only. They are taken from the grid even when the form fails,
    // so they cannot act on the next record that is opened.
    EXPECT_TRUE(frame->Standard_Update_Action.isEmpty());
    EXPECT_TRUE(frame->Specific_Create_Action.isEmpty());
}

TEST(EditOpeningWindows, ASecondWindowAtTheSamePlaceMovesDownAndRight)
{
    TksDM module;
    ksDM = &module;
    const auto done = qScopeGuard([] { ksDM = nullptr; });
    TClientEdit first, second, third;
    for (TClientEdit *f : {&first, &second, &third}) {
        // The forms are built without the opening code, so each needs a request of its own before
        // a view id can be set in it.
        f->Request = module.GetNullRequest(*f->RequestDoc);
        f->setWindowFlag(Qt::Window);
        f->Request.Body().Set_Master_ksViewId(1);
        f->resize(300, 200);
    }
    first.move(100, 100);
    first.show();
    second.move(100, 100);
    second.show();
    // The two windows start at the same point, and the second moves by 20 both ways, from 100,100
    // to 120,120.
    EditOpeningCascade(second, 1);
    EXPECT_EQ(second.pos(), QPoint(120, 120));
    // At left 0 nothing moves.
    first.move(0, 300);
    third.move(0, 300);
    third.show();
    EditOpeningCascade(third, 1);
    EXPECT_EQ(third.pos(), QPoint(0, 300));
    // Near the screen's edge the window stays within it.
    const QSize area = first.screen()->availableGeometry().size();
    // The usual step of 20 would put the left edge at width - 290, and a window 300 wide would
    // then reach 10 past the area. Downwards it would reach 15 past. So the window ends flush with
    // the right and bottom edges instead.
    first.move(area.width() - 310, area.height() - 205);
    second.move(first.pos());
    EditOpeningCascade(second, 1);
    EXPECT_EQ(second.pos(), QPoint(area.width() - second.width(), area.height() - second.height()));
}

} // namespace
