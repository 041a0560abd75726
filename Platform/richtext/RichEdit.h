#pragma once

#include "Platform/data/DB.h"

#include <QTextEdit>

#include <functional>

class TRichEdit;

enum TNumberingStyle { nsNone, nsBullet };
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

// The caret's paragraph (all paragraphs of the selection when set). Indents in points: the first line
// starts FirstIndent from the left edge, the other lines LeftIndent further (negative: to the left of it),
// RightIndent from the right edge.
class TParaAttributes
{
public:
    explicit TParaAttributes(TRichEdit *edit) : edit(edit) {}
    int FirstIndent() const;
    void SetFirstIndent(int points);
    int LeftIndent() const;
    void SetLeftIndent(int points);
    int RightIndent() const;
    void SetRightIndent(int points);
    TAlignment Alignment() const;
    void SetAlignment(TAlignment value);
    TNumberingStyle Numbering() const;
    void SetNumbering(TNumberingStyle value);

private:
    TRichEdit *edit;
};

// The selection's letters (what typing at the caret gives when nothing is selected).
class TTextAttributes
{
public:
    explicit TTextAttributes(TRichEdit *edit) : edit(edit) {}
    TFontStyles Style() const;
    void SetStyle(TFontStyles value);
    QString Name() const;
    void SetName(const QString &value);
    int Size() const; // points
    void SetSize(int points);
    QColor Color() const;
    void SetColor(const QColor &value);
    QFont Font() const;
    void Assign(const QFont &font);

private:
    TRichEdit *edit;
};

// The platform's rich edit: formatted text with paragraph indents, alignment and bullets, undo and the
// clipboard; its lines load and save as RTF (or plain text with PlainText).
class TRichEdit : public QTextEdit
{
public:
    explicit TRichEdit(QWidget *parent = nullptr);
    ~TRichEdit() override;

    TParaAttributes Paragraph() { return TParaAttributes(this); }
    TTextAttributes SelAttributes() { return TTextAttributes(this); }

    bool PlainText = false;
    // Text files: RTF when the bytes are RTF and PlainText is off, else plain text (UTF-8 when it reads
    // as such, else Windows-1250).
    void LoadFromBytes(const QByteArray &bytes);
    QByteArray SaveToBytes() const;
    virtual void LoadFromFile(const QString &fileName);
    void SaveToFile(const QString &fileName) const;
    // The text as plain text, whatever PlainText says.
    QByteArray PlainBytes() const;

    bool Modified() const;
    void SetModified(bool value);
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool value) { setReadOnly(value); }
    void Undo() { undo(); }
    void CutToClipboard() { cut(); }
    void CopyToClipboard() { copy(); }
    void PasteFromClipboard() { paste(); }

    // The caret moved or the selection changed; the edit got the focus.
    std::function<void(TRichEdit *sender)> OnSelectionChange;
    std::function<void(TRichEdit *sender)> OnEnter;

protected:
    void focusInEvent(QFocusEvent *event) override;
    // Loads the text without counting as the user's change.
    bool Loading() const { return loading; }

private:
    bool loading = false;
};
