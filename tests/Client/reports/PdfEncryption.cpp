// Opens a PDF with a password and copies what qpdf says of its encryption into a plain struct; a
// wrong password throws.
#define POINTERHOLDER_TRANSITION 4
#include "tests/Client/reports/PdfEncryption.h"

#include <qpdf/QPDF.hh>

TPdfEncryption ReadPdfEncryption(const std::string &path, const std::string &password)
{
    QPDF pdf;
    pdf.processFile(path.c_str(), password.c_str());
    TPdfEncryption e;
    e.encrypted = pdf.isEncrypted();
    e.printHighRes = pdf.allowPrintHighRes();
    e.modifyAll = pdf.allowModifyAll();
    e.extractAll = pdf.allowExtractAll();
    int R = 0, P = 0, V = 0;
    QPDF::encryption_method_e stream{}, string{}, file{};
    // Without encryption the outputs stay untouched, so aesStreams comes out false.
    e.detailsRead = pdf.isEncrypted(R, P, V, stream, string, file);
    e.aesStreams = stream == QPDF::e_aes;
    e.ownerPassword = pdf.ownerPasswordMatched();
    return e;
}
