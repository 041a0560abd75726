// The links to the edited record: a partner's form against the stand-in, its link keys and texts, the
// sub-menu's items of an invoice reached from its partner, the menu's texts, and the focused control's
// selection in the links and the pinned tabs.
#include "Client/edit/TClientEdit.h"
#include "Client/edit/TClientEditLinks.h"
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TksDM.h"
#include "Client/shell/Mainp.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Variant.h"
#include "tests/Client/edit/EditFormsSession.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

class EditLinks : public EditFormsSessionTest
{
protected:
    TClientEdit *PartnerForm()
    {
        TGlavni *screen = OpenDemoScreen(11);
        TGridFrame *frame = screen->MasterFrame;
        EXPECT_TRUE(frame->ClientDataSet->Locate(QStringLiteral("PartnerId"), Variant(1), {}));
        dm->OpenEdit(frame, nullptr, 1, 1, false, QString(), QString(), QString(), false, false, -1, false, -1, -1, -1, -1,
                     false, -1, QString());
        return OpenedForm(1, 1);
    }
    // The link's pairs after "?" as "key=value" lines.
    static QStringList Pairs(const QString &link) { return link.section(QLatin1Char('?'), 1).split(QLatin1Char('&')); }
    // The pairs of the focused control and its selection.
    static QStringList FocusPairs(const QString &link)
    {
        return Pairs(link).filter(QRegularExpression(QStringLiteral("^ActiveComp")));
    }
    // The first visible, enabled edit box of the form that carries a tag.
    static QLineEdit *TaggedEdit(TClientEdit *form)
    {
        for (QLineEdit *e : form->findChildren<QLineEdit *>())
            if (e->isVisible() && e->isEnabled() && e->property("Tag").toInt() > 0 && !e->text().isEmpty() &&
                !qobject_cast<QWidget *>(e->parent())->inherits("QAbstractSpinBox"))
                return e;
        return nullptr;
    }
    static QStringList Texts(const QMenu *menu)
    {
        QStringList out;
        for (QAction *a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
};

TEST_F(EditLinks, TheRecordsOwnLinkAndItsTexts)
{
    TClientEdit *form = PartnerForm();
    ASSERT_NE(form, nullptr);
    QAction command(QStringLiteral("By Email ..."));
    form->ActivePageTag = 4;
    QApplication::setActiveWindow(nullptr);
    const TRecordLink mail = BuildRecordLink(*form, &command, TRecordLinkWay::Email);
    EXPECT_TRUE(mail.Link.startsWith(QStringLiteral("dv:") + dm->SQLDatabaseName + QLatin1Char('?'))) << mail.Link.toStdString();
    // No control has the focus: the active control and its selection are left out.
    EXPECT_EQ(Pairs(mail.Link), (QStringList{QStringLiteral("ConnectionType=") + dm->ConnectionType,
                                             QStringLiteral("ConnectionAddress=") + Url(), QStringLiteral("ViewId=1"),
                                             QStringLiteral("PositionId=1"), QStringLiteral("ActivePage=4")}))
            << mail.Link.toStdString();
    // The plain command's own hint, which the form leaves empty; the clipboard and desktop take the caption.
    EXPECT_EQ(mail.Text, QString());
    EXPECT_EQ(BuildRecordLink(*form, &command, TRecordLinkWay::Clipboard).Text, form->windowTitle());

    // An activity item runs its activity; the desktop's text has no colon.
    QAction activity(QStringLiteral("&Opomni"));
    activity.setProperty("Tag", 512);
    const TRecordLink act = BuildRecordLink(*form, &activity, TRecordLinkWay::Desktop);
    EXPECT_TRUE(Pairs(act.Link).contains(QStringLiteral("ActionId=512")));
    EXPECT_EQ(act.Text, QStringLiteral("Opomni  ") + form->windowTitle());
    EXPECT_EQ(BuildRecordLink(*form, &activity, TRecordLinkWay::Email).Text, QStringLiteral("Opomni:  ") + form->windowTitle());

    // The record the form was reached from: its view and its key field's value.
    form->Original_ksViewId = 2;
    form->Original_PrimaryIndexFields = QStringLiteral("PartnerId");
    QAction source(QStringLiteral("Partnerji"));
    source.setProperty("Tag", -2);
    source.setStatusTip(QStringLiteral("Kovinar d.o.o."));
    const TRecordLink src = BuildRecordLink(*form, &source, TRecordLinkWay::Email);
    EXPECT_TRUE(Pairs(src.Link).contains(QStringLiteral("ViewId=2")));
    EXPECT_TRUE(Pairs(src.Link).contains(QStringLiteral("PositionId=1")));
    EXPECT_FALSE(src.Link.contains(QStringLiteral("ActionId")));
    EXPECT_EQ(src.Text, QStringLiteral("Kovinar d.o.o."));
    EXPECT_EQ(BuildRecordLink(*form, &source, TRecordLinkWay::Clipboard).Text, QStringLiteral("Partnerji"));

    // A new record gets no sub-menu.
    form->Request.Body().Set_MasterViewIsInsert(true);
    QAction item(QStringLiteral("By Email ..."));
    EXPECT_FALSE(FillSendToItem(*form, &item, TRecordLinkWay::Email));
    EXPECT_EQ(item.menu(), nullptr);
}

TEST_F(EditLinks, TheFocusedControlsSelection)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit(QStringLiteral("Kovinarstvo Kranj"), &window);
    edit->setProperty("Tag", 7);
    auto *check = new QCheckBox(&window);
    check->setProperty("Tag", 8);
    layout->addWidget(edit);
    layout->addWidget(check);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    edit->setSelection(3, 5);
    ASSERT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(ScreenActiveControlTag(), 7);
    EXPECT_EQ(ScreenActiveControlSelStart(), 3);
    EXPECT_EQ(ScreenActiveControlSelLength(), 5);
    check->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), check);
    EXPECT_EQ(ScreenActiveControlTag(), 8);
    EXPECT_EQ(ScreenActiveControlSelStart(), -1);
    EXPECT_EQ(ScreenActiveControlSelLength(), -1);
}

