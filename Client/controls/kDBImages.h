#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QObject;
class TDataSet;
class TDataSource;
class TField;
class TFieldDataLink;

// One entry of the HTML field's lists: a folder or file path and a name (an image address, a reference
// text or a key).
struct element
{
    QString path;
    QString name;
};

// A list of the HTML field: entries in the order appended.
class pFList
{
public:
    void Empty() { entries.clear(); }
    void Append(const QString &path, const QString &name) { entries.push_back({path, name}); }
    // The first entry, taken out of the list; false when the list is empty.
    bool TakeFirst(QString &path, QString &name);
    // The name of the first entry with that path.
    bool Find(const QString &path, QString &name) const;
    // Removes every entry with both strings equal; true when one was.
    bool Remove(const QString &path, const QString &name);
    // Of entries with equal path and name only the first stays.
    void RemoveDuplicates();
    int Count() const { return int(entries.size()); }
    const std::deque<element> &Entries() const { return entries; }

private:
    std::deque<element> entries;
};

// The reference of a picture kept in the image table: "kImg#", the key, "#." and the file's extension.
// A text holds one only in exactly that form, the key of digits and the extension of one to five
// letters or digits, from its first "kImg#" to its end; anything else (a path climbing out of the
// folder, a second extension) is no reference. Gives the reference, or "" with key "-1".
QString ReadImageReference(const QString &text, QString &key);
// An image address as the document gives it ("file:///tmp/x/kImg%2315%23.png") as a file path.
QString ImageAddressToPath(const QString &address);
// The extension part of a reference made for a picture from this address: ".png".
QString ImageExtensionPart(const QString &address);
QString MakeImageReference(const QString &key, const QString &address);

// The image table of an HTML field: a data set with a key field and a blob field holding the picture's
// bytes. The stored HTML refers to each picture by its reference; the table must give a new row its
// key by the time it is posted (an auto-increment key).
class TkDBImages
{
public:
    TkDBImages();
    ~TkDBImages();
    TkDBImages(const TkDBImages &) = delete;
    TkDBImages &operator=(const TkDBImages &) = delete;

    QString KeyFieldName;
    QString BlobFieldName() const;
    void SetBlobFieldName(const QString &name);
    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    TFieldDataLink &DataLink() const { return *link; }
    bool Configured() const;

    TDataSet *DataSet() const;
    // Moves the table to the key's row; false when there is none.
    bool FindKey(const QString &key) const;
    QByteArray PictureBytes() const;
    // Stores the picture file as a new row and gives its key; "" when the file is no readable picture
    // (the row is then cancelled).
    QString StorePicture(const QString &path);

    // The writing of the field: a copy of the shown document's HTML with every image address and the
    // body's background written as references, new pictures stored, and the rows of keys that the HTML
    // no longer refers to (what contentList still holds) deleted. contentList is emptied.
    QString WriteDocument(const QString &html, pFList &contentList);

private:
    std::unique_ptr<TFieldDataLink> link;
};

// One picture for the worker: its reference and its bytes, read on the main thread.
struct TkImageWork
{
    QString Reference;
    QByteArray Bytes;
};

// The image worker of an HTML field: writes its own work items into the field's folder, hands each
// written file over through the field's list (under the field's lock, held for one append) and posts the
// field one message per file. It touches no data set, no document and nothing else of the field.
class TkDBThread
{
public:
    TkDBThread(std::vector<TkImageWork> items, QString folder, pFList &outList, std::mutex &lock, QObject *target);
    ~TkDBThread(); // stops and joins
    TkDBThread(const TkDBThread &) = delete;
    TkDBThread &operator=(const TkDBThread &) = delete;

    void Start();
    // Sets the stop flag and waits for the worker: at most the file being written is finished.
    void Stop();
    bool Finished() const { return finished; }
    int Written() const { return written; }

private:
    void Execute();

    std::vector<TkImageWork> FinList;
    QString folder;
    pFList &FoutList;
    std::mutex &lock;
    QObject *FHandle;
    std::thread thread;
    std::atomic<bool> terminated{false};
    std::atomic<bool> finished{false};
    std::atomic<int> written{0};
};
