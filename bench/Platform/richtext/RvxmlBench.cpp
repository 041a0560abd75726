// rvxml documents on their heaviest paths: a document of 50,000 items and 300 fonts read into the document
// model and written back, against a plain libxml2 parse and serialisation of the same bytes; and a
// sub-document of 200 fonts (150 equal to the main document's) and 5,000 items inserted, as the template
// engine does on the trees and as the editor does at the caret.
#include "Client/reports/kRVXMLParser.h"
#include "Platform/richtext/Rvxml.h"
#include "Platform/xml/XMLTree.h"

#include <QTextCursor>
#include <QTextDocument>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "bench/support/BenchGoals.h"
#include "bench/support/WidgetBenchMain.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int Items = BenchSize(50000, 500);
const int Fonts = 300;
const int SubItems = BenchSize(5000, 100);
const int SubFonts = 200;
const int SharedFonts = 150;

QString Font(int i, bool other = false)
{
    return QStringLiteral("<font name=\"F%1\" fontname=\"%2\" size=\"%3\" bold=\"%4\" unicode=\"1\"/>")
        .arg(i)
        .arg(other ? QStringLiteral("Courier New") : QStringLiteral("Arial"))
        .arg(8 + i % 12)
        .arg(i % 2);
}

QByteArray Document(int fonts, int items, int fontOffset = 0, int sharedFonts = -1)
{
    QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rvxml><style units=\"twips\">");
    for (int i = 0; i < fonts; ++i)
        s += Font(i + fontOffset, sharedFonts >= 0 && i >= sharedFonts);
    s += QStringLiteral("<para name=\"Left\"/><para align=\"center\" leftindent=\"300\"/></style><document>");
    for (int i = 0; i < items; ++i) {
        const bool br = i % 6 != 0;
        s += QStringLiteral("<%1 textstyleno=\"%2\"%3%4>Besedilo %5 čšž</%1>")
                 .arg(i % 3 ? QStringLiteral("text") : QStringLiteral("utext"))
                 .arg(i % fonts)
                 .arg(br ? QStringLiteral(" br=\"0\"") : QString())
                 .arg(i % 12 < 6 ? QStringLiteral(" parastyleno=\"1\"") : QString()) // every item of its paragraph
                 .arg(i);
    }
    s += QStringLiteral("</document></rvxml>");
    return s.toUtf8();
}

const QByteArray &Big()
{
    static const QByteArray bytes = Document(Fonts, Items);
    return bytes;
}

void BM_RvxmlReadWrite(benchmark::State &state)
{
    Big(); // built outside the timing: making the bytes is not the path
    {
        // The path measured is the one that gives the document back as it was read.
        QTextDocument doc;
        TRVStyle style;
        LoadRvxml(Big(), doc, style);
        if (SaveRvxml(doc, style) != Big()) {
            state.SkipWithError("the document written back differs from the one read");
            return;
        }
    }
    for (auto _ : state) {
        QTextDocument doc;
        TRVStyle style;
        LoadRvxml(Big(), doc, style);
        benchmark::DoNotOptimize(SaveRvxml(doc, style));
    }
    state.SetBytesProcessed(state.iterations() * Big().size());
}
BENCHMARK(BM_RvxmlReadWrite)->Unit(benchmark::kMillisecond);

// The floor: libxml2 parses the same bytes and serialises them again.
void BM_Libxml2ParseSerialise(benchmark::State &state)
{
    Big();
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(Big().constData(), int(Big().size()), nullptr, "UTF-8", XML_PARSE_HUGE);
        xmlChar *out = nullptr;
        int size = 0;
        xmlDocDumpMemory(doc, &out, &size);
        benchmark::DoNotOptimize(out);
        xmlFree(out);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(state.iterations() * Big().size());
}
BENCHMARK(BM_Libxml2ParseSerialise)->Unit(benchmark::kMillisecond);

const QByteArray &Main() { static const QByteArray b = Document(Fonts, 200); return b; }
// 150 of its fonts equal the main document's fonts 100..249, the other 50 differ.
const QByteArray &Sub() { static const QByteArray b = Document(SubFonts, SubItems, 100, SharedFonts); return b; }

// After the insertion: the fonts of the sub-document the main one had are reused, the others appended.
constexpr int MergedFonts = Fonts + SubFonts - SharedFonts;

void BM_InsertSubDocumentTree(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto main = std::make_unique<TXMLTree>(), sub = std::make_unique<TXMLTree>();
        main->LoadFromBytes(Main());
        sub->LoadFromBytes(Sub());
        TXMLTag *doc = main->DocumentElement()->GetTagByName(QStringLiteral("document"));
        state.ResumeTiming();
        TkRVXMLParser parser;
        parser.InsertXMLinMainDocument_XmlTag(*main, *sub, doc->Items(10), 10, false, false, false);
        state.PauseTiming(); // taking the trees down is no part of the insertion
        const TXMLTag *style = main->DocumentElement()->GetTagByName(QStringLiteral("style"));
        int fonts = 0;
        for (int i = 0; i < style->Count(); ++i)
            fonts += style->Items(i)->Name() == u"font";
        if (fonts != MergedFonts || doc->Count() != 200 - 1 + SubItems)
            state.SkipWithError("the sub-document's styles or items were not merged");
        main.reset();
        sub.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertSubDocumentTree)->Unit(benchmark::kMillisecond);

void BM_InsertSubDocumentAtCaret(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<QTextDocument>();
        TRVStyle style;
        LoadRvxml(Main(), *doc, style);
        QTextCursor c(doc.get());
        c.setPosition(20);
        state.ResumeTiming();
        InsertRvxml(c, style, Sub());
        state.PauseTiming();
        if (style.Count(TRVStyle::skText) != MergedFonts)
            state.SkipWithError("the sub-document's styles were not merged");
        c = QTextCursor();
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertSubDocumentAtCaret)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv,
                               {{"BM_RvxmlReadWrite", "BM_Libxml2ParseSerialise", 3, 0},
                                {"BM_InsertSubDocumentTree", "", 0, 2000},
                                {"BM_InsertSubDocumentAtCaret", "", 0, 2000}});
}