TEST_F(EditLinks, TheMenusCommandsCarryTheirTexts)
{
    TClientEdit *form = PartnerForm();
    ASSERT_NE(form, nullptr);
    QPushButton *button = form->ToolbarButton(QStringLiteral("SendLinkBtn"));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->menu(), nullptr);
    EXPECT_EQ(Texts(button->menu()), (QStringList{QStringLiteral("Pošlji bližnjico po E-pošti"),
                                                  QStringLiteral("Pošlji bližnjico v odložišče"),
                                                  QStringLiteral("Ustvari bližnjico na namizju")}));
}

TEST_F(EditLinks, TheFormsFocusedControlGoesIntoTheLinkAndThePinnedTab)
{
    TClientEdit *form = PartnerForm();
    ASSERT_NE(form, nullptr);
    form->window()->show();
    QLineEdit *edit = TaggedEdit(form);
    ASSERT_NE(edit, nullptr);
    const QString tag = QString::number(edit->property("Tag").toInt());
    QApplication::setActiveWindow(form->window());
    edit->setFocus();
    edit->setSelection(1, 3);
    ASSERT_EQ(QApplication::focusWidget(), edit);
    QAction command;
    EXPECT_EQ(FocusPairs(BuildRecordLink(*form, &command, TRecordLinkWay::Email).Link),
              (QStringList{QStringLiteral("ActiveComp=") + tag, QStringLiteral("ActiveCompSelStart=1"),
                           QStringLiteral("ActiveCompSelLength=3")}));
    // The main window's pinned tab reads the same values.
    int image = -1;
    QString caption;
    EXPECT_EQ(FocusPairs(main->PinnedTabLink(form, image, caption)),
              (QStringList{QStringLiteral("ActiveComp=") + tag, QStringLiteral("ActiveCompSelStart=1"),
                           QStringLiteral("ActiveCompSelLength=3")}));

    // A check box has no selection: both are left out.
    auto *check = new QCheckBox(edit->parentWidget());
    check->setProperty("Tag", 9901);
    check->show();
    check->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), check);
    EXPECT_EQ(FocusPairs(BuildRecordLink(*form, &command, TRecordLinkWay::Clipboard).Link),
              QStringList{QStringLiteral("ActiveComp=9901")});

    // A control of another window is none of the form's.
    QWidget other;
    auto *foreign = new QLineEdit(QStringLiteral("drugje"), &other);
    foreign->setProperty("Tag", 7);
    other.show();
    QApplication::setActiveWindow(&other);
    foreign->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), foreign);
    EXPECT_EQ(ScreenActiveControlTag(), 7);
    EXPECT_EQ(form->GetScreenActiveControlTag(), -1);
    EXPECT_EQ(FocusPairs(main->PinnedTabLink(form, image, caption)), QStringList());
}

