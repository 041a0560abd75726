/*
 * Builds a whole PDF as bytes in memory. DemoPdfBytes collects object bodies in a list where the
 * position gives the object number, then writes them in that order and notes the byte offsets for
 * the cross-reference table. The catalog and the page tree get their numbers first and their
 * bodies last, since they refer to objects made in between. Page text passes through PageText into
 * the font's codes, the annotation's text through DemoPdfText, and PictureStream makes the images
 * that the pages name in their resources.
 */
#include "StandIn/AppServer/DemoPdf.h"

#include <QHash>

#include <string>


QByteArray DemoPdfText(const QString &Text)
{
    // Decomposition splits a letter from its marks, so "č" becomes "c" and U+030C, and the loop
    // drops the mark. A letter without a decomposition, such as "đ", ends as "?".
    const QString plain = Text.normalized(QString::NormalizationForm_D);
    QByteArray out;
    for (const QChar c : plain) {
        if (c.unicode() >= 0x300 && c.unicode() <= 0x36F)
            continue;
        const char ch = c.unicode() < 0x80 ? char(c.unicode()) : '?';
        // A bare parenthesis or backslash would change where the PDF literal string ends or how it
        // reads.
        if (ch == '(' || ch == ')' || ch == '\\')
            out.append('\\');
        out.append(ch);
    }
    return out;
}

namespace {

// The letters of Slovenian and its neighbours that WinAnsi lacks, on the font's free codes 1 to 6 by the
// encoding's differences; the other letters of the pages are WinAnsi's.
constexpr char16_t kExtraLetters[] = u"\u010C\u010D\u0106\u0107\u0110\u0111";
// The names must stand in the order of kExtraLetters, because PageText uses a letter's index plus
// one as its code.
constexpr const char *kFontEncoding =
        "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [1 /Ccaron /ccaron /Cacute /cacute /Dcroat /dcroat] >>";

// Page text in the font's encoding: WinAnsi, the extra letters by their codes, anything else without its
// marks; the string's special characters escaped.
QByteArray PageText(const QString &Text)
{
    // These four have WinAnsi codes unlike their Unicode values; from 0xA0 to 0xFF the two agree,
    // so those letters are copied as they are below.
    static const QHash<char16_t, char> winAnsi = {{u'\u0160', char(0x8A)}, {u'\u0161', char(0x9A)},
                                                   {u'\u017D', char(0x8E)}, {u'\u017E', char(0x9E)}};
    QByteArray out;
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        // The length 6 leaves out the literal's closing zero and must grow with the letters.
        const char16_t *extra = std::char_traits<char16_t>::find(kExtraLetters, 6, u);
        if (extra) {
            // Three octal digits are written so that a digit following in the text is not read as
            // part of the code: "Đ" has index 4, code 5, and becomes "\005".
            out.append('\\').append(QByteArray::number(int(extra - kExtraLetters) + 1, 8).rightJustified(3, '0'));
        } else if (winAnsi.contains(u)) {
            out.append(winAnsi.value(u));
        } else if (u >= 0xA0 && u <= 0xFF) {
            out.append(char(u));
        } else {
            out.append(DemoPdfText(QString(c)));
        }
    }
    return out;
}

// An RGB picture, light grey with a darker frame; bulk pictures get a pattern that does not compress.
QByteArray PictureStream(int w, int h, bool pattern, quint32 seed = 2463534242u)
{
    QByteArray pixels;
    pixels.reserve(w * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The frame is two pixels wide on each side, so a picture at most four pixels wide or
            // high is all frame.
            char v = (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) ? char(0x80) : char(0xE8);
            if (pattern) {
                // A xorshift step: the same seed gives the same picture on each run, and a seed of
                // zero would stay zero and give a flat black one.
                seed ^= seed << 13;
                seed ^= seed >> 17;
                seed ^= seed << 5;
                v = char(seed & 0xFF);
            }
            pixels.append(v).append(v).append(v);
        }
    return "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(w) + " /Height " + QByteArray::number(h) +
           " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " + QByteArray::number(pixels.size()) + " >>\nstream\n" +
           pixels + "\nendstream";
}

