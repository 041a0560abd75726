#pragma once

#include "Client/edit/TActionManager.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QBuffer;
class TRichViewEdit;
class TXMLTag;
class TXMLTree;

// The rich-text document editor: a value of a record field (native form or rvxml, in a stream) or a
// section of an rvxml file, loaded when the form is first shown and written back by the save steps.
class TRVEditor : public QWidget
{
    Q_OBJECT

public:
    explicit TRVEditor(QWidget *parent = nullptr);
    ~TRVEditor() override;
    TRVEditor(const TRVEditor &) = delete;
    TRVEditor &operator=(const TRVEditor &) = delete;

    // The editor's tab in the main window's tab row; -1 while it has none.
    int MultiTabIndex = -1;
    TActionManager ActionManager1;
    // Its document's Modified flag is the flag the editor saves by.
    TRichViewEdit *RichViewEdit1 = nullptr;

    // 0: a native value in ValueInStream; 1: an rvxml value in ValueInStream; 2: a section of FileName.
    int EditorType = 2;
    QBuffer *ValueInStream = nullptr; // the caller's
    // The document the editor works on and the check-in activity its close runs (-1: none), with the
    // document's version and the form it was opened for.
    QString FileName;
    int CheckInOutAction = -1;
    int kdsDocumentVersionId = -1;
    QPointer<QObject> SenderForm;
    // The whole rvxml file while it is open.
    std::unique_ptr<TXMLTree> MainXMLTree;
    QString RVXMLContent = QStringLiteral("Body");
    // Page of the editing view: margins in millimetres, paper name, "1" for landscape.
    int LeftMargin = 20;
    int RightMargin = 20;
    QString PaperSize = QStringLiteral("A4");
    QString IsLandscape = QStringLiteral("0");
    // Plain text of the whole document, set on every save.
    QString RawText;
    // The report the edited template belongs to; -1 for a text that is no template.
    int ksReportId = -1;

    void SetData(int tEditorType, int tLeftMargin, int tRightMargin, const QString &tPaperSize,
                 const QString &_IsLandscape);
    // Loads the file into MainXMLTree and its section RVXMLContent into the editor; a single-document
    // file becomes the section; a version id that differs from the editor's is stored and written at once.
    void LoadRVXML(const QString &fileName);
    // The editor's content into the section RVXMLContent; the whole tree to fileName (UTF-8).
    void SaveRVXML(const QString &fileName);
    // Millimetres to pixels at ppi pixels per inch, rounded half to even.
    static int MMToPixels(double mm, int ppi);
    // The version id a single-document file carries in its "comments" attribute; -1 when none.
    static int CommentsDocumentVersionId(const QString &fileText);

    // What showing the form loads (by EditorType), then the page width and margins.
    void LoadOnFirstShow();
    // The value-saving steps of the Save command (saveCommand) and of the close question.
    void SaveValue(bool saveCommand);
    // The page width in pixels at the screen's resolution for PaperSize and IsLandscape.
    int PageWidthPixels() const;

    // Ends the editing before the window goes (the document's pending input is taken).
    virtual void PrepareForClose();
    // The close handler its opener gives it; without one the close only gives up its tab.
    std::function<void(TRVEditor *)> OnClose;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool shown = false;
    void ApplyPage();
};
