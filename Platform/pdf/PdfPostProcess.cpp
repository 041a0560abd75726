/*
 * Opens a finished PDF with qpdf, changes it in memory and writes it back over the same name.
 * StampPicture, Encrypt, AddUriLinks and Rewrite take one path: RunPdfStep guards the step,
 * OpenPdf parses, the step edits the objects, and SavePdf renders the result and replaces the
 * file. A step reports failure by throwing, and because saving comes last, an exception before it
 * leaves the file untouched. PageCount only reads and catches for itself. DecodeCappedImage stands
 * apart: it turns bytes into a QImage such as StampPicture takes.
 */
#include "Platform/pdf/PdfPostProcess.h"

#include "Platform/rtl/WholeFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

void SetPdfError(QString *Error, const QString &Text)
{
    // Error may be null: a caller that only wants the bool passes nothing.
    if (Error)
        *Error = Text;
}

// qpdf reports problems of a damaged file as warnings and goes on; a file is read only when it opens.
std::unique_ptr<QPDF> OpenPdf(const QString &FileName)
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    // processFile throws when the file cannot be opened or parsed; RunPdfStep or PageCount catches
    // that. qpdf loads objects on demand, so the source is still being read while the result is
    // written.
    pdf->processFile(QFile::encodeName(FileName).constData());
    return pdf;
}

// Writes whole (TWholeFile): a temporary beside the file, renamed over it only when complete.
void SavePdf(QPDF &pdf, const QString &FileName, const std::function<void(QPDFWriter &)> &Setup = nullptr)
{
    QPDFWriter writer(pdf);
    // The result is built in memory first, since the writer still pulls objects from the file that
    // is about to be replaced.
    writer.setOutputMemory();
    // Setup has to run before write(), which fixes the encryption parameters into the output.
    if (Setup)
        Setup(writer);
    writer.write();
    const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
    TWholeFile file(FileName);
    // fromRawData does not copy: the array points into out, which must stay alive until Write
    // returns.
    file.Write(QByteArray::fromRawData(reinterpret_cast<const char *>(out->getBuffer()), qsizetype(out->getSize())));
    file.Commit();
}

// Turns the exceptions of a step into the bool and Error of the public functions. Steps therefore
// need no error paths of their own: they throw something derived from std::exception, and the text
// of what() reaches the caller.
bool RunPdfStep(const QString &FileName, QString *Error, const std::function<void()> &Step)
{
    // Asked first so that a missing file gets this plain message instead of qpdf's.
    if (!QFile::exists(FileName)) {
        SetPdfError(Error, QStringLiteral("The file \"%1\" does not exist.").arg(FileName));
        return false;
    }
    try {
        Step();
        return true;
    } catch (const std::exception &e) {
        SetPdfError(Error, QString::fromLocal8Bit(e.what()));
    }
    return false;
}

// The page's visible size in points: the media box, turned by the page's rotation.
QSizeF VisiblePageSize(QPDFPageObjectHelper &page, QPDFObjectHandle::Rectangle &box)
{
    // The box goes back to the caller unturned, in the page's own coordinates, because placing the
    // picture needs it that way; only the returned size is turned.
    box = page.getMediaBox().getArrayAsRectangle();
    // A PDF rectangle may name its corners in either order, hence the absolute values.
    double w = std::fabs(box.urx - box.llx), h = std::fabs(box.ury - box.lly);
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    // An odd number of quarter turns swaps the sides: 90 gives 1 and 270 gives 3, both swapped;
    // 180 gives 2 and stays. The absolute value makes -90 count like 90.
    if (rotate.isInteger() && (std::abs(rotate.getIntValue()) / 90) % 2 == 1)
        std::swap(w, h);
    return QSizeF(w, h);
}

// A one-page PDF of the given size (points) with the picture over the whole page.
QByteArray PicturePage(const QImage &Picture, const QSizeF &SizePt)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter and then the writer before bytes is returned; the PDF
        // is complete only once painting has ended.
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one device unit is one point, so SizePt serves both as page size and
        // as drawing rectangle.
        writer.setResolution(72);
        // ExactMatch keeps a size such as 595 x 842 from being snapped to a standard format close
        // to it.
        writer.setPageSize(QPageSize(SizePt, QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), SizePt), Picture);
    }
    return bytes;
}

} // namespace

