#pragma once

#include <QByteArray>

class QTextDocument;
class TRVStyle;

// The native form of a document (kept in blob fields): the magic "DVRVF1", a version byte and the
// document's rvxml deflated as a zlib stream.
inline constexpr char RvNativeMagic[] = "DVRVF1";
inline constexpr unsigned char RvNativeVersion = 1;

bool IsRvNative(const QByteArray &bytes);
QByteArray SaveRvNative(const QTextDocument &document, const TRVStyle &style);
// Replaces the document with a native blob. A blob that does not inflate, inflates past the reader's cap or
// is of another version raises ERvxmlError and leaves the document as it was.
void LoadRvNative(const QByteArray &bytes, QTextDocument &document, TRVStyle &style);

// Any stored form: native, rvxml ("<?xml" or "<rvxml") or RTF ("{\rtf"); other bytes raise ERvxmlError
// and change nothing.
void LoadRvDocument(const QByteArray &bytes, QTextDocument &document, TRVStyle &style);
