#pragma once

#include <QByteArray>

class QImage;

// The picture as a one-frame GIF: its colours reduced to a palette of at most 256 (median cut), a
// transparent pixel kept as the palette's transparent entry. Empty for an empty picture or when
// giflib refuses it.
QByteArray EncodeGif(const QImage &image);
