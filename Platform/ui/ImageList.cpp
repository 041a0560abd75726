/*
 * Keeps pictures fitted to one size and hands them out by their position in the list.
 */
#include "Platform/ui/ImageList.h"

int TImageList::Add(const QPixmap &image)
{
    // The aspect ratio is kept, so 32x16 becomes 16x8 in a 16x16 list. A null picture is stored as
    // it is and still takes an index.
    images.append(image.size() == size || image.isNull()
                          ? image
                          : image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return int(images.size()) - 1;
}

QPixmap TImageList::Pixmap(int index) const
{
    return index >= 0 && index < images.size() ? images[index] : QPixmap();
}

QIcon TImageList::Icon(int index) const
{
    const QPixmap p = Pixmap(index);
    return p.isNull() ? QIcon() : QIcon(p);
}