// The content must end with its own line break, since none is added before "endstream"; the page
// operators built below do.
QByteArray Stream(const QByteArray &content)
{
    return "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream";
}

} // namespace

QByteArray DemoPdfBytes(const TDemoPdf &Pdf)
{
    QList<QByteArray> objects;
    // Takes a number now for a body set later through objects[number - 1]. Numbers start at 1,
    // which leaves 0 free to mean "no such object" for the layer, the comment and the bulk
    // picture.
    const auto reserve = [&objects] {
        objects << QByteArray();
        return int(objects.size());
    };
    const auto add = [&objects](const QByteArray &body) {
        objects << body;
        return int(objects.size());
    };
    const auto ref = [](int n) { return QByteArray::number(n) + " 0 R"; };
    const int pages = std::max(1, Pdf.Pages);
    const int catalog = reserve();
    const int tree = reserve();
    const int font = add(QByteArray("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding ") + kFontEncoding + " >>");
    const int layer = Pdf.LayerText.isEmpty() ? 0 : add("<< /Type /OCG /Name (dv) >>");
    // A 20 by 20 point icon near the top right corner; on the default page its rectangle is [535
    // 782 555 802].
    const int comment = Pdf.Comment.isEmpty() ? 0
                                              : add("<< /Type /Annot /Subtype /Text /Rect [" + QByteArray::number(Pdf.Width - 60) + " " +
                                                    QByteArray::number(Pdf.Height - 60) + " " + QByteArray::number(Pdf.Width - 40) + " " +
                                                    QByteArray::number(Pdf.Height - 40) + "] /Contents (" + DemoPdfText(Pdf.Comment) +
                                                    ") /Open false >>");
    // Object numbers in the order of Pdf.Pictures, so one index serves both lists. The pixel size
    // is raised to at least 2, while the drawn size stays the one asked for.
    QList<int> pictures;
    for (const QSize &size : Pdf.Pictures)
        pictures << add(PictureStream(std::max(2, size.width()), std::max(2, size.height()), false));
    // One shared object for all pages, unless each page is to have its own.
    const int bulk = Pdf.PagePicture.isEmpty() || Pdf.PicturePerPage
                             ? 0
                             : add(PictureStream(Pdf.PagePicture.width(), Pdf.PagePicture.height(), true));

    QByteArray kids;
    for (int p = 1; p <= pages; ++p) {
        QByteArray content = "BT /F1 20 Tf 60 " + QByteArray::number(Pdf.Height - 72) + " Td (" + PageText(Pdf.Title) + ") Tj ET\n";
        int y = Pdf.Height - 112;
        QByteArray xobjects, properties;
        const bool picturesInText = p == pages && Pdf.PicturesBeforeLine >= 0;
        // Runs one step past the last line, so that pictures can also stand after the text: with 3
        // lines, an index of 9 is cut to 3 and met in that extra step.
        for (int l = 0; l <= Pdf.Lines.size(); ++l) {
            if (picturesInText && l == std::min(Pdf.PicturesBeforeLine, int(Pdf.Lines.size()))) {
                for (int i = 0; i < pictures.size(); ++i) {
                    // Top just under the previous line; the rule on the picture's bottom edge.
                    const QSize s = Pdf.Pictures[i];
                    // With y at 694 and a height of 50 the bottom and its rule lie at 652, y moves
                    // to 646, and the next text line stands at 638.
                    const int bottom = y + 8 - s.height();
                    content += "q " + QByteArray::number(s.width()) + " 0 0 " + QByteArray::number(s.height()) + " 60 " +
                               QByteArray::number(bottom) + " cm /Im" + QByteArray::number(i + 1) + " Do Q\n";
                    content += "q 0.5 w 60 " + QByteArray::number(bottom) + " m " + QByteArray::number(60 + s.width()) + " " +
                               QByteArray::number(bottom) + " l S Q\n";
                    y = bottom - 6;
                }
                y -= 8;
            }
            if (l == Pdf.Lines.size())
                break;
            content += "BT /F1 12 Tf 60 " + QByteArray::number(y) + " Td (" + PageText(Pdf.Lines[l]) + ") Tj ET\n";
            y -= 18;
        }
        if (pages > 1)
            content += "BT /F1 10 Tf 60 30 Td (Stran " + QByteArray::number(p) + "/" + QByteArray::number(pages) + ") Tj ET\n";
        if (p == 1 && layer) {
            // The name /L0 ties this marked content to the layer through the page's /Properties.
            // The red fill stays set after EMC, so text added to the page after this point would
            // be red too.
            content += "/OC /L0 BDC 0.8 0 0 rg BT /F1 28 Tf 300 120 Td (" + PageText(Pdf.LayerText) + ") Tj ET EMC\n";
            properties = " /Properties << /L0 " + ref(layer) + " >>";
        }
        // The page number shifts the seed, so the pages' pictures differ in content and not just
        // in object number.
        const int picture = Pdf.PicturePerPage && !Pdf.PagePicture.isEmpty()
                                    ? add(PictureStream(Pdf.PagePicture.width(), Pdf.PagePicture.height(), true, 2463534242u + quint32(p)))
                                    : bulk;
        if (picture) {
            // Drawn 400 points square with its top 20 points under the next text position; once y
            // falls below 480 the bottom stays at 60.
            content += "q 400 0 0 400 97 " + QByteArray::number(std::max(60, y - 420)) + " cm /Bulk Do Q\n";
            xobjects += " /Bulk " + ref(picture);
        }
        if (p == pages) {
            int bottom = 0;
            for (int i = 0; i < pictures.size(); ++i) {
                const QSize s = Pdf.Pictures[i];
                if (!picturesInText) {
                    // Stacked upwards from 40 with gaps of 10: heights of 50 and 30 give bottoms
                    // at 40 and 100.
                    content += "q " + QByteArray::number(s.width()) + " 0 0 " + QByteArray::number(s.height()) + " 40 " +
                               QByteArray::number(40 + bottom) + " cm /Im" + QByteArray::number(i + 1) + " Do Q\n";
                    bottom += s.height() + 10;
                }
                // The resource entry is needed for both placements, since both draw the picture by
                // this name.
                xobjects += " /Im" + QByteArray::number(i + 1) + " " + ref(pictures[i]);
            }
        }
        const int stream = add(Stream(content));
        QByteArray page = "<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 " + QByteArray::number(Pdf.Width) + " " +
                          QByteArray::number(Pdf.Height) + "] /Resources << /Font << /F1 " + ref(font) + " >>";
        if (!xobjects.isEmpty())
            page += " /XObject <<" + xobjects + " >>";
        page += properties + " >> /Contents " + ref(stream);
        if (p == 1 && comment)
            page += " /Annots [" + ref(comment) + "]";
        page += " >>";
        kids += ref(add(page)) + " ";
    }
    // The page objects are all numbered by now, so the reserved tree can list them.
    objects[tree - 1] = "<< /Type /Pages /Kids [" + kids.trimmed() + "] /Count " + QByteArray::number(pages) + " >>";
    QByteArray root = "<< /Type /Catalog /Pages " + ref(tree);
    if (layer)
        root += " /OCProperties << /OCGs [" + ref(layer) + "] /D << /Order [" + ref(layer) + "] " +
                (Pdf.LayerHidden ? "/OFF [" + ref(layer) + "]" : QByteArray("/ON [" + ref(layer) + "]")) + " >> >>";
    objects[catalog - 1] = root + " >>";

    QByteArray pdf = "%PDF-1.5\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Taken before the object's header is written, because the table must point at the "n 0
        // obj" line.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The count includes the free entry 0. Each entry must be exactly 20 bytes long, which is why
    // a space stands before the line break.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root " + ref(catalog) + " >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}