namespace PdfPostProcess {

// Reads the dimensions from the image header before decoding, so an oversized picture costs no
// pixel memory. The cap is inclusive: 8000 x 5000 is exactly 40,000,000 and decodes, 8001 x 5000
// is refused. The product is taken in 64 bits because 50,000 x 50,000 would overflow an int. A
// format that does not tell its size in advance is refused too.
QImage DecodeCappedImage(const QByteArray &Bytes)
{
    QByteArray copy = Bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > MaxStampPicturePixels)
        return QImage();
    return reader.read();
}

bool StampPicture(const QString &FileName, const QImage &Picture, QString *Error)
{
    if (Picture.isNull()) {
        SetPdfError(Error, QStringLiteral("The picture is empty."));
        return false;
    }
    return RunPdfStep(FileName, Error, [&] {
        std::unique_ptr<QPDF> pdf = OpenPdf(FileName);
        if (QPDFPageDocumentHelper(*pdf).getAllPages().empty())
            throw std::runtime_error("the document has no pages");
        // The picture pages stay open until the file is written: their objects are copied then.
        std::vector<std::unique_ptr<QPDF>> sources;
        // processMemoryFile does not copy its input, so these bytes must live as long as their
        // source. Growth of the vector moves the QByteArray objects but not the heap data they
        // point to.
        std::vector<QByteArray> sourceBytes;
        // One picture form for each distinct page size, so a document of 500 equal pages holds the
        // picture once.
        std::map<std::pair<long, long>, QPDFObjectHandle> forms;
        for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(*pdf).getAllPages()) {
            QPDFObjectHandle::Rectangle box;
            const QSizeF size = VisiblePageSize(page, box);
            // A page without area cannot be scaled to and is left as it is.
            if (size.width() <= 0 || size.height() <= 0)
                continue;
            // Sizes are compared in hundredths of a point: widths of 595.276 and 595.28 both
            // become 59528 and share a form.
            const std::pair<long, long> key(std::lround(size.width() * 100), std::lround(size.height() * 100));
            auto found = forms.find(key);
            if (found == forms.end()) {
                sourceBytes.push_back(PicturePage(Picture, size));
                const QByteArray &bytes = sourceBytes.back();
                auto source = std::make_unique<QPDF>();
                source->setSuppressWarnings(true);
                source->processMemoryFile("picture", bytes.constData(), size_t(bytes.size()));
                QPDFPageObjectHelper first = QPDFPageDocumentHelper(*source).getAllPages().at(0);
                // An object belongs to one QPDF, so the form must be copied into pdf before its
                // pages can refer to it.
                QPDFObjectHandle form = pdf->copyForeignObject(first.getFormXObjectForPage(false));
                sources.push_back(std::move(source));
                found = forms.emplace(key, form).first;
            }
            // The true asks for a copy when the dictionary is inherited or shared, so that the new
            // name lands on this page alone.
            QPDFObjectHandle resources = page.getAttribute("/Resources", true);
            if (!resources.isDictionary()) {
                resources = QPDFObjectHandle::newDictionary();
                page.getObjectHandle().replaceKey("/Resources", resources);
            }
            // The same care one level down: an indirect /XObject dictionary may serve several
            // pages, so it is replaced by a copy before the name is added.
            if (!resources.hasKey("/XObject") || !resources.getKey("/XObject").isDictionary())
                resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
            else if (resources.getKey("/XObject").isIndirect())
                resources.replaceKey("/XObject", resources.getKey("/XObject").shallowCopy());
            int suffix = 0;
            // Picks a name the page does not use yet: /DvStamp0 at first, /DvStamp1 on a page that
            // already has the former. A fixed name could replace a resource the page draws with.
            const std::string name = resources.getUniqueResourceName("/DvStamp", suffix);
            resources.getKey("/XObject").replaceKey(name, found->second);
            // The three flags undo the page's rotation, so the picture stands upright for the
            // viewer, and let the form shrink or grow to fill box.
            const std::string place = page.placeFormXObject(found->second, name, box, true, true, true);
            // The old content is enclosed in q and Q, so a transformation or clip it leaves behind
            // does not reach the stamp. The stamp is drawn after Q and thus lies on top.
            page.addPageContents(QPDFObjectHandle::newStream(pdf.get(), "q\n"), true);
            page.addPageContents(QPDFObjectHandle::newStream(pdf.get(), "\nQ\n" + place), false);
        }
        SavePdf(*pdf, FileName);
    });
}

