// The edit form's toolbar, caption and keys over hand-filled metadata: which buttons a token list, the
// store context and the user's level give, the OK and Cancel texts of a sending form, the caption of a new,
// a viewed and a nested record, Enter and Escape by the view's settings, Tab in a date-time editor, the
// floating-point environment around a page load.
#include "tests/Client/edit/EditFormFixture.h"
#include "tests/Client/edit/ShownButtons.h"

#include "Client/controls/kDateTimeDE.h"
#include "Client/controls/kMaskEdit.h"
#include "Client/grid/TGridFrame.h"
#include "Client/session/TNameValueList.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/dbctrls/DBNavigator.h"
#include "Platform/xml/XMLDocument.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cfenv>

namespace {

// A form whose OK, Save and Down are counted instead of closing or saving.
class TCountingEdit : public TClientEdit
{
public:
    // SaveData and CancelData are counted on entry, so a save that is told to fail is counted too.
    int Saves = 0, Cancels = 0;
    // What SaveData returns. Setting it to false plays a save that failed, without any server.
    bool SaveResult = true;
    // Takes the place of the real save. Nothing is written or posted, so the datasets keep the
    // state they had before the call.
    bool SaveData(int, bool, bool, int, bool, bool) override
    {
        ++Saves;
        return SaveResult;
    }
    bool CancelData() override
    {
        ++Cancels;
        return true;
    }
};

// The view columns that the tests vary. What a test leaves alone gives a form with OK, Cancel and
// Save in module 15, and no titles or key commands.
struct TViewSettings
{
    QString Buttons = QStringLiteral("OK;CANCEL;SAVE");
    QString EditTitle, InsertTitle, OnEnter, OnEscape;
    int Module = 15;
};

// Tests fill the tables through View, and Reports where needed, before Form builds the form.
// ArrangeToolbar comes after the form's context is set, since the buttons depend on both.
class EditToolbar : public EditFormTest
{
protected:
    // The view 1 with its settings; the fields A and B (or the second one named) on one tab.
    void View(const TViewSettings &s, const QString &second = QStringLiteral("B"))
    {
        Metadata({TTabRow(1, QStringLiteral("Osnovno"))},
                 {TSpecRow(101, QStringLiteral("A")).With(QStringLiteral("EditEnabled"), QStringLiteral("1")),
                  TSpecRow(102, second).With(QStringLiteral("EditEnabled"), QStringLiteral("1"))});
        // The row carries the fixture's ViewId and not a fixed 1, so a test can change ViewId
        // before calling View and get the same view under another number.
        FillTable(dm->ksViewCDS.get(),
                  QStringLiteral("ksViewId:i;ksProgramModuleId:i;Caption:s;TreeIsLeafField:s;EditMinWidth:s;EditMinHeight:s;"
                                 "EditButtons:s;EditTitle:s;EditInsertTitle:s;OnEnter:s;OnEscape:s;MasterTable:s"),
                  {{Variant(ViewId), Variant(s.Module), Variant(QStringLiteral("Partnerji")), Variant(QString()), Variant(QString()),
                    Variant(QString()), Variant(s.Buttons), Variant(s.EditTitle), Variant(s.InsertTitle), Variant(s.OnEnter),
                    Variant(s.OnEscape), Variant(QStringLiteral("partner"))}});
        // Both modules are in the table each time. Module 15 has type 1 and module 16 type 2, the
        // type under which an ordinary user loses some of the listed buttons.
        FillTable(dm->ksProgramModuleCDS.get(), QStringLiteral("ksProgramModuleId:i;EditButtonsType:s"),
                  {{Variant(15), Variant(QStringLiteral("1"))}, {Variant(16), Variant(QStringLiteral("2"))}});
    }

