#pragma once

// The preview watermark of the demo ("VodniZigPredogled") replaced in the session's cached variables by a
// small red picture, which a stamped page then shows at its top left corner.

#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Variant.h"

#include <QBuffer>
#include <QImage>

inline void UseRedPreviewWatermark(TksDM &dm)
{
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    TClientDataSet *v = dm.ksVariableCDS.get();
    if (v->Locate(QStringLiteral("Code"), Variant(QStringLiteral("VodniZigPredogled")), 0)) {
        v->Edit();
    } else {
        v->Append();
        v->FieldByName(QStringLiteral("Code"))->SetAsString(QStringLiteral("VodniZigPredogled"));
    }
    v->FieldByName(QStringLiteral("ksSfkId"))->SetAsInteger(2061);
    if (TField *image = v->FindField(QStringLiteral("ImageValue")))
        image->Clear();
    v->FieldByName(QStringLiteral("FValue"))->SetAsString(QString::fromLatin1(png.toBase64()));
    v->Post();
}

// Whether a pixel is the watermark's red.
inline bool IsWatermarkRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
