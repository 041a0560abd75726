/*
 * Pins down the results of many small helpers: text splitting and merging, HTML clean-up,
 * character repair, number and version tables, file names and zip extraction. The text and table
 * tests need no fixture, while the tests that touch the disk build their paths through env in a
 * temporary folder. For the zip test, MakeZip writes an archive with libzip, and the extraction
 * helpers are then run on it against a target prepared with links. The entry list and the expected
 * skip lists belong together, because skipped names are compared in archive order.
 */
#include "Client/helpers/kOtherHelpers.h"
#include "Platform/os/ZipArchive.h"
#include "Platform/rtl/Exception.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <sys/stat.h>

namespace {

TEST(OtherText, SmallOperations)
{
    // Positions count from 1, so 0 is free to mean not found. The last bar of "a|b|c" has index 3
    // and gives 4.
    EXPECT_EQ(LastPos(QStringLiteral("|"), QStringLiteral("a|b|c")), 4);
    EXPECT_EQ(LastPos(QStringLiteral("x"), QStringLiteral("abc")), 0);
    // The earliest match in the text wins, not the order of the set: the semicolon at 2 comes
    // before the colon at 4, although the colon is listed first.
    EXPECT_EQ(FirstPosOfAny(QStringLiteral(":;"), QStringLiteral("a;b:c")), 2);
    EXPECT_EQ(FirstPosOfAny(QStringLiteral(":;"), QStringLiteral("abc")), 0);
    // An empty suffix must not leave a trailing underscore.
    EXPECT_EQ(JoinWithUnderscore(QStringLiteral("DEFAULT_REPORT"), QString()), QStringLiteral("DEFAULT_REPORT"));
    EXPECT_EQ(JoinWithUnderscore(QStringLiteral("DEFAULT_REPORT"), QStringLiteral("EN")), QStringLiteral("DEFAULT_REPORT_EN"));
    QString l, r;
    SplitAtFirst(QStringLiteral("a=b=c"), QLatin1Char('='), l, r);
    EXPECT_EQ(l + QLatin1Char('|') + r, QStringLiteral("a|b=c"));
    // l and r still hold "a" and "b=c" from the call above, so this also shows that a text without
    // the separator goes wholly to the left and that the right side is emptied.
    SplitAtFirst(QStringLiteral("abc"), QLatin1Char('='), l, r);
    EXPECT_EQ(l + QLatin1Char('|') + r, QStringLiteral("abc|"));
    EXPECT_EQ(LeadingName(QStringLiteral("Name=x:1,2")), QStringLiteral("Name"));
    EXPECT_EQ(TextBeforeSemicolon(QStringLiteral("a;b")), QStringLiteral("a"));
    EXPECT_TRUE(IsNumberListed(5, QStringLiteral("x:1,5,7")));
    // List items are compared without trimming, so " 5" does not match 5.
    EXPECT_FALSE(IsNumberListed(5, QStringLiteral("x:1, 5")));
    // With no colon there is no list, and the number then counts as listed.
    EXPECT_TRUE(IsNumberListed(5, QStringLiteral("x")));
    EXPECT_TRUE(IsPositiveNumberText(QStringLiteral("3")));
    EXPECT_FALSE(IsPositiveNumberText(QStringLiteral("0")));
    EXPECT_FALSE(IsPositiveNumberText(QStringLiteral("a")));
    // The text has the full 32 digits: 5 is 101 behind 29 zeros, and -1 is 32 ones in two's
    // complement.
    EXPECT_EQ(IntToBitText(5), QString(29, QLatin1Char('0')) + QStringLiteral("101"));
    EXPECT_EQ(IntToBitText(-1), QString(32, QLatin1Char('1')));
    EXPECT_EQ(LineCount(QString()), 0);
    // The empty piece after the final line break counts too, giving "a", "b" and "" as 3 lines. An
    // empty text still has 0.
    EXPECT_EQ(LineCount(QStringLiteral("a\r\nb\r\n")), 3);
    // The text is passed in and out: the offset is returned and cut from t, so "BOCM+3" gives "+3"
    // and leaves "BOCM". t must be set anew before the next case.
    QString t = QStringLiteral("BOCM+3");
    EXPECT_EQ(ExtractPlaceholderOffset(t, false), QStringLiteral("+3"));
    EXPECT_EQ(t, QStringLiteral("BOCM"));
    // With true the text carries its § marks. The offset is taken from between the name and the
    // closing mark, and both marks stay.
    t = QStringLiteral("§BOCM+3§");
    EXPECT_EQ(ExtractPlaceholderOffset(t, true), QStringLiteral("+3"));
    EXPECT_EQ(t, QStringLiteral("§BOCM§"));
    t = QStringLiteral("CDAY-2");
    EXPECT_EQ(ExtractPlaceholderOffset(t, false), QStringLiteral("-2"));
    t = QStringLiteral("CDAY");
    EXPECT_EQ(ExtractPlaceholderOffset(t, false), QString());
    EXPECT_EQ(t, QStringLiteral("CDAY"));
    // The first pass, with true, leaves the backslash alone as a path separator. The second pass
    // runs on the result of the first, so the backslash is the only character left to replace.
    t = QStringLiteral("a\\b/c:d*e?f\"g<h>i|j");
    ReplaceFileNameChars(t, QLatin1Char('-'), true);
    EXPECT_EQ(t, QStringLiteral("a\\b-c-d-e-f-g-h-i-j"));
    ReplaceFileNameChars(t, QLatin1Char('-'), false);
    EXPECT_EQ(t, QStringLiteral("a-b-c-d-e-f-g-h-i-j"));
}

TEST(OtherText, MergeNameValueText)
{
    const QString base = QStringLiteral("A=1\r\nB=$X");
    // An empty new value replaces an old one that starts with $, so B=$X becomes B=. In the next
    // case the plain value B=2 survives the same input, and passing true makes the empty value win
    // there as well.
    EXPECT_EQ(MergeNameValueText(base, QStringLiteral("B=\r\nC="), false), QStringLiteral("A=1\r\nB=\r\nC=\r\n"));
    EXPECT_EQ(MergeNameValueText(QStringLiteral("A=1\r\nB=2"), QStringLiteral("B=\r\nC="), false), QStringLiteral("A=1\r\nB=2\r\nC=\r\n"));
    EXPECT_EQ(MergeNameValueText(QStringLiteral("A=1\r\nB=2"), QStringLiteral("B=\r\nC="), true), QStringLiteral("A=1\r\nB=\r\nC=\r\n"));
    // Names match without regard to case, and the whole new line is taken over: "a=9" replaces
    // "A=1" together with its spelling.
    EXPECT_EQ(MergeNameValueText(QStringLiteral("A=1"), QStringLiteral("a=9\r\nD=4"), false), QStringLiteral("a=9\r\nD=4\r\n"));
    // When either side is empty the other comes back as it is, without the closing line break that
    // a real merge adds.
    EXPECT_EQ(MergeNameValueText(QString(), QStringLiteral("X=1"), false), QStringLiteral("X=1"));
    EXPECT_EQ(MergeNameValueText(QStringLiteral("X=1"), QString(), false), QStringLiteral("X=1"));
}

TEST(OtherText, HtmlAndCodePages)
{
    // The last < has no closing bracket after it, so it is text and stays.
    EXPECT_EQ(StripHtmlTags(QStringLiteral("<b>a</b> < b")), QStringLiteral("a < b"));
    struct Case
    {
        const char *in, *out;
    };
    // Whatever cannot be decoded stays as written: an entity name not handled here, a number
    // without its semicolon, one without digits and one too large for a character. 128512 lies
    // above 0xFFFF, so it needs two QChars and four bytes in UTF-8.
    const Case entities[] = {
        {"a &amp; b &lt;c&gt; &quot;", "a & b <c> \""},
        {"&nbsp;x", "&nbsp;x"},
        {"&#167;&#269;", "§č"},
        {"&#12", "&#12"},
        {"& &x; &#;", "& &x; &#;"},
        {"&#99999999999;", "&#99999999999;"},
        {"&#128512;", "\xF0\x9F\x98\x80"},
    };
    for (const Case &c : entities)
        EXPECT_EQ(DecodeHtmlEntities(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // Tags are dropped between a pair of § marks, and marks written as &#167; count as well. In
    // the last case the mark has no partner, so the tag behind it stays.
    const Case cleaning[] = {
        {"Datum: &#167;<b>CDAY</b>&#167; in §<i>CDAY</i>§", "Datum: §CDAY§ in §CDAY§"},
        {"§<span>X</span>§ &amp; §Y§", "§X§ & §Y§"},
        {"konec §<b>odprt", "konec §<b>odprt"},
    };
    for (const Case &c : cleaning)
        EXPECT_EQ(CleanPlaceholderHtml(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    // The encoding counts when it stands in the XML declaration, in any case. The same name in the
    // body, with or without a declaration, does not.
    EXPECT_TRUE(IsIso88592Xml(QStringLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-2\"?><a/>")));
    EXPECT_FALSE(IsIso88592Xml(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>ISO-8859-2</a>")));
    EXPECT_FALSE(IsIso88592Xml(QStringLiteral("<a>ISO-8859-2</a>")));
    QString s;
    // Each number is one character of the input. 0x9A and 0xB9 both end as 0x105, so the change
    // cannot be undone. 0x41, 0x81 and 0xA0 keep their values, and 0x10D, already beyond one byte,
    // is left alone.
    for (int c : {0x41, 0x8A, 0x8E, 0x9A, 0x9E, 0xE8, 0x81, 0xA0, 0x10D, 0xB9})
        s += QChar(c);
    FixIso88592Chars(s);
    EXPECT_EQ(s, QString::fromUtf8("A\u00A9\u00AE\u0105\u013E\u010D\u0081\u00A0\u010D\u0105"));
}

TEST(OtherText, MetadataTables)
{
    EXPECT_EQ(FieldTypeOfKind(3200), ftWideMemo);
    EXPECT_EQ(FieldTypeOfKind(2), ftWideMemo);
    EXPECT_EQ(FieldTypeOfKind(2019), ftDateTime);
    EXPECT_EQ(FieldTypeOfKind(2098), ftFloat);
    EXPECT_EQ(FieldTypeOfKind(7100), ftWideString);
    for (int r : {123, 124, 125, 126, 135, 136})
        EXPECT_TRUE(IsSaveLayoutRequest(r)) << r;
    EXPECT_FALSE(IsSaveLayoutRequest(127));
    // The flag widens the set: 2033 counts only with true, 2097 counts without it, and 5 does not
    // count even with it.
    EXPECT_TRUE(IsLocalTableView(2097, false));
    EXPECT_FALSE(IsLocalTableView(2033, false));
    EXPECT_TRUE(IsLocalTableView(2033, true));
    EXPECT_FALSE(IsLocalTableView(5, true));
    EXPECT_TRUE(IsActionSharingView(716));
    EXPECT_FALSE(IsActionSharingView(711));
    // The returned type does not follow from the band's name, so it has to come from a table. The
    // lower-case text in the next case shows that case is ignored, and an unknown band gives an
    // empty text.
    EXPECT_EQ(ReportBandTypeName(QStringLiteral("First Page Footer")), QStringLiteral("RT_Address"));
    EXPECT_EQ(ReportBandTypeName(QStringLiteral("second page footer")), QStringLiteral("SecondPageFooter"));
    EXPECT_EQ(ReportBandTypeName(QStringLiteral("Body")), QStringLiteral("RT_Summary"));
    EXPECT_EQ(ReportBandTypeName(QStringLiteral("Other")), QString());
    struct Case
    {
        // Selects the family before the numbers are looked at: 4.0 is kind 0 with false and kind 6
        // with true.
        bool nt;
        int major, minor;
        // The leading blank belongs to the value: " B" turns kind 0 into 1, and " A" turns kind 2
        // into 3.
        const char *sp;
        int kind;
    };
    const Case versions[] = {
        {false, 4, 0, "", 0}, {false, 4, 0, " B", 1}, {false, 4, 10, "", 2}, {false, 4, 10, " A", 3},
        {false, 5, 0, "", 4}, {false, 4, 90, "", 5}, {true, 4, 0, "", 6}, {true, 5, 0, "", 7},
        {true, 5, 1, "", 8}, {true, 5, 2, "", 9}, {true, 6, 0, "", 10}, {true, 6, 1, "", 11}, {true, 10, 0, "", 11},
    };
    for (const Case &v : versions)
        EXPECT_EQ(WindowsVersionKindOf(v.nt, v.major, v.minor, QLatin1String(v.sp)), v.kind) << v.major << "." << v.minor;
    // Indexed by the version kind from the table above, so a new kind needs an entry here and a
    // higher loop limit.
    const bool flat[] = {false, true, true, true, true, true, true, true, false, true, false, false};
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(UseFlatBordersOfKind(k), flat[k]) << k;
    // The running system is reported as the highest kind, whose entry in flat is false; the next
    // line follows from that.
    EXPECT_EQ(GetWindowsVersionKind(), 11);
    EXPECT_FALSE(UseFlatBorders());
}

class OtherFiles : public TempEnvTest
{
protected:
    // A zip written entry by entry; a null content makes a folder entry, link makes a link entry.
    QString MakeZip(const QString &name, const std::vector<std::pair<QByteArray, QByteArray>> &entries, const QByteArray &link = {})
    {
        const QString path = env.Path(name);
        int err = 0;
        zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        EXPECT_TRUE(z);
        // Buffers of an earlier archive can go now, because zip_close has already read them.
        keep.clear();
        for (const auto &[entry, content] : entries) {
            // Null and empty differ here: QByteArray() makes a folder, while "" makes a file
            // without content.
            if (content.isNull()) {
                zip_dir_add(z, entry.constData(), ZIP_FL_ENC_UTF_8);
                continue;
            }
            // libzip reads the buffer only in zip_close and, with the last argument 0, neither
            // copies nor frees it. The bytes must therefore outlive this loop pass.
            keep.push_back(content);
            zip_source_t *src = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
            const zip_int64_t i = zip_file_add(z, entry.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            // The high 16 bits of the attributes hold the Unix mode. With S_IFLNK set there, the
            // entry's content is read as the target of a link.
            if (entry == link)
                zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFLNK | 0777) << 16);
        }
        EXPECT_EQ(zip_close(z), 0);
        return path;
    }
    // A list, because adding an element leaves the earlier ones where they are while libzip still
    // holds pointers into them.
    std::list<QByteArray> keep;
};

TEST_F(OtherFiles, FileNamesAndPaths)
{
    EXPECT_EQ(PlainVariantFileName(QStringLiteral("report.rtf"), QStringLiteral(".rtf")), QStringLiteral("report_Plain.rtf"));
    // When the extension does not match, nothing is cut off and the suffix goes behind the whole
    // name. The comparison minds case, so "a.RTF" does not match ".rtf".
    EXPECT_EQ(PlainVariantFileName(QStringLiteral("report.rtf"), QStringLiteral(".doc")), QStringLiteral("report.rtf_Plain"));
    EXPECT_EQ(HtmlVariantFileName(QStringLiteral("a.RTF"), QStringLiteral(".rtf")), QStringLiteral("a.RTF_HTML"));
    // The two paths are joined with one slash and not tidied, so "./" and "..\" remain in the
    // result. ".a" is a plain name beginning with a dot and comes back unchanged.
    EXPECT_EQ(ResolveRelativePath(QStringLiteral("/srv"), QStringLiteral("./a")), QStringLiteral("/srv/./a"));
    EXPECT_EQ(ResolveRelativePath(QStringLiteral("/srv/"), QStringLiteral("..\\a")), QStringLiteral("/srv/..\\a"));
    EXPECT_EQ(ResolveRelativePath(QStringLiteral("/srv"), QStringLiteral(".a")), QStringLiteral(".a"));

    env.WriteFile(QStringLiteral("d/x1.txt"), "12345");
    env.WriteFile(QStringLiteral("d/s/x2.txt"), "1");
    QString first;
    EXPECT_EQ(FindFirstMatchingFile(env.Path(QStringLiteral("d")), QStringLiteral("x*.txt"), first, false), 1);
    EXPECT_EQ(first, env.Path(QStringLiteral("d/x1.txt")));
    // With true the subfolders are searched too, so d/s/x2.txt raises the count to 2. When nothing
    // matches, first is emptied and does not keep the earlier hit.
    EXPECT_EQ(FindFirstMatchingFile(env.Path(QStringLiteral("d")), QStringLiteral("x*.txt"), first, true), 2);
    EXPECT_EQ(FindFirstMatchingFile(env.Path(QStringLiteral("d")), QStringLiteral("*.pdf"), first, true), 0);
    EXPECT_TRUE(first.isEmpty());
    EXPECT_TRUE(IsDirectory(env.Path(QStringLiteral("d"))));
    EXPECT_FALSE(IsDirectory(env.Path(QStringLiteral("d/x1.txt"))));
    EXPECT_EQ(FileSize64(env.Path(QStringLiteral("d/x1.txt"))), 5);
    // A missing file gives -1, which cannot be mistaken for a size.
    EXPECT_EQ(FileSize64(env.Path(QStringLiteral("none"))), -1);
    EXPECT_EQ(FileDateStampText(env.Path(QStringLiteral("none"))), QString());
    // The time of writing differs on each run, so only the length of the stamp is compared.
    EXPECT_EQ(FileDateStampText(env.Path(QStringLiteral("d/x1.txt"))).size(), 17);
    // Single \n breaks become \r\n and the break at the end is dropped.
    EXPECT_EQ(ReadTextFile(env.WriteFile(QStringLiteral("t.txt"), "a\nb\r\nc\n")), QStringLiteral("a\r\nb\r\nc"));
    EXPECT_THROW(ReadTextFile(env.Path(QStringLiteral("none"))), Exception);
    EXPECT_EQ(AddictDictionaryFolder(), env.DataHome() + QStringLiteral("/Sorvel/Addict/"));
    EXPECT_LE(GetWindowsComputerName().size(), 100);
}

TEST_F(OtherFiles, ZipEntriesStayInsideTheTarget)
{
    env.WriteFile(QStringLiteral("outside/victim.txt"), "safe");
    const QString target = env.Path(QStringLiteral("target"));
    QDir().mkpath(target);
    // Two links are put into the target before extraction, one to a folder and one to a file.
    // Writing through either would change outside/victim.txt, which is read back further down.
    ASSERT_TRUE(QFile::link(env.Path(QStringLiteral("outside")), target + QStringLiteral("/planted")));
    ASSERT_TRUE(QFile::link(env.Path(QStringLiteral("outside/victim.txt")), target + QStringLiteral("/victim.txt")));
    // Besides ordinary files, the list holds names that climb out of the target directly, by an
    // absolute path and through an inner folder, names that meet the two links, and an entry that
    // is itself a link.
    const QString zip = MakeZip(QStringLiteral("a.zip"),
                                {{"docs/readme.txt", "hello"},
                                 {"docs/", QByteArray()},
                                 {"top.txt", "top"},
                                 {"../evil.txt", "x"},
                                 {"/abs.txt", "x"},
                                 {"docs/../../up.txt", "x"},
                                 {"planted/victim.txt", "owned"},
                                 {"victim.txt", "owned"},
                                 {"link", "/etc/passwd"}},
                                "link");
    // The result joins the target with the bare name of the first entry, while the file itself
    // lies under docs.
    EXPECT_EQ(ExtractZipArchive(target, zip, true), target + QStringLiteral("/readme.txt"));
    QFile readme(target + QStringLiteral("/docs/readme.txt"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    EXPECT_EQ(readme.readAll(), QByteArray("hello"));
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/top.txt")));
    EXPECT_FALSE(QFileInfo::exists(env.Path(QStringLiteral("evil.txt"))));
    EXPECT_FALSE(QFileInfo::exists(env.Path(QStringLiteral("up.txt"))));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/link")));
    QFile victim(env.Path(QStringLiteral("outside/victim.txt")));
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), QByteArray("safe"));

    // The target now holds the files of the first run. They are not reported as skipped, so an
    // existing regular file is no reason to leave an entry out.
    const TZipExtractResult again = ExtractZip(zip, target, true);
    EXPECT_EQ(again.Skipped.join(QLatin1Char(',')),
              QStringLiteral("../evil.txt,/abs.txt,docs/../../up.txt,planted/victim.txt,victim.txt,link"));

    // Without paths every file goes straight into the folder.
    const TZipExtractResult r = ExtractZip(zip, env.Path(QStringLiteral("flat")), false);
    // The new folder holds no links, so both victim.txt entries are accepted here. Names that
    // climb out are still refused and not shortened to their last part.
    EXPECT_EQ(r.Skipped.join(QLatin1Char(',')), QStringLiteral("../evil.txt,/abs.txt,docs/../../up.txt,link"));
    EXPECT_TRUE(QFileInfo::exists(env.Path(QStringLiteral("flat/readme.txt"))));
    EXPECT_TRUE(QFileInfo::exists(env.Path(QStringLiteral("flat/top.txt"))));
    EXPECT_FALSE(QFileInfo::exists(env.Path(QStringLiteral("flat/docs"))));

    // An end record alone is a zip without entries. That is no error, and the result is an empty
    // text, whereas the file below is no zip at all and throws.
    EXPECT_EQ(ExtractZipArchive(env.Path(QStringLiteral("e")), env.WriteFile(QStringLiteral("empty.zip"), QByteArray("PK\x05\x06") + QByteArray(18, '\0')), true), QString());
    EXPECT_THROW(ExtractZipArchive(target, env.WriteFile(QStringLiteral("bad.zip"), "not a zip"), true), Exception);
}

} // namespace