    // Each row holds the report id, its view, DirectPrintUnavailable, SendByEmail and
    // GenerateDocument, in this order.
    void Reports(const std::vector<std::vector<Variant>> &rows)
    {
        FillTable(dm->ksReportCDS.get(),
                  QStringLiteral("ksReportId:i;ksViewId:i;DirectPrintUnavailable:s;SendByEmail:s;GenerateDocument:s"), rows);
    }
};

TEST_F(EditToolbar, TheTokensTheContextAndTheUsersLevelChooseTheButtons)
{
    struct TCase
    {
        const char *name;
        QString view, object, admin;
        int module = 15;
        bool nested = false;
        // A storeType of -1 stands for a form outside any store. The request then gets neither
        // value, and confirmation is ignored.
        int storeType = -1, confirmation = 0;
        QString shown;
    };
    // The shown names follow the toolbar and not the token list: "OK;PICK;COPY;INSERT;DUPLICATE"
    // gives Copy before Pick. Context can take buttons away, as a nested form loses Save, or add
    // one: the store to confirm shows RejectFromStoreBtn, which no token names, and drops
    // SAVETOSTORE and INSERT.
    const TCase cases[] = {
            {"plain", QStringLiteral("OK;CANCEL;SAVE"), {}, QStringLiteral("0"), 15, false, -1, 0,
             QStringLiteral("OkBtn,CancelBtn,SaveBtn")},
            {"nested", QStringLiteral("OK;CANCEL;SAVE"), {}, QStringLiteral("0"), 15, true, -1, 0, QStringLiteral("OkBtn,CancelBtn")},
            {"lower case", QStringLiteral("ok;cancel"), {}, QStringLiteral("0"), 15, false, -1, 0, QStringLiteral("OkBtn,CancelBtn")},
            {"the object's list", QStringLiteral("OK;CANCEL;SAVE"), QStringLiteral("CANCEL"), QStringLiteral("0"), 15, false, -1, 0,
             QStringLiteral("CancelBtn")},
            {"an empty object list", QStringLiteral("OK;CANCEL"), QStringLiteral(""), QStringLiteral("0"), 15, false, -1, 0,
             QStringLiteral("OkBtn,CancelBtn")},
            {"type 2 for a user", QStringLiteral("OK;PICK;COPY;INSERT;DUPLICATE"), {}, QStringLiteral("0"), 16, false, -1, 0,
             QStringLiteral("OkBtn,InsertBtn")},
            {"type 2 for an administrator", QStringLiteral("OK;PICK;COPY;INSERT;DUPLICATE"), {}, QStringLiteral("1"), 16, false,
             -1, 0, QStringLiteral("OkBtn,CopyBtn,PickBtn,InsertBtn,DuplicateBtn")},
            {"in a store to confirm", QStringLiteral("OK;CANCEL;SAVE;SAVETOSTORE;INSERT"), {}, QStringLiteral("0"), 15, false, 2,
             1, QStringLiteral("OkBtn,RejectFromStoreBtn,CancelBtn,SaveBtn")},
            {"in a store, not to confirm", QStringLiteral("OK;CANCEL"), {}, QStringLiteral("0"), 15, false, 3, 0,
             QStringLiteral("CancelBtn")},
            {"no grid to walk", QStringLiteral("OK;UP;DOWN"), {}, QStringLiteral("0"), 15, false, -1, 0, QStringLiteral("OkBtn")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TViewSettings s;
        s.Buttons = c.view;
        s.Module = c.module;
        View(s);
        // The object's row is there in every case, but it matters once SetObjectId(7) names it on
        // the form.
        FillTable(dm->ksObjectCDS.get(), QStringLiteral("ksObjectId:i;EditButtons:s"), {{Variant(7), Variant(c.object)}});
        dm->UserIsAdmin = c.admin;
        TClientEdit &f = Form(QStringLiteral("A;B"));
        f.IsFromEdit = c.nested;
        // isNull and not isEmpty: an object whose list is empty is a case of its own and has to
        // reach SetObjectId as well.
        if (!c.object.isNull())
            f.SetObjectId(7);
        if (c.storeType != -1) {
            f.Request.Body().EditContext().Set_Source_StoreType(c.storeType);
            f.Request.Body().EditContext().Set_Source_Store_ConfirmationType(c.confirmation);
        }
        f.Current_ksProgramModuleId = c.module;
        f.ArrangeToolbar();
        EXPECT_EQ(ShownButtons(f), c.shown);
        // Of the ten cases this holds for one, the ordinary user in module 16. The administrator
        // in the same module keeps the lookups unrestricted.
        EXPECT_EQ(f.RestrictLkpEdits, c.module == 16 && c.admin == QLatin1String("0"));
        // The keyboard actions follow their buttons.
        EXPECT_EQ(f.EditAction(QStringLiteral("OkBtnAction"))->isEnabled(), c.shown.contains(QLatin1String("OkBtn")));
        // An action must not stay live behind a hidden button. In the store to confirm INSERT is
        // in the view's list, yet the button is hidden and so the action has to be disabled.
        EXPECT_EQ(f.EditAction(QStringLiteral("InsertAction2"))->isEnabled(), c.shown.contains(QLatin1String("InsertBtn")));
    }
}

TEST_F(EditToolbar, ASendingFormCaptionsItsButtonsAndARejectingOneShowsItsPicture)
{
    TViewSettings s;
    // SEND and CLOSE have no buttons of their own. They show OkBtn and CancelBtn under other
    // texts, which is why the checks below look at those two.
    s.Buttons = QStringLiteral("SEND;CLOSE");
    View(s);
    TClientEdit &f = Form(QStringLiteral("A;B"));
    f.ArrangeToolbar();
    EXPECT_EQ(ShownButtons(f), QStringLiteral("OkBtn,CancelBtn"));
    EXPECT_EQ(f.OkBtn->text(), QStringLiteral("POŠLJI"));
    EXPECT_EQ(f.OkBtn->toolTip(), QStringLiteral("POŠLJI (CTRL+Y)"));
    EXPECT_EQ(f.CancelBtn->text(), QStringLiteral("PREKLIČI"));
    EXPECT_EQ(f.CancelBtn->toolTip(), QStringLiteral("PREKLIČI (CTRL+Q)"));
    EXPECT_TRUE(f.property("ToolbarListStyle").toBool());
    // Sending needs a change, as saving does.
    f.UpdateChanged();
    // No field was changed since the form was made, so UpdateChanged turns off the button and its
    // action together.
    EXPECT_FALSE(f.OkBtn->isEnabled());
    EXPECT_FALSE(f.EditAction(QStringLiteral("OkBtnAction"))->isEnabled());

    s.Buttons = QStringLiteral("OK;CANCEL;SAVE");
    View(s);
    TClientEdit &g = Form(QStringLiteral("A;B"));
    // Store type 2 with confirmation type 1 is the same context that brings up the reject button
    // in the table of cases above.
    g.Request.Body().EditContext().Set_Source_StoreType(2);
    g.Request.Body().EditContext().Set_Source_Store_ConfirmationType(1);
    QPixmap red(16, 16);
    red.fill(Qt::red);
    // Just index 1 is red, and nnImages leads number 42 to that index. A red pixel on the OK
    // button thus shows that the picture was found through the map. Both must be set before
    // ArrangeToolbar, which puts the icon on the button.
    dm->Images = {QPixmap(16, 16), red};
    dm->nnImages.SetValue(QStringLiteral("42"), QStringLiteral("1"));
    g.ArrangeToolbar();
    EXPECT_EQ(g.ToolbarButton(QStringLiteral("RejectFromStoreBtn"))->text(), QStringLiteral("ZAVRNI"));
    EXPECT_FALSE(g.property("ToolbarListStyle").toBool());
    // Checks the lookup by itself first, so that a wrong icon in the next line is not caused by
    // the map.
    ASSERT_EQ(dm->GetImageIndex(42), 1);
    EXPECT_EQ(g.OkBtn->icon().pixmap(16, 16).toImage().pixel(4, 4), QColor(Qt::red).rgb());
}

TEST_F(EditToolbar, PrintingFollowsTheViewsReports)
{
    struct TCase
    {
        const char *name;
        std::vector<std::vector<Variant>> reports;
        QString shown;
    };
    // Every case asks for PRINT and PREVIEW, and the reports decide what comes of it. The report
    // of view 2 adds nothing to view 1. In the last case DirectPrintUnavailable 1 takes both print
    // buttons away, while GenDocBtn and EmailDocBtn appear without a token.
    const TCase cases[] = {
            {"only a report that cannot print", {{Variant(1), Variant(1), Variant(QStringLiteral("4")), Variant(QStringLiteral("0")), Variant(QStringLiteral("0"))}},
             QStringLiteral("OkBtn")},
            {"a printable report", {{Variant(1), Variant(1), Variant(QStringLiteral("0")), Variant(QStringLiteral("0")), Variant(QStringLiteral("0"))}},
             QStringLiteral("OkBtn,PrintBtn,PreviewBtn")},
            {"another view's report", {{Variant(1), Variant(2), Variant(QStringLiteral("0")), Variant(QStringLiteral("1")), Variant(QStringLiteral("1"))}},
             QStringLiteral("OkBtn")},
            {"by e-mail and as a document", {{Variant(1), Variant(1), Variant(QStringLiteral("1")), Variant(QStringLiteral("2")), Variant(QStringLiteral("1"))}},
             QStringLiteral("OkBtn,GenDocBtn,EmailDocBtn")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TViewSettings s;
        s.Buttons = QStringLiteral("OK;PRINT;PREVIEW");
        View(s);
        Reports(c.reports);
        TClientEdit &f = Form(QStringLiteral("A;B"));
        f.ArrangeToolbar();
        EXPECT_EQ(ShownButtons(f), c.shown);
        // The print shortcut is tied to the button, so a view with no printable report must not
        // print by key either.
        EXPECT_EQ(f.EditAction(QStringLiteral("PrintAction"))->isEnabled(), c.shown.contains(QLatin1String("PrintBtn")));
    }
}

TEST_F(EditToolbar, TheCaptionOfANewAViewedAndANestedRecord)
{
    TViewSettings s;
    // The name in brackets is replaced by the record's field value: with Kovinar in A, "Partner
    // [A]" becomes "Partner Kovinar".
    s.EditTitle = QStringLiteral("Partner [A]");
    s.InsertTitle = QStringLiteral("Nov partner");
    View(s);
    // At structure 001.075 a new record takes the evaluated edit title after " ++ ".
    dm->StructureVersions.SetValue(QStringLiteral("2"), QStringLiteral("002.052"));
    TClientEdit &f = Form(QStringLiteral("A;B"), true, {QStringLiteral("Kovinar")});
    f.SetEditCaption();
    EXPECT_EQ(f.windowTitle(), QStringLiteral(" ++ Partner Kovinar"));
    // An older structure uses the insert title.
    dm->StructureVersions.SetValue(QStringLiteral("2"), QStringLiteral("001.070"));
    // The same form is captioned a second time. The structure version is read at each call, so the
    // lower one takes effect without a new form.
    f.SetEditCaption();
    EXPECT_EQ(f.windowTitle(), QStringLiteral(" ++ Nov partner"));

    TClientEdit &g = Form(QStringLiteral("A;B"), false, {QStringLiteral("Kovinar")});
    // View mode puts its own prefix before the evaluated edit title, where a new record has the
    // plus signs.
    g.ShowInViewMode = true;
    g.SetEditCaption();
    EXPECT_EQ(g.windowTitle(), QStringLiteral("[VPOGLED] Partner Kovinar"));

    // A row of a grid on an invoice's form: the invoice's caption, an arrow, the row's.
    TClientEdit invoice;
    invoice.setWindowTitle(QStringLiteral("Račun 2024-0001"));
    TGridFrame frame;
    frame.IsOnEdit = true;
    frame.ParentEdit = &invoice;
    TClientEdit &line = Form(QStringLiteral("A;B"), false, {QStringLiteral("Vijak")});
    // This link makes the record a nested one. The caption goes from the sender frame to its
    // ParentEdit, takes that window's title and sets the row's own title after the arrow.
    line.SenderComponent = &frame;
    line.SetEditCaption();
    EXPECT_EQ(line.windowTitle(), QStringLiteral("Račun 2024-0001 --> Partner Vijak"));
}

TEST_F(EditToolbar, EnterAndEscapeRunTheViewsCommands)
{
    TViewSettings s;
    s.OnEnter = QStringLiteral("5");
    s.OnEscape = QStringLiteral("1");
    View(s);
    auto made = std::make_unique<TCountingEdit>();
    TCountingEdit *f = made.get();
    // The form now belongs to the fixture. The raw pointer f is kept because the counters are
    // members of the derived class.
    Form(QStringLiteral("A;B"), false, {}, std::move(made));
    f->resize(600, 400);
    f->show();
    f->DoAfterCreate(f);
    f->activateWindow();
    QApplication::processEvents();
    QWidget *a = f->CompListControl(QStringLiteral("A"));
    QWidget *b = f->CompListControl(QStringLiteral("B"));
    ASSERT_TRUE(a && b);
    a->setFocus();
    QApplication::processEvents();
    // The key handling goes by the focused control. Where the display gives the window no focus
    // the test is skipped, since the checks would say nothing about the form.
    if (QApplication::focusWidget() != a)
        GTEST_SKIP() << "no focus on this display";
    // A memo holding text takes Enter as its line break.
    {
        auto *memo = new QPlainTextEdit(b->parentWidget());
        memo->setPlainText(QStringLiteral("vrstica"));
        memo->show();
        memo->setFocus();
        QApplication::processEvents();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // False means the form left the key alone, so that the memo can put in its line break.
        EXPECT_FALSE(f->FormKeyDown(&enter));
        // Removed before the walk through the fields, so that B is again the last control Enter
        // can reach.
        delete memo;
    }
    a->setFocus();
    QApplication::processEvents();
    int oks = 0, cancels = 0;
    QObject::connect(f->OkBtn, &QPushButton::clicked, [&oks] { ++oks; });
    QObject::connect(f->CancelBtn, &QPushButton::clicked, [&cancels] { ++cancels; });
    // Escape cancels by the view's OnEscape.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Enter in the middle moves on; in the last field it presses OK.
    auto press = [](QWidget *w, int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    // With OnEnter 5 the first Enter moves the focus from A to B and clicks nothing. The second
    // one, in the last field, clicks OK once.
    press(a, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), b);
    EXPECT_EQ(oks, 0);
    press(b, Qt::Key_Return);
    EXPECT_EQ(oks, 1);
    // With a list dropped down Escape is the list's own: the form cancels nothing.
    {
        QMenu list;
        list.addAction(QStringLiteral("Prva"));
        list.popup(f->mapToGlobal(QPoint(10, 10)));
        QApplication::processEvents();
        // Some displays open no popup. The check is made just where one is really active, for
        // otherwise Escape would rightly cancel the form.
        if (QApplication::activePopupWidget()) {
            EXPECT_FALSE(f->FormKeyDown(&escape));
            EXPECT_EQ(cancels, 0);
        }
        // The list has to be gone before the next Escape, or that key would again be the list's.
        list.close();
        QApplication::processEvents();
    }
    EXPECT_TRUE(f->FormKeyDown(&escape));
    EXPECT_EQ(cancels, 1);
}

TEST_F(EditToolbar, ADetailGridsPlainKeyShortcutFiresAndAModifiedOneDoesNot)
{
    View(TViewSettings{});
    TClientEdit &f = Form(QStringLiteral("A;B"));
    f.resize(600, 400);
    f.show();
    auto *frame = new TGridFrame(&f);
    // The form looks for the shortcuts in its DetailFrame, so the frame is hung there by hand.
    f.DetailFrame = frame;
    frame->nnShortCuts = std::make_unique<TNameValueList>();
    // The key's name leads to the number 7, and the number to the button named ObjectActivity7
    // below. If one of the two numbers is changed, the other must follow.
    frame->nnShortCuts->Add(QStringLiteral("F5"), QStringLiteral("7"));
    auto *button = new QPushButton(QStringLiteral("Potrdi"), frame);
    button->setObjectName(QStringLiteral("ObjectActivity7"));
    auto *grid = new QLineEdit(frame);
    grid->setObjectName(QStringLiteral("Grid"));
    frame->show();
    f.activateWindow();
    grid->setFocus();
    QApplication::processEvents();
    if (QApplication::focusWidget() != grid)
        GTEST_SKIP() << "no focus on this display";
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    QKeyEvent ctrlF5(QEvent::KeyPress, Qt::Key_F5, Qt::ControlModifier);
    // Ctrl+F5 is not F5: the modifier keeps the key from matching, and the form reports it as not
    // handled.
    EXPECT_FALSE(f.FormKeyDown(&ctrlF5));
    EXPECT_EQ(clicks, 0);
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    EXPECT_TRUE(f.FormKeyDown(&f5));
    EXPECT_EQ(clicks, 1);
    // A disabled button is not pressed.
    button->setEnabled(false);
    // False and not just no click: the key stays free for others when its button cannot be
    // pressed.
    EXPECT_FALSE(f.FormKeyDown(&f5));
    EXPECT_EQ(clicks, 1);
    // The pointer was set by hand and is taken back by hand. The frame itself goes with the form,
    // as its child.
    f.DetailFrame = nullptr;
}

TEST_F(EditToolbar, EnterOfCode7WeighsTheQuantitiesInTheLastField)
{
    TViewSettings s;
    s.OnEnter = QStringLiteral("7");
    s.Buttons = QStringLiteral("OK;CANCEL;SAVE;INSERT;DUPLICATE;UP;DOWN");
    View(s);
    struct TCase
    {
        // What is left is Order less Pack less Quantity. 10 - 4 - 6 = 0 means the row is finished,
        // so the next row or OK follows. 10 - 4 - 5 = 1 leaves something, so the record is
        // duplicated, although a second row exists.
        const char *Order, *Pack, *Quantity;
        bool SecondRow;
        const char *Clicked;
    } cases[] = {
            {"10", "4", "6", true, "DownBtn"},  // nothing left: saved, on to the next row
            {"10", "4", "6", false, "OkBtn"},   // the last row: OK
            {"10", "4", "5", true, "DuplicateBtn"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Clicked);
        auto made = std::make_unique<TCountingEdit>();
        TCountingEdit *f = made.get();
        // The view has controls for A and B alone. The three quantities are dataset fields without
        // a control, so B stays the last field and Enter there sets off the weighing.
        Form(QStringLiteral("A;B;OrderQuantity;PackQuantity;Quantity"), false,
             {QStringLiteral("a"), QStringLiteral("b"), QString::fromLatin1(c.Order), QString::fromLatin1(c.Pack),
              QString::fromLatin1(c.Quantity)},
             std::move(made));
        if (c.SecondRow) {
            f->ClientDataSet->AppendRecord({Variant(QStringLiteral("a2")), Variant(QStringLiteral("b2")), Variant(QStringLiteral("1")),
                                            Variant(QStringLiteral("0")), Variant(QStringLiteral("0"))});
            // Back to the row with the case's quantities, which now has another row after it to
            // move on to.
            f->ClientDataSet->First();
        }
        f->resize(600, 400);
        f->show();
        f->DoAfterCreate(f);
        f->ArrangeToolbar();
        f->activateWindow();
        QApplication::processEvents();
        // The quantities are the record's; B is the form's last field.
        QWidget *b = f->CompListControl(QStringLiteral("B"));
        ASSERT_TRUE(b);
        b->setFocus();
        QApplication::processEvents();
        if (QApplication::focusWidget() != b)
            GTEST_SKIP() << "no focus on this display";
        QStringList clicked;
        // The listeners stand on all three candidate buttons, so the comparison below also catches
        // a second click or a click on the wrong one.
        for (const char *name : {"OkBtn", "DownBtn", "DuplicateBtn"})
            if (QPushButton *button = f->ToolbarButton(QLatin1String(name)))
                QObject::connect(button, &QPushButton::clicked, [&clicked, name] { clicked << QLatin1String(name); });
        // The appended row counts as a change: saving it is agreed to; the button's own question after it is
        // declined, so that no re-show runs.
        if (c.SecondRow && QLatin1String(c.Clicked) == QLatin1String("DownBtn"))
            dialogs.AnswerMessageBox(IDYES);
        // The answers are used in the order they are queued. The Down case therefore has its yes
        // first and this refusal second, the Duplicate case has the refusal alone, and OK expects
        // no question.
        if (QLatin1String(c.Clicked) != QLatin1String("OkBtn"))
            dialogs.AnswerMessageBoxEscape();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(b, &enter);
        EXPECT_EQ(clicked, QStringList{QLatin1String(c.Clicked)});
        if (QLatin1String(c.Clicked) == QLatin1String("DownBtn")) {
            EXPECT_GE(f->Saves, 1) << "saved before the next row";
        }
        // A leftover answer would mean that an expected question was never asked.
        EXPECT_EQ(dialogs.PendingAnswers(), 0);
        // Each case needs a fresh form. The old one goes while clicked, to which its connections
        // refer, still exists.
        form.reset();
    }
}

TEST_F(EditToolbar, TabInADateTimeEditorsDatePartStaysInTheEditor)
{
    View(TViewSettings{});
    TClientEdit &f = Form(QStringLiteral("A;B"));
    // Both editors are made here as children of the form and not from the metadata, so their two
    // parts can be focused directly.
    auto *dt = new TkDateTimeDE(&f);
    auto *plain = new QLineEdit(&f);
    f.resize(400, 300);
    f.show();
    f.activateWindow();
    f.EditActivated = true;
    QApplication::processEvents();
    struct TCase
    {
        const char *name;
        QWidget *focus;
        int key;
        bool next;
    };
    // The editor has a date part followed by a time part. Tab from the date and Shift+Tab from the
    // time stay inside it, so next is false. Tab from the time and Shift+Tab from the date leave
    // it, as any Tab leaves a plain edit.
    const TCase cases[] = {
            {"Tab in the date part", dt->DateEdit(), Qt::Key_Tab, false},
            {"Shift+Tab in the date part", dt->DateEdit(), Qt::Key_Backtab, true},
            {"Shift+Tab in the time part", dt->TimeEdit(), Qt::Key_Backtab, false},
            {"Tab in the time part", dt->TimeEdit(), Qt::Key_Tab, true},
            {"Tab in a plain edit", plain, Qt::Key_Tab, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        c.focus->setFocus();
        QApplication::processEvents();
        if (QApplication::focusWidget() != c.focus || QApplication::applicationState() != Qt::ApplicationActive)
            GTEST_SKIP() << "no focus on this display";
        // Starts from the opposite of the expected value, so a CMDialogKey that does not set the
        // flag fails in each case.
        f.GoToNextComponent = !c.next;
        QKeyEvent tab(QEvent::KeyPress, c.key, c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        f.CMDialogKey(&tab);
        EXPECT_EQ(f.GoToNextComponent, c.next);
    }
}

TEST_F(EditToolbar, CtrlSSendsToTheStoreWhenSaveIsHidden)
{
    TViewSettings s;
    // There is no SAVE token, so the save key has no Save button to stand for and goes to
    // SendToStoreBtn.
    s.Buttons = QStringLiteral("OK;SENDTOSTORE");
    View(s);
    auto made = std::make_unique<TCountingEdit>();
    TCountingEdit *counting = made.get();
    TClientEdit &f = Form(QStringLiteral("A;B"), false, {}, std::move(made));
    f.ArrangeToolbar();
    EXPECT_EQ(ShownButtons(f), QStringLiteral("OkBtn,SendToStoreBtn"));
    // The action is off while the record is unchanged. The edit and the UpdateChanged after it
    // turn it on.
    f.ClientDataSet->Edit();
    f.ClientDataSet->FieldByName(QStringLiteral("A"))->SetAsString(QStringLiteral("novo"));
    f.UpdateChanged();
    QAction *save = f.EditAction(QStringLiteral("SaveAction"));
    // Triggering a disabled action does nothing, so the checks after it would fail without showing
    // the reason.
    ASSERT_TRUE(save->isEnabled());
    save->trigger();
    EXPECT_EQ(f.ModalResult, 8);
    EXPECT_EQ(counting->Saves, 1);
}

TEST_F(EditToolbar, WithoutAnOpeningGridTheHintsHaveNoPositionAndMovingIsRefused)
{
    View(TViewSettings{});
    TClientEdit &f = Form(QStringLiteral("A;B"));
    f.UpdateNavigationHints();
    // The hint is the bare text with its shortcut, since without an opening grid there is no row
    // number to add.
    EXPECT_EQ(f.ToolbarButton(QStringLiteral("DownBtn"))->toolTip(), QStringLiteral("Naslednji zapis (CTRL+R)"));
    EXPECT_EQ(f.ToolbarButton(QStringLiteral("UpBtn"))->toolTip(), QStringLiteral("Prejšnji zapis (CTRL+L)"));
    dialogs.AnswerMessageBox(IDOK);
    // UpBtnClick serves several commands and tells them apart by the action it is given. Here it
    // is the move down, in later tests the insert and the duplicate.
    f.UpBtnClick(f.EditAction(QStringLiteral("DownAction")));
    ASSERT_FALSE(dialogs.Shown().empty());
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Premikanje ni možno."));
}

TEST_F(EditToolbar, InsertingIntoAReadOnlyTableIsRefused)
{
    View(TViewSettings{});
    TClientEdit &f = Form(QStringLiteral("A;B"));
    f.TableIsReadOnly = true;
    dialogs.AnswerMessageBox(IDOK);
    f.UpBtnClick(f.EditAction(QStringLiteral("InsertAction")));
    ASSERT_FALSE(dialogs.Shown().empty());
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Dodajanje zapisov ni možno."));
    // The refusal comes before the request is touched: the form still stands on its record and not
    // on a new one.
    EXPECT_FALSE(f.Request.Body().MasterViewIsInsert());
}

TEST_F(EditToolbar, DuplicatingOnView12008FocusesThePartnersName)
{
    // View 1 goes through the same steps as a counter-check: there the duplicate must not put the
    // focus on the partner.
    for (const int view : {12008, 1}) {
        SCOPED_TRACE(view);
        TViewSettings s;
        s.Buttons = QStringLiteral("OK;CANCEL;DUPLICATE");
        // Set before View, which writes this number into the view's row.
        ViewId = view;
        View(s, QStringLiteral("PartnerName"));
        TClientEdit &f = Form(QStringLiteral("A;PartnerName"), false, {QStringLiteral("a"), QStringLiteral("Kovinar")});
        f.resize(600, 400);
        f.show();
        f.DoAfterCreate(&f);
        f.ArrangeToolbar();
        f.activateWindow();
        QWidget *a = f.CompListControl(QStringLiteral("A"));
        QWidget *partner = f.CompListControl(QStringLiteral("PartnerName"));
        ASSERT_TRUE(a && partner);
        // The focus starts on A, so that finding it on the partner afterwards can be put down to
        // the duplicate.
        a->setFocus();
        QApplication::processEvents();
        if (QApplication::focusWidget() != a)
            GTEST_SKIP() << "no focus on this display";
        f.UpBtnClick(f.EditAction(QStringLiteral("DuplicateAction")));
        QApplication::processEvents();
        // A new record, filled from the copy; the copy is gone afterwards.
        EXPECT_TRUE(f.Request.Body().MasterViewIsInsert());
        // The new record has no row in the opening grid yet, hence -1.
        EXPECT_EQ(f.Request.Body().MasterViewPosition(), -1);
        EXPECT_TRUE(f.InternalClipBoard.isEmpty());
        EXPECT_FALSE(f.DoPasteFromInternal);
        QWidget *focus = QApplication::focusWidget();
        // The control may hold an inner editor that has the real focus, so a descendant counts as
        // well.
        const bool onPartner = focus && (focus == partner || partner->isAncestorOf(focus));
        EXPECT_EQ(onPartner, view == 12008);
        form.reset();
    }
}

TEST_F(EditToolbar, TheDetailNavigatorSavesTheWholeFormAndShowsItAgain)
{
    View(TViewSettings{});
    auto made = std::make_unique<TCountingEdit>();
    TCountingEdit *f = made.get();
    Form(QStringLiteral("A;B"), false, {}, std::move(made));
    // The record's lines in the grid of an edit tab.
    auto *frame = new TGridFrame(f);
    frame->ParentEdit = f;
    // With ParentEdit and IsOnEdit the frame counts as a grid inside this form. Both are set
    // before AfterCreate and before the navigator is bound.
    frame->IsOnEdit = true;
    frame->AfterCreate(f);
    f->BindDetailNavigator(*frame);
    TClientDataSet *lines = frame->ClientDataSet.get();
    lines->SetData(TestPacket(QStringLiteral("L:s"), {{Variant(QStringLiteral("1"))}, {Variant(QStringLiteral("2"))},
                                                       {Variant(QStringLiteral("3"))}, {Variant(QStringLiteral("4"))}}));
    lines->First();
    TDBNavigator &nav = *frame->Navigator;
    // The starting count. Later checks compare with it, because the form has already been shown
    // some number of times.
    const int shows = f->PageControlChangeRuns;

    // An unchanged record: the grid moves, nothing is saved or shown again.
    EXPECT_TRUE(nav.BtnClick(nbNext));
    // BtnClick returned true, so the navigator made its own move, from row 1 to row 2.
    EXPECT_EQ(lines->RecNo(), 2);
    EXPECT_EQ(f->Saves, 0);
    EXPECT_EQ(f->PageControlChangeRuns, shows);

    // Post saves the whole form and leaves the row to it; Cancel cancels the form.
    lines->Edit();
    lines->FieldByName(QStringLiteral("L"))->SetAsString(QStringLiteral("x"));
    EXPECT_FALSE(nav.BtnClick(nbPost));
    EXPECT_EQ(f->Saves, 1);
    // The false from BtnClick keeps the navigator from posting the row itself. The counting save
    // posts nothing either, so the row is still being edited.
    EXPECT_EQ(lines->State(), dsEdit);
    EXPECT_FALSE(nav.BtnClick(nbCancel));
    EXPECT_EQ(f->Cancels, 1);
    EXPECT_EQ(lines->State(), dsEdit);
    // Drops the row's edit, so that in the next step the changed record alone calls for a save.
    lines->Cancel();

    // A changed record is saved before the move and shown again on the row moved to.
    f->ClientDataSet->Edit();
    f->ClientDataSet->FieldByName(QStringLiteral("A"))->SetAsString(QStringLiteral("novo"));
    EXPECT_TRUE(nav.BtnClick(nbNext));
    EXPECT_EQ(f->Saves, 2);
    EXPECT_GT(f->PageControlChangeRuns, shows);
    // The move went from row 2 to row 3 and survived the second showing of the form, which must
    // not put the grid back on its first row.
    EXPECT_EQ(lines->RecNo(), 3);
    // A save that fails keeps the grid where it is.
    f->SaveResult = false;
    EXPECT_FALSE(nav.BtnClick(nbNext));
    EXPECT_EQ(f->Saves, 3);
    // The save was tried, as the third count shows, but the grid stayed on row 3. Row 4 exists, so
    // it was the failed save and not the end of the data that stopped the move.
    EXPECT_EQ(lines->RecNo(), 3);
}

TEST_F(EditToolbar, APageLoadMasksFloatingPointExceptionsAndRestoresThem)
{
    View(TViewSettings{});
    TClientEdit &f = Form(QStringLiteral("A;B"));
    // The exception mask belongs to the thread and not to the form. It is kept here and put back
    // at the end, so that the tests after this one run under the settings they had.
    std::fenv_t outer;
    std::fegetenv(&outer);
    // Masked already: nothing to change.
    fedisableexcept(FE_ALL_EXCEPT);
    f.SetFPUControlWord();
    EXPECT_FALSE(f.DoChange8087CW);
    // With one exception enabled there is something to mask. The flag then records that a restore
    // is due, and the restore clears it again.
    feenableexcept(FE_DIVBYZERO);
    f.SetFPUControlWord();
    EXPECT_TRUE(f.DoChange8087CW);
    EXPECT_EQ(fegetexcept(), 0);
    f.RestoreFPUControlWord();
    EXPECT_FALSE(f.DoChange8087CW);
    // The restore brings back just the one exception that was on before the call, not the whole
    // set.
    EXPECT_EQ(fegetexcept(), FE_DIVBYZERO);
    std::fesetenv(&outer);
}

} // namespace
