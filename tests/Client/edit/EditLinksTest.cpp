// The links to the edited record: a partner's form against the stand-in, its link keys and texts, the
// sub-menu's items, and the focused control's selection.
#include "Client/edit/TClientEdit.h"
#include "Client/edit/TClientEditLinks.h"
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/rtl/Variant.h"
#include "tests/Client/edit/EditFormsSession.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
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

} // namespace
