/*
 * Shows a blob field as a picture in a label and writes pictures back into it. A data change or a
 * new binding runs Show, which decodes the field's bytes into picture at full size; Fit then
 * derives the displayed pixmap from it. A resize repeats only Fit, so scaling always starts from
 * the full image.
 */
#include "Platform/dbctrls/DBImage.h"

#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"

#include <QBuffer>
#include <QPixmap>

TDBImage::TDBImage(QWidget *parent)
    : QLabel(parent)
    , link(std::make_unique<TFieldDataLink>())
{
    setAlignment(Qt::AlignCenter);
    setMinimumSize(1, 1);
    link->OnDataChange = [this] { Show(); };
}

TDBImage::~TDBImage() { link->OnDataChange = nullptr; }

TDataSource *TDBImage::DataSource() const { return link->DataSource(); }
void TDBImage::SetDataSource(TDataSource *source)
{
    link->SetDataSource(source);
    Show();
}
QString TDBImage::DataField() const { return link->FieldName(); }
void TDBImage::SetDataField(const QString &name)
{
    link->SetFieldName(name);
    Show();
}
TField *TDBImage::Field() const { return link->Field(); }

void TDBImage::Show()
{
    const TField *f = link->Field();
    const QByteArray bytes = f && !f->IsNull() ? f->AsBytes() : QByteArray();
    // Reset first, so that a null field or a failed decode leaves a null image, which Fit turns
    // into an empty label.
    picture = QImage();
    if (!bytes.isEmpty())
        picture.loadFromData(bytes);
    Fit();
}

void TDBImage::Fit()
{
    if (picture.isNull()) {
        clear();
        return;
    }
    const QSize room = contentsRect().size();
    QImage shown = picture;
    // Only shrinks: in a 100x100 room a 400x200 picture becomes 100x50, a 40x20 one stays.
    if (picture.width() > room.width() || picture.height() > room.height())
        shown = picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    setPixmap(QPixmap::fromImage(shown));
}

void TDBImage::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    Fit();
}

bool TDBImage::LoadPicture(const QImage &image)
{
    if (ReadOnly || !link->Field() || !link->CanModify() || !link->Edit())
        return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    link->Field()->SetAsBytes(bytes);
    return true;
}
