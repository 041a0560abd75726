#pragma once

#include "Platform/richtext/RVStyle.h"
#include "Platform/richtext/Rvxml.h"

#include <QTextEdit>

#include <functional>
#include <vector>

// One item of a document as a walk sees it: its kind, its text (a tab is "\t", a picture or a check box
// ""), its tag (a hyperlink's target, a picture's marker) and its text style; a table's cells by rows,
// each cell its items.
struct TRvItem
{
    TRvItemKind Kind = TRvItemKind::Text;
    QString Text;
    QString Tag;
    int StyleNo = 0;
    std::vector<std::vector<std::vector<TRvItem>>> Rows;
};

// The rich-text editor over an rvxml document: its style sheet `Style` (hyperlink styles, tags as link
// targets), page breaks shown, a double click selects a word and a right click drops the selection; the
// clipboard carries text, rvxml, the native form and RTF; undo; tables.
class TRichViewEdit : public QTextEdit
{
    Q_OBJECT

public:
    // The clipboard format of a selection written as rvxml (UTF-8) and of the native form.
    static const QString RvxmlMimeType;
    static const QString NativeMimeType;

    explicit TRichViewEdit(QWidget *parent = nullptr);

    TRVStyle Style;

    // Any stored form (native, rvxml, RTF); nothing changes when it cannot be read (ERvxmlError).
    void LoadFromBytes(const QByteArray &bytes);
    void LoadRVXML(const TXMLTag &container); // the `style` and `document` under container
    void SaveRVXML(TXMLTag &container);       // adds them under container
    QByteArray SaveRvxmlBytes();              // a whole rvxml text
    QByteArray SaveNative();
    void Clear();
    // Styles no item uses are removed and the items renumbered; each kind keeps its style 0.
    void DeleteUnusedStyles();
    // The selection as rvxml; an rvxml text inserted at the caret with its styles merged.
    QByteArray SelectionToRvxml() const;
    void InsertRvxml(const QByteArray &bytes, bool keepDocumentStyles = false);
    void InsertTable(int rows, int cols); // at the caret, which goes into its first cell
    // The whole document as plain text.
    QString RawText() const { return toPlainText(); }
    // Every top-level item in order.
    std::vector<TRvItem> Items() const;
    // Selects the whole paragraph of a top-level item (the walk's numbering).
    void SelectItem(int index);

    // Raised after a document was loaded.
    std::function<void(QObject *Sender)> OnLoadDocument;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void Loaded();
};