TEST_F(EditLinks, TheSubMenuOfAnInvoiceReachedFromItsPartner)
{
    TGlavni *screen = OpenDemoScreen(13);
    TGridFrame *frame = screen->MasterFrame;
    frame->ClientDataSet->First();
    const int invoice = frame->ClientDataSet->FieldByName(QStringLiteral("RacunId"))->AsInteger();
    dm->OpenEdit(frame, frame, 30, invoice, false, QString(), QString(), QString(), false, false, -1, false, -1, -1, -1, -1,
                 false, -1, QString());
    TClientEdit *form = OpenedForm(30, invoice);
    ASSERT_NE(form, nullptr);
    TClientDataSet *record = form->EditDataSet();
    ASSERT_NE(record->FindField(QStringLiteral("PartnerId__A")), nullptr);
    ASSERT_NE(record->FindField(QStringLiteral("PartnerId__T0")), nullptr);
    const QString code = record->FieldByName(QStringLiteral("PartnerId__A"))->AsString();
    const QString name = record->FieldByName(QStringLiteral("PartnerId__T0"))->AsString();
    ASSERT_FALSE(code.isEmpty());
    ASSERT_FALSE(name.isEmpty());
    const QString partner = record->FieldByName(QStringLiteral("PartnerId"))->AsString();

    // Without a source record: the record's own item, a separator, then its activities.
    QAction command(QStringLiteral("Pošlji bližnjico po E-pošti"));
    ASSERT_TRUE(FillSendToItem(*form, &command, TRecordLinkWay::Email));
    ASSERT_NE(command.menu(), nullptr);
    QList<QAction *> items = command.menu()->actions();
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items[0]->text(), form->ViewCaption);
    EXPECT_EQ(items[0]->property("Tag").toInt(), -1);
    EXPECT_EQ(items[0]->statusTip(), form->windowTitle());
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_GT(items[2]->property("Tag").toInt(), 0);
    // The record's own item sends its link with the form's caption as the hint.
    const TRecordLink own = BuildRecordLink(*form, items[0], TRecordLinkWay::Email);
    EXPECT_TRUE(Pairs(own.Link).contains(QStringLiteral("ViewId=30")));
    EXPECT_TRUE(Pairs(own.Link).contains(QStringLiteral("PositionId=%1").arg(invoice)));
    EXPECT_EQ(own.Text, form->windowTitle());

    // Reached from the partners' view: the partner's item comes first, its hint the code and the name.
    form->Original_ksViewId = 1;
    form->Original_PrimaryIndexFields = QStringLiteral("PartnerId");
    ASSERT_TRUE(FillSendToItem(*form, &command, TRecordLinkWay::Email));
    items = command.menu()->actions();
    ASSERT_GE(items.size(), 4);
    ASSERT_TRUE(dm->LocateView(1, false));
    EXPECT_EQ(items[0]->text(), dm->ksViewCDS->FieldByName(QStringLiteral("Caption"))->AsString());
    EXPECT_EQ(items[0]->property("Tag").toInt(), -2);
    EXPECT_EQ(items[0]->statusTip(), code + QStringLiteral(" - ") + name);
    EXPECT_EQ(items[1]->property("Tag").toInt(), -1);
    const TRecordLink source = BuildRecordLink(*form, items[0], TRecordLinkWay::Email);
    EXPECT_TRUE(Pairs(source.Link).contains(QStringLiteral("ViewId=1")));
    EXPECT_TRUE(Pairs(source.Link).contains(QStringLiteral("PositionId=") + partner));
    EXPECT_EQ(source.Text, code + QStringLiteral(" - ") + name);

    // The record's own view as the source, or a key field the record lacks: no source item.
    for (const auto &[view, key] : {std::pair{30, "PartnerId"}, std::pair{1, "NiPolja"}}) {
        form->Original_ksViewId = view;
        form->Original_PrimaryIndexFields = QString::fromLatin1(key);
        ASSERT_TRUE(FillSendToItem(*form, &command, TRecordLinkWay::Email));
        EXPECT_EQ(command.menu()->actions().value(0)->property("Tag").toInt(), -1) << view << key;
    }
}

} // namespace
