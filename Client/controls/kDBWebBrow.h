#pragma once

#include "Client/controls/kDBImages.h"
#include "Client/controls/kWebBrow.h"

#include <QPointer>

#include <memory>
#include <mutex>

class QTemporaryDir;
class TDataSource;
class TField;
class TFieldDataLink;

// The HTML editor bound to a field: it shows the field's HTML (a memo or blob field; the text of any
// other field), puts the record into editing when the user starts to change it and writes the whole
// document, from its opening HTML tag to its closing one, into the field when the record is written.
// Leaving the field writes the record, unless the focus goes to the field's own toolbar. In preview
// mode nothing marks the record changed. With Images configured the pictures live in an image table and
// the HTML refers to them by reference; a worker writes them into a private folder for the document.
class TkDBWebBrowser : public TkHtmlWebBrowser
{
    Q_OBJECT
public:
    explicit TkDBWebBrowser(QWidget *parent = nullptr);
    ~TkDBWebBrowser() override;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    QString DataField() const;
    void SetDataField(const QString &name);
    // The data link's read-only flag; the keyboard flag of the editor follows the link.
    bool ReadOnly() const;
    void SetReadOnly(bool value);
    bool AutoDisplay() const { return FAutoDisplay; }
    void SetAutoDisplay(bool value);
    TkDBImages *Images() const { return FImages.get(); }
    TField *Field() const;
    TFieldDataLink &DataLink() const { return *FDataLink; }
    bool HTMLLoaded() const { return FHTMLLoaded; }
    TkHtmlNavigator *Navigator() const { return FNavigator; }

    // Writes the field's HTML into the document, the caret staying at its place in the text.
    virtual void LoadHTML();

    bool IsDataAwareField() const override { return true; }
    void SetNavigator(TkHtmlNavigator *navigator) override { FNavigator = navigator; }

    // The image lists: addresses to extract, extracted files, keys the loaded HTML referred to.
    pFList inProcList, outProcList, contentList;
    // The field's own folder for picture files; "" before the first load with images.
    QString ImageFolder() const;
    // Stops the image worker and waits for it; its files and lists are dropped.
    void StopImageThread();
    TkDBThread *ImageThread() const { return FThread.get(); }

protected:
    void DoChange(const QKeyEvent &message) override;
    bool InetExplorerServerMessage(QEvent *message) override;
    bool event(QEvent *event) override;

private:
    void DataChange();
    void ShowPreview();
    void EditingChange();
    void UpdateData();
    bool CanModify() const;
    void EnterEdit();
    void FocusChanged(QWidget *old, QWidget *now);
    void SetFocused(bool value);
    void ShowBodyText(const QString &text);
    void CollectImages();
    void ImageFileReady();

    QPointer<TkHtmlNavigator> FNavigator;
    std::unique_ptr<TFieldDataLink> FDataLink;
    bool FAutoDisplay = true;
    bool FFocused = false;
    bool FHTMLLoaded = false;
    std::unique_ptr<TkDBThread> FThread;
    std::unique_ptr<TkDBImages> FImages;
    std::mutex lock; // guards outProcList
    std::unique_ptr<QTemporaryDir> folder;
    bool entering = false;
    bool documentComplete = false;
    QMetaObject::Connection focusConnection, stateConnection;
};
