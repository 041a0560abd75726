/*
 * Keeps the pictures of an HTML text in a table of their own and puts short references to them
 * into the HTML. On writing, each image address is either recognised as a reference to a stored
 * record or read as a file and appended as a new record, and the records left in the content list
 * are deleted at the end. Lookups move the dataset's cursor, and reading or deleting a picture
 * works on the record they stopped at. In the other direction a worker thread writes picture bytes
 * to files, reports each in a list shared under a mutex and posts an event to its target.
 */
#include "Client/controls/kDBImages.h"

#include "Client/controls/kHtmlNav.h"
#include "Client/controls/kWebBrow.h"
#include "Platform/data/DataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/HTMLDocument.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QUrl>
#include <QtDebug>

#include <algorithm>

namespace {

// A picture larger than this is not taken into a record.
constexpr qint64 kMaxPictureBytes = 64 * 1024 * 1024;

// The pattern in ReadImageReference spells this prefix out again; change both together, or written
// references no longer read back.
const QString kImagePrefix = QStringLiteral("kImg#");

} // namespace

bool pFList::TakeFirst(QString &path, QString &name)
{
    if (entries.empty())
        return false;
    path = std::move(entries.front().path);
    name = std::move(entries.front().name);
    entries.pop_front();
    return true;
}

bool pFList::Find(const QString &path, QString &name) const
{
    // The first entry with exactly this path wins; without one, name keeps what the caller put in
    // it.
    for (const element &e : entries)
        if (e.path == path) {
            name = e.name;
            return true;
        }
    return false;
}

bool pFList::Remove(const QString &path, const QString &name)
{
    const auto before = entries.size();
    // Both parts must match, and all equal pairs go, not just the first.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const element &e) { return e.path == path && e.name == name; }),
                  entries.end());
    return entries.size() != before;
}

void pFList::RemoveDuplicates()
{
    std::deque<element> kept;
    // The first of equal pairs stays and the order is kept. An entry is moved only after its
    // comparison, so e is still whole when tested.
    for (element &e : entries)
        if (std::none_of(kept.begin(), kept.end(), [&](const element &k) { return k.path == e.path && k.name == e.name; }))
            kept.push_back(std::move(e));
    entries = std::move(kept);
}

QString ReadImageReference(const QString &text, QString &key)
{
    static const QRegularExpression form(QStringLiteral("^kImg#([0-9]+)#\\.[A-Za-z0-9]{1,5}$"));
    // Set before any return, so that a text without a valid reference yields the key FindKey
    // refuses. "/tmp/kImg#42#.png" gives key "42" and returns "kImg#42#.png".
    key = QStringLiteral("-1");
    const qsizetype at = text.indexOf(kImagePrefix);
    if (at < 0)
        return QString();
    const QString reference = text.mid(at);
    const QRegularExpressionMatch m = form.match(reference);
    if (!m.hasMatch())
        return QString();
    key = m.captured(1);
    return reference;
}

QString ImageAddressToPath(const QString &address)
{
    QString path = address;
    if (path.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        path = path.mid(7);
    return QUrl::fromPercentEncoding(path.toUtf8());
}

QString ImageExtensionPart(const QString &address)
{
    QString rest = address;
    // Each pass keeps what follows the last such character, or everything when there is none:
    // "C:\pics\cat.jpeg" becomes "cat.jpeg", then "jpeg". A rest like "png?x=1" does not fit the
    // pattern below and becomes "img".
    for (const QChar c : {QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char('.')})
        rest = rest.mid(rest.lastIndexOf(c) + 1);
    // A reference is read back only with a short extension of letters and digits.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,5}$"));
    if (!plain.match(rest).hasMatch())
        rest = QStringLiteral("img");
    return QLatin1Char('.') + rest;
}

QString MakeImageReference(const QString &key, const QString &address)
{
    // Key "42" and "cat.png" give "kImg#42#.png"; it reads back only when the key consists of
    // digits.
    return kImagePrefix + key + QLatin1Char('#') + ImageExtensionPart(address);
}

TkDBImages::TkDBImages() : link(std::make_unique<TFieldDataLink>()) {}

TkDBImages::~TkDBImages() = default;

QString TkDBImages::BlobFieldName() const { return link->FieldName(); }
void TkDBImages::SetBlobFieldName(const QString &name) { link->SetFieldName(name); }
TDataSource *TkDBImages::DataSource() const { return link->DataSource(); }
void TkDBImages::SetDataSource(TDataSource *source) { link->SetDataSource(source); }

bool TkDBImages::Configured() const
{
    return link->DataSource() && !KeyFieldName.isEmpty() && !link->FieldName().isEmpty();
}

TDataSet *TkDBImages::DataSet() const { return link->DataSource() ? link->DataSource()->DataSet() : nullptr; }

bool TkDBImages::FindKey(const QString &key) const
{
    TDataSet *ds = DataSet();
    if (!ds || key == QLatin1String("-1"))
        return false;
    if (!ds->Active())
        ds->Open();
    // Besides answering, this moves the dataset to the found record; PictureBytes and the deletion
    // in WriteDocument depend on that position. A closed dataset is opened first.
    return ds->Locate(KeyFieldName, Variant(key), loCaseInsensitive);
}

QByteArray TkDBImages::PictureBytes() const
{
    TDataSet *ds = DataSet();
    // Reads the current record, so a successful FindKey has to come first.
    return ds ? ds->FieldByName(BlobFieldName())->AsBytes() : QByteArray();
}

QString TkDBImages::StorePicture(const QString &path)
{
    TDataSet *ds = DataSet();
    if (!ds)
        return QString();
    // Only a picture the user could have inserted is taken: the address comes from the record's HTML,
    // and no other file of the user's may travel into the table with it.
    QFile file(path);
    // The size is tested before readAll, so an oversized file is not loaded into memory; exactly
    // 64 MB still passes.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPictureBytes) {
        qWarning("The picture %s is not stored: it cannot be read.", qPrintable(path));
        return QString();
    }
    const QByteArray bytes = file.readAll();
    QImageReader probe(path);
    if (!probe.canRead()) {
        qWarning("The picture %s is not stored: it is no picture.", qPrintable(path));
        return QString();
    }
    if (!ds->Active())
        ds->Open();
    try {
        ds->Append();
        ds->FieldByName(BlobFieldName())->SetAsBytes(bytes);
        ds->Post();
        // Read after Post, so that a key assigned during posting is already there.
        return ds->FieldByName(KeyFieldName)->AsString();
    } catch (const std::exception &e) {
        qWarning("The picture %s is not stored: %s", qPrintable(path), e.what());
        // Drops the half-filled record, so that the dataset does not stay in insert state; the
        // empty result tells the caller to leave the address as it is.
        ds->Cancel();
        return QString();
    }
}

