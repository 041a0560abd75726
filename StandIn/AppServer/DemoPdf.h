#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

// The demo's PDF documents, written object by object with a counted cross-reference table: a title and
// lines of text on each page, and where asked a comment (a text annotation on the first page), the
// system's own layer "dv" (hidden unless a viewer shows it), pictures on the last page (a signing form's
// placeholders) and a picture on every page (bulk).
struct TDemoPdf
{
    QString Title;
    QStringList Lines;
    int Pages = 1;
    int Width = 595, Height = 842;
    QString Comment;       // the first page's annotation text; empty: none
    QString LayerText;     // drawn in the layer "dv" on the first page; empty: no layer
    bool LayerHidden = true;
    QList<QSize> Pictures; // in points, drawn one above the other at the last page's bottom left
    // The pictures stand in the last page's text instead, one below the other before the line of this index,
    // each over a rule (a form's signature above its caption); -1: at the bottom left.
    int PicturesBeforeLine = -1;
    QSize PagePicture;     // pixels of a picture drawn on every page; empty: none
    bool PicturePerPage = false; // each page its own picture of that size (a scanned document's bulk)
};

QByteArray DemoPdfBytes(const TDemoPdf &Pdf);
// ASCII PDF text (an annotation's) with its special characters escaped; other letters lose their marks. The
// pages' text keeps the Slovenian letters in the font's own encoding.
QByteArray DemoPdfText(const QString &Text);