bool Encrypt(const QString &FileName, const QString &UserPassword, const QString &OwnerPassword,
             const TPdfPermissions &Permissions, QString *Error)
{
    return RunPdfStep(FileName, Error, [&] {
        std::unique_ptr<QPDF> pdf = OpenPdf(FileName);
        const QByteArray user = UserPassword.toUtf8(), owner = OwnerPassword.toUtf8();
        SavePdf(*pdf, FileName, [&](QPDFWriter &w) {
            // Encryption the source already has is dropped; otherwise the writer would carry it
            // over.
            w.setPreserveEncryption(false);
            // Revision 4 with AES is the 128-bit AES form every reader opens.
            w.setR4EncryptionParametersInsecure(user.constData(), owner.constData(), true, Permissions.Copy,
                                                Permissions.Modify, Permissions.Annotate, Permissions.Annotate,
                                                Permissions.Modify, Permissions.Print ? qpdf_r3p_full : qpdf_r3p_none,
                                                true, true);
        });
    });
}

// All links or none: a bad page index throws before SavePdf, so links added before it are lost
// with the in-memory document. New annotations are appended to those the page already has.
bool AddUriLinks(const QString &FileName, const std::vector<TPdfUriLink> &Links, QString *Error)
{
    return RunPdfStep(FileName, Error, [&] {
        std::unique_ptr<QPDF> pdf = OpenPdf(FileName);
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*pdf).getAllPages();
        for (const TPdfUriLink &link : Links) {
            if (link.PageIndex < 0 || size_t(link.PageIndex) >= pages.size())
                throw std::runtime_error("a link names a page the document does not have");
            QPDFPageObjectHelper &page = pages[size_t(link.PageIndex)];
            const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
            // PDF measures upwards from the bottom, Rect downwards from the top. On a page from 0
            // to 842, a Rect with top 100 and bottom 120 becomes 722 to 742. The box's own origin
            // is added because it need not be 0.
            const double top = std::max(box.ury, box.lly), left = std::min(box.llx, box.urx);
            QPDFObjectHandle action = QPDFObjectHandle::newDictionary();
            action.replaceKey("/S", QPDFObjectHandle::newName("/URI"));
            action.replaceKey("/URI", QPDFObjectHandle::newString(link.Uri.toStdString()));
            QPDFObjectHandle annot = QPDFObjectHandle::newDictionary();
            annot.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
            annot.replaceKey("/Subtype", QPDFObjectHandle::newName("/Link"));
            annot.replaceKey("/Rect", QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(
                                              left + link.Rect.left(), top - link.Rect.bottom(),
                                              left + link.Rect.right(), top - link.Rect.top())));
            // Three zeros mean no frame; without /Border a viewer draws one a point wide.
            QPDFObjectHandle border = QPDFObjectHandle::newArray();
            for (int i = 0; i < 3; ++i)
                border.appendItem(QPDFObjectHandle::newInteger(0));
            annot.replaceKey("/Border", border);
            annot.replaceKey("/A", action);
            // A handle refers to the page object itself, so replaceKey below changes the document.
            QPDFObjectHandle dict = page.getObjectHandle();
            QPDFObjectHandle annots = dict.getKey("/Annots");
            if (!annots.isArray()) {
                annots = QPDFObjectHandle::newArray();
                dict.replaceKey("/Annots", annots);
            }
            annots.appendItem(pdf->makeIndirectObject(annot));
        }
        SavePdf(*pdf, FileName);
    });
}

bool Rewrite(const QString &FileName, QString *Error)
{
    return RunPdfStep(FileName, Error, [&] {
        std::unique_ptr<QPDF> pdf = OpenPdf(FileName);
        SavePdf(*pdf, FileName);
    });
}

int PageCount(const QString &FileName)
{
    try {
        // A missing file throws here as well and ends as -1, while a readable document without
        // pages gives 0.
        std::unique_ptr<QPDF> pdf = OpenPdf(FileName);
        return int(QPDFPageDocumentHelper(*pdf).getAllPages().size());
    } catch (const std::exception &) {
        // An unreadable file has no pages to count.
        return -1;
    }
}

} // namespace PdfPostProcess