QString TkDBImages::WriteDocument(const QString &html, pFList &contentList)
{
    // All changes go into a parsed copy; the caller's html stays as it was. On entry contentList
    // names the pictures that may have to go, as pairs of an empty path and a key.
    THTMLDocument copy;
    copy.Load(html);
    // The reference of an address whose picture is in the table, or of the picture stored for it now.
    auto storedReference = [&](const QString &address, bool &found) {
        QString key;
        ReadImageReference(ImageAddressToPath(address), key);
        found = FindKey(key);
        if (found) {
            // The picture is still in use, so its entry is struck off; whatever remains in the
            // list after the last image is deleted below.
            contentList.Remove(QString(), key);
            return MakeImageReference(key, address);
        }
        const QString newKey = StorePicture(ImageAddressToPath(address));
        return newKey.isEmpty() ? QString() : MakeImageReference(newKey, address);
    };
    if (THTMLDocument::TElement body = copy.Body()) {
        const QString background = THTMLDocument::Attribute(body, "background");
        if (!background.isEmpty()) {
            bool found = false;
            const QString reference = storedReference(background, found);
            if (!found && !reference.isEmpty())
                THTMLDocument::SetAttribute(body, "background", reference);
        }
    }
    pFList stored; // addresses stored during this write and their references
    for (THTMLDocument::TElement image : copy.ElementsByTagName("img")) {
        const QString address = THTMLDocument::Attribute(image, "src");
        QString reference;
        // An address used by several images is stored once: the second image takes the reference
        // made for the first instead of appending another record.
        if (stored.Find(address, reference)) {
            THTMLDocument::SetAttribute(image, "src", reference);
            continue;
        }
        bool found = false;
        reference = storedReference(address, found);
        // The picture could not be stored, so the image keeps its old address and the write goes
        // on.
        if (reference.isEmpty())
            continue;
        if (!found)
            stored.Append(address, reference);
        THTMLDocument::SetAttribute(image, "src", reference);
    }
    const QString text = copy.OuterHTML(copy.Root());
    QString path, key;
    // Runs after all images are seen, since a later one could still use the picture. Each deletion
    // has its own try, so one failure is logged and the rest still go; the list ends empty.
    while (contentList.TakeFirst(path, key)) {
        try {
            if (FindKey(key))
                DataSet()->Delete();
        } catch (const std::exception &e) {
            qWarning("The picture %s is not deleted: %s", qPrintable(key), e.what());
        }
    }
    return text;
}

TkDBThread::TkDBThread(std::vector<TkImageWork> items, QString folder, pFList &outList, std::mutex &lock, QObject *target)
    : FinList(std::move(items)), folder(std::move(folder)), FoutList(outList), lock(lock), FHandle(target)
{
}

TkDBThread::~TkDBThread() { Stop(); }

void TkDBThread::Start()
{
    // One object serves one run: a call while the thread runs or after it has finished does
    // nothing.
    if (!thread.joinable() && !finished)
        thread = std::thread([this] { Execute(); });
}

void TkDBThread::Stop()
{
    // The flag is looked at between files, so the join waits for the file in progress. Do not call
    // this while holding the shared mutex: Execute may be waiting for it, and neither side would
    // go on.
    terminated = true;
    if (thread.joinable())
        thread.join();
}

void TkDBThread::Execute()
{
    for (const TkImageWork &item : FinList) {
        if (terminated)
            break;
        // The folder is the field's own (mode 0700) and the reference has been checked: the name stays in it.
        QFile file(folder + QLatin1Char('/') + item.Reference);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(item.Bytes) == item.Bytes.size()) {
            // Closed before it is listed, so that whoever takes the entry finds the complete file.
            file.close();
            {
                std::lock_guard<std::mutex> hold(lock);
                FoutList.Append(folder, item.Reference);
            }
            ++written;
            // postEvent may be called from any thread and takes ownership of the event; the target
            // handles it in its own thread, after the entry is in the list.
            QCoreApplication::postEvent(FHandle, new TkWindowMessageEvent(kHtmlFieldMessage, 2, 0));
        } else {
            qWarning("The picture file %s cannot be written: %s", qPrintable(file.fileName()), qPrintable(file.errorString()));
        }
    }
    // Also set after an early stop, so it means that the loop has ended, not that every file was
    // written.
    finished = true;
}
