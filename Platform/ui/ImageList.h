#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QSize>

// Pictures of one size, reached by index, as buttons, menus and grid cells name them (ImageIndex).
class TImageList
{
public:
    explicit TImageList(int width = 16, int height = 16) : size(width, height) {}

    int Width() const { return size.width(); }
    int Height() const { return size.height(); }
    int Count() const { return int(images.size()); }
    bool IsEmpty() const { return images.isEmpty(); }
    // Scaled to the list's size when it differs; returns its index.
    int Add(const QPixmap &image);
    void Clear() { images.clear(); }
    // A null picture or icon for an index out of range (-1 is "no picture").
    QPixmap Pixmap(int index) const;
    QIcon Icon(int index) const;

private:
    QSize size;
    QList<QPixmap> images;
};
