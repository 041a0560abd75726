// The edit form's content fields as the stand-in answers them: the partner's attachments with a photo and
// the picture pop-up open over it, and a band report definition's body in the rich-text editor with the
// template items it may insert dropped down.
#include "tools/WindowShot.h"

#include "Client/actions/TActionWizards.h"
#include "Client/controls/JpgImg.h"
#include "Client/controls/kRichNav.h"
#include "Client/edit/TClientEdit.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace {

TStandInLogOn &LogOn(const QString &language)
{
    static TStandInLogOn logOn;
    logOn.LogIn(ShotUser(language));
    return logOn;
}

TClientEdit *OpenForm(const QString &language, int viewId, int id)
{
    LogOn(language);
    // The form stays to the program's end.
    auto *form = new TClientEdit();
    const IXMLBody body = form->Request.Body();
    body.Set_Master_ksViewId(viewId);
    body.Set_MasterViewPosition(id);
    body.Set_MasterViewIsInsert(false);
    form->EditInViewMode = false;
    form->DoOnFormShow(form, false);
    form->FormShow();
    form->EditActivated = true;
    return form;
}

// A portrait drawn for the picture: a head and shoulders on a blue ground.
QImage Portrait()
{
    QImage image(240, 300, QImage::Format_RGB32);
    image.fill(QColor(0x2a, 0x6f, 0x97));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf5, 0xd0, 0xa9));
    p.drawEllipse(QRect(75, 50, 90, 110));
    p.setBrush(QColor(0x33, 0x33, 0x33));
    p.drawRoundedRect(QRect(35, 175, 170, 140), 60, 60);
    return image;
}

std::unique_ptr<QWidget> PicturePopupShot(const QString &language)
{
    TClientEdit *form = OpenForm(language, 10301, 1);
    form->resize(640, 520);
    // The photo pasted from the clipboard, then the pop-up over it.
    QGuiApplication::clipboard()->setImage(Portrait());
    QTimer::singleShot(500, form, [form] {
        auto *photo = dynamic_cast<TkDBJPEGImage *>(form->CompListControl(QStringLiteral("Fotografija")));
        if (!photo || !form->ImagePopup)
            return;
        form->PopupComponent = photo;
        form->Paste1Click();
        form->PopupComponent = photo;
        form->ImagePopup->popup(photo->mapToGlobal(QPoint(photo->width() / 2, photo->height() / 3)));
    });
    return std::unique_ptr<QWidget>(form);
}

// The body's editor opens modally: the picture is taken while it shows its item list.
int TemplateItemsShot(const QString &language)
{
    // The field's editor is the program's input wizard.
    RegisterActionWizards();
    TClientEdit *form = OpenForm(language, 10401, 1);
    form->resize(760, 600);
    form->show();
    QTimer::singleShot(800, form, [form] {
        QTimer::singleShot(800, [] {
            // The navigator has no meta-object of its own: it is found by its C++ type.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    for (QWidget *child : w->findChildren<QWidget *>())
                        if (auto *nav = dynamic_cast<TkRichNavigator *>(child); nav && nav->InsertFieldCombo) {
                            // Choosing an item would insert it: the list is only dropped down.
                            nav->InsertFieldCombo->showPopup();
                            return;
                        }
        });
        if (auto *button = form->findChild<QPushButton *>(QStringLiteral("Uredi_Body")))
            button->click();
    });
    return qApp->exec();
}

} // namespace

std::vector<TShot> ContentShots()
{
    return {{"edit-picture-popup", PicturePopupShot}, {"template-items", nullptr, TemplateItemsShot}};
}
