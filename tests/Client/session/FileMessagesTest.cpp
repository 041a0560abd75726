// The reply messages that work with files on the user's computer, on fixtures in the session's temporary
// folder: the answer formats the server reads, the dialogs, and the refusals of paths outside the client's
// roots.
#include "Client/session/TksDM.h"
#include "Client/session/TksDMMsgFilesRoots.h"
#include "Client/helpers/kBase64Files.h"
#include "Client/session/kNetClientCalls.h"
#include "Platform/xml/XMLDocument.h"

#include "tests/Client/session/SessionTablesFixture.h"
#include "tests/Client/transport/NetClient/NetClientSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>
#include <zlib.h>

namespace {

// A file that can't be opened reads as "<missing>", so a comparison with empty content tells an
// empty file from an absent one.
QByteArray ReadAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Packed Base64 read back by hand: the signature, the size byte and a zlib stream.
QByteArray Unpacked(const QString &text)
{
    const QByteArray raw = QByteArray::fromBase64(text.toLatin1());
    // The fourth byte is the length of the zlib stream modulo 255: a stream of 300 bytes carries
    // 45. The length test comes first, so the header bytes are read only when they exist.
    if (raw.size() < 4 || quint8(raw[0]) != 16 || quint8(raw[1]) != 32 || quint8(raw[2]) != 64 ||
        (raw.size() - 4) % 255 != quint8(raw[3]))
        return "<not packed>";
    // The packed form does not carry the unpacked size, so the buffer is simply large. Content
    // over 64 MiB would not fit and would come back as "<broken>".
    QByteArray out(64 * 1024 * 1024, Qt::Uninitialized);
    // Goes in as the room available and comes out as the number of bytes written, which the resize
    // below relies on.
    uLongf size = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(raw.constData() + 4),
                   uLong(raw.size() - 4)) != Z_OK)
        return "<broken>";
    out.resize(qsizetype(size));
    return out;
}

// Builds the packed form independently of the client's own code. Several tests compare its text
// directly with an answer, so the header and the compression level 1 have to match what the client
// produces, not merely unpack to the same bytes.
QString Packed(const QByteArray &bytes)
{
    // compressBound gives the worst case for this input, so compress2 has enough room; the array
    // is cut to the real length afterwards.
    QByteArray z(qsizetype(compressBound(uLong(bytes.size()))), Qt::Uninitialized);
    uLongf size = uLongf(z.size());
    compress2(reinterpret_cast<Bytef *>(z.data()), &size, reinterpret_cast<const Bytef *>(bytes.constData()),
              uLong(bytes.size()), 1);
    z.resize(qsizetype(size));
    QByteArray raw;
    raw.append(char(16)).append(char(32)).append(char(64)).append(char(z.size() % 255)).append(z);
    return QString::fromLatin1(raw.toBase64());
}

// The unpacked form: bare Base64 with no signature or size byte.
QString Plain(const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64()); }

// Fixture for single reply messages. A test puts files in place with Temp, adds messages to the
// request, queues the answers to the dialogs it expects, calls Run, and then reads the outcome
// from the same message nodes, from repeat and all, and from the disk.
class FileMessages : public SessionTablesTest
{
protected:
    FileMessages()
    {
        dm->ApplicationId = QStringLiteral("dvtest");
        dm->kuaSessionId = 7;
        // Becomes the %DATABASENAME% part of server paths, as in "dv/DEMO/" in the deletion test.
        dm->SQLDatabaseName = QStringLiteral("DEMO");
        request = GetRequest(doc);
        temp = dm->SessionTempFolder();
        // Lies beside the session's folder rather than in it, so it belongs to no root unless a
        // test makes it one.
        outside = env.Path(QStringLiteral("outside"));
        QDir().mkpath(outside);
        opened = std::make_shared<QStringList>();
        // Records each opening as "file|parameters" instead of starting anything. The lambda holds
        // its own share of the list, so the list lives as long as the step does.
        dm->ShellOpenStep = [list = opened](const QString &file, const QString &parameters) {
            *list << file + QLatin1Char('|') + parameters;
            return 42;
        };
    }

    // Appends a message and returns it, so that a test can set further values on it. A null code
    // leaves MsgCode out altogether, while an empty but non-null one would still be written.
    IXMLReconcileMessages Add(int type, const QString &caption, const QString &code = QString(), int errLevel = 0)
    {
        const IXMLReconcileMessages m = request.Body().ReconcileMessages().Add();
        m.Set_MsgType(type);
        m.Set_ErrLevel(errLevel);
        m.Set_MsgCaption(caption);
        if (!code.isNull())
            m.Set_MsgCode(code);
        return m;
    }
    IXMLReconcileMessages Msg(int i) const { return request.Body().ReconcileMessages()[i]; }
    // Interprets the whole request once. The two output values are reset first, so a loop over
    // cases can't see the text or the repeat flag of the case before.
    bool Run(bool silent = false)
    {
        all.clear();
        repeat = false;
        return dm->kHandleError(nullptr, QStringLiteral("§§"), request, silent, all, repeat);
    }
    // A file in the session's temporary folder.
    QString Temp(const QString &name, const QByteArray &content)
    {
        // No separator is added, so temp has to end with one. The name may hold subfolders, which
        // are created on the way.
        const QString path = temp + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    // A message without the Handled value counts as not handled, which is how tests show that the
    // interpretation stopped before reaching it.
    static bool Handled(const IXMLReconcileMessages &m) { return m.ChildValueAsBoolean("Handled", false); }

    // Declared before the request taken from it, so it is destroyed after the request.
    TXMLDocument doc;
    IXMLRequest request;
    QString all;
    bool repeat = false;
    QString temp, outside;
    std::shared_ptr<QStringList> opened;
};

} // namespace

// ---- the streamed Base64 forms ---------------------------------------------------------------------------

TEST(Base64Files, PlainAndPackedAtPieceBoundaries)
{
    TestEnvironment env;
    // 786432 bytes, a multiple of three, so a full piece becomes exactly 1048576 Base64 characters
    // without padding. The sizes around it would show padding in the middle of the text or bytes
    // lost between two pieces.
    const qsizetype piece = 3 * 256 * 1024;
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(5), piece - 1, piece, piece + 1,
                                 2 * piece + 2}) {
        SCOPED_TRACE(size);
        QByteArray bytes(size, Qt::Uninitialized);
        // A varied pattern, so that swapped, repeated or dropped pieces change the content, which
        // a constant fill would hide.
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char((i * 7919) >> 3);
        const QString file = env.WriteFile(QStringLiteral("in.bin"), bytes);
        // The plain form has one possible text and is compared as such; the packed one is compared
        // by what it unpacks to.
        EXPECT_EQ(FileToBase64(file, false), Plain(bytes));
        const QString packed = FileToBase64(file, true);
        EXPECT_EQ(Unpacked(packed), bytes);
        // Unpacking is asked for in both rounds. A plain text has to be written as it decodes, so
        // the packed form must be told apart by its header. For size 0 an empty file must still be
        // created.
        for (const QString &text : {packed, Plain(bytes)}) {
            const QString out = env.Path(QStringLiteral("out.bin"));
            Base64ToFile(text, out, true);
            EXPECT_EQ(ReadAll(out), bytes);
        }
    }
}

TEST(Base64Files, DecodingSkipsForeignCharactersAndKeepsPackedBytesWhenAsked)
{
    TestEnvironment env;
    const QString out = env.Path(QStringLiteral("out.bin"));
    // The line ends fall inside and after the Base64 text; without them it is "SGVsbG8=", which is
    // "Hello".
    Base64ToFile(QStringLiteral("SGVs\r\nbG8=\r\n"), out, true);
    EXPECT_EQ(ReadAll(out), QByteArray("Hello"));
    const QString packed = Packed("vsebina");
    // Without unpacking, the file receives the decoded bytes as they are, signature and size byte
    // included.
    Base64ToFile(packed, out, false);
    EXPECT_EQ(ReadAll(out), QByteArray::fromBase64(packed.toLatin1()));
    // A packed text whose stream is cut off is no file.
    QByteArray raw = QByteArray::fromBase64(Packed(QByteArray(5000, 'x') + QByteArray::number(12345)).toLatin1());
    raw.chop(raw.size() / 2);
    // The size byte is made to fit the shortened stream again, so the header is valid and the
    // exception has to come from the broken zlib data.
    raw[3] = char((raw.size() - 4) % 255);
    EXPECT_THROW(Base64ToFile(QString::fromLatin1(raw.toBase64()), out, true), Exception);
}

// ---- the roots ----------------------------------------------------------------------------------------------

TEST_F(FileMessages, PathsOutsideTheRootsAreRefusedWithABoxAndAnAnswer)
{
    Temp(QStringLiteral("in.txt"), "notranja");
    const QString secret = env.WriteFile(QStringLiteral("outside/secret.txt"), "skrivnost");
    // The root without its closing separator, so that "/../.." can be appended to climb out of it.
    const QString tempRoot = QDir::cleanPath(temp);
    // Covers the places where a path can arrive: alone, after "#" as the second of a pair, before
    // "=", in the code for type 39, and as source or target of a move. named is the offending part
    // alone, so "in.txt#secret" is refused over the secret only. Backslashes are named as slashes.
    const struct
    {
        int type;
        QString caption, code;
        QString named; // the path the box and the answer name
    } cases[] = {
            {22, secret, QString(), secret},
            {22, temp + QStringLiteral("../../../outside/secret.txt"), QString(), temp + QStringLiteral("../../../outside/secret.txt")},
            {22, temp + QStringLiteral("in.txt#") + secret, QString(), secret},
            {23, secret + QStringLiteral("=0"), QString(), secret},
            {44, outside, QString(), outside},
            {39, Plain("x"), secret, secret},
            {29, tempRoot + QStringLiteral("/../.."), QString(), tempRoot + QStringLiteral("/../..")},
            {29, tempRoot + QStringLiteral("\\..\\.."), QString(), tempRoot + QStringLiteral("/../..")},
            {52, secret, QStringLiteral(".\\kopija"), secret},
            {52, temp + QStringLiteral("in.txt"), outside, outside},
            {20, QStringLiteral("relative/file.txt"), QString(), QStringLiteral("relative/file.txt")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        SCOPED_TRACE(c.caption.toStdString());
        request.Body().ReconcileMessages().Clear();
        Add(c.type, c.caption, c.code);
        // Exactly one box is expected for each case, the refusal itself; no question whether to
        // open or run comes before it.
        dialogs.AnswerMessageBox(IDOK);
        EXPECT_TRUE(Run());
        EXPECT_TRUE(dialogs.Last().Text.contains(c.named)) << dialogs.Last().Text.toStdString();
        EXPECT_EQ(Msg(0).AnswerCode(), RefusedAnswer(c.named));
        EXPECT_TRUE(Handled(Msg(0)));
        EXPECT_TRUE(repeat); // the server hears of it
    }
    // Checked after all cases, since types 23, 29, 39 and 52 could have sent and deleted, removed,
    // overwritten or moved a file.
    EXPECT_EQ(ReadAll(secret), QByteArray("skrivnost"));
    EXPECT_TRUE(QFileInfo::exists(temp + QStringLiteral("in.txt")));
    // The relative path of type 20 was refused before the open step was reached.
    EXPECT_TRUE(opened->isEmpty());
}

TEST_F(FileMessages, ALinkOutOfARootIsOutside)
{
    const QString secret = env.WriteFile(QStringLiteral("outside/secret.txt"), "skrivnost");
    // An assertion, because without the link the path would just be missing and the test would say
    // nothing about links.
    ASSERT_TRUE(QFile::link(outside, temp + QStringLiteral("link")));
    Add(22, temp + QStringLiteral("link/secret.txt"));
    dialogs.AnswerMessageBox(IDOK);
    Run();
    // By its text the path is inside the temporary folder, so the link has to be resolved before
    // the roots are compared. The answer still names the path as the server gave it, not the place
    // it leads to.
    EXPECT_EQ(Msg(0).AnswerCode(), RefusedAnswer(temp + QStringLiteral("link/secret.txt")));
}

TEST_F(FileMessages, ConfiguredRootsAndPickedFilesMayBeRead)
{
    const QString mine = env.WriteFile(QStringLiteral("outside/mine.txt"), "moja");
    const QString other = env.WriteFile(QStringLiteral("elsewhere/b.txt"), "druga");
    // Admits this one file; its folder does not become a root.
    dm->UserPickedFiles << mine;
    // The setting is a list separated by semicolons, and the closing one leaves an empty entry
    // that must do no harm.
    dm->SetToCurrentUser(QStringLiteral("ClientFileRoots"), env.Path(QStringLiteral("elsewhere")) + QStringLiteral(";"));
    // No dialog answer is queued, as both files must be read without a box.
    Add(22, mine + QLatin1Char(';') + other);
    Run();
    EXPECT_EQ(Msg(0).AnswerCode(), mine + QLatin1Char('|') + Packed("moja") + QLatin1Char(';') + other + QLatin1Char('|') +
                                           Packed("druga"));
}

// ---- open and run (20, 37, 38) ------------------------------------------------------------------------------

TEST_F(FileMessages, OpeningAsksFirstAndFollowsTheRepeatText)
{
    const QString file = Temp(QStringLiteral("pogodba.txt"), "x");
    // Three ways through type 20: the user agrees, the user declines, and a silent run that asks
    // nothing and opens nothing. Repeating follows the view id, not the opening: the silent case
    // has id 1 and repeats although no file was opened.
    const struct
    {
        bool silent;
        int answer;
        int viewId;
        bool opens, repeats;
    } cases[] = {{false, IDYES, 1, true, true}, {false, IDNO, 0, false, false}, {true, 0, 1, false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.silent);
        request.Body().ReconcileMessages().Clear();
        opened->clear();
        // The currency sign separates the file from its parameters, so the open step should
        // receive the expanded path and "-p 2" apart.
        const IXMLReconcileMessages m = Add(20, QStringLiteral("%TMPDIRPATH%pogodba.txt\u00A4-p 2"));
        m.Set_ksViewId(c.viewId);
        // A silent run must not ask, so no answer is queued for it.
        if (!c.silent)
            dialogs.AnswerMessageBox(c.answer);
        EXPECT_TRUE(Run(c.silent));
        if (!c.silent) {
            EXPECT_TRUE(dialogs.Last().Text.contains(QDir::toNativeSeparators(file)));
        }
        EXPECT_EQ(*opened, c.opens ? QStringList{file + QStringLiteral("|-p 2")} : QStringList{});
        EXPECT_EQ(repeat, c.repeats);
        // The collected text keeps the caption as the server sent it, with the placeholder
        // unexpanded.
        EXPECT_EQ(all, QStringLiteral("%TMPDIRPATH%pogodba.txt\u00A4-p 2"));
        // Declining still counts as handled; only the silent run leaves the message open.
        EXPECT_EQ(Handled(Msg(0)), !c.silent);
    }
}

TEST_F(FileMessages, AMissingFileEndsTheInterpretationWithTheResultAsItStands)
{
    for (const int type : {37, 38}) {
        SCOPED_TRACE(type);
        request.Body().ReconcileMessages().Clear();
        // View id 1 would ask for a repeat if the program were found, so the false repeat below
        // shows that the missing file cut the handling short.
        Add(type, temp + QStringLiteral("ni.exe")).Set_ksViewId(1);
        Add(2, QStringLiteral("naslednje"));
        dialogs.AnswerMessageBox(IDOK);
        EXPECT_TRUE(Run());
        EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Datoteke \"%1\" ni moč najti.").arg(temp + QStringLiteral("ni.exe")));
        EXPECT_FALSE(repeat);
        // The second message was not reached, although Run returned true.
        EXPECT_FALSE(Handled(Msg(1)));
    }
}

TEST_F(FileMessages, ARunProgramsErrorFileOrText889)
{
    // The folder's name holds the program's extension: only the final suffix becomes ".ERR".
    const QString folder = temp + QStringLiteral("orodje.sh.d/");
    // The first program leaves its message in run.ERR beside itself and fails; the second fails
    // without a word, so the client has to use its general text.
    const struct
    {
        const char *script;
        bool leavesErrorFile;
    } cases[] = {{"echo \"Uvoz ni uspel\" > \"${0%.sh}.ERR\"; exit 2", true}, {"exit 2", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        // Keeps the second case from finding the error file of the first.
        QFile::remove(folder + QStringLiteral("run.ERR"));
        const QString program = Temp(QStringLiteral("orodje.sh.d/run.sh"), QByteArray("#!/bin/sh\n") + c.script + "\n");
        // Temp writes an ordinary file, and the program can be started only once its owner may
        // execute it.
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        request.Body().ReconcileMessages().Clear();
        Add(38, program).Set_ksViewId(1);
        Add(2, QStringLiteral("naslednje"));
        // Two boxes come in this order: the question whether to run the program, then the error.
        dialogs.AnswerMessageBox(IDYES);
        dialogs.AnswerMessageBox(IDOK);
        EXPECT_TRUE(Run());
        // echo ends the line in the error file, but the box shows the text without that line end.
        EXPECT_EQ(dialogs.Last().Text, c.leavesErrorFile ? QStringLiteral("Uvoz ni uspel")
                                                         : QStringLiteral("Datoteke \"%1\" ni bilo moč pognati.").arg(program));
        EXPECT_FALSE(repeat);
        EXPECT_FALSE(Handled(Msg(1)));
        // Cutting the path at the first ".sh" would have led to "orodje.ERR" in the temporary
        // folder instead of "run.ERR" beside the program.
        EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("orodje.ERR")));
    }
}

TEST_F(FileMessages, ARunProgramGetsItsParametersAsAListNeverThroughAShell)
{
    // The script writes each argument in brackets on its own line, so the way the parameters were
    // split can be read from the file.
    const QString program = Temp(QStringLiteral("args.sh"), "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$(dirname \"$0\")/args.out\"\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    // The quotes keep spaces, apostrophe and semicolon together in one argument, and the
    // placeholder inside them is expanded. A shell would have taken the semicolon as the end of
    // the command.
    Add(38, program + QStringLiteral("\u00A4\"%TMPDIRPATH%O'Brien; rm -rf x.txt\" -q"));
    dialogs.AnswerMessageBox(IDYES);
    EXPECT_TRUE(Run());
    // Read straight after Run, so the client must have waited for the program to end.
    EXPECT_EQ(ReadAll(temp + QStringLiteral("args.out")), "[" + (temp + QStringLiteral("O'Brien; rm -rf x.txt")).toUtf8() + "]\n[-q]\n");
    EXPECT_TRUE(dialogs.Shown()[0].Text.contains(QDir::toNativeSeparators(program)));
}

TEST_F(FileMessages, AProgramOutsideTheRootsDoesNotRun)
{
    // Were the program started, it would leave a ".ran" file beside itself; its absence is the
    // proof.
    const QString program = env.WriteFile(QStringLiteral("outside/run.sh"), "#!/bin/sh\ntouch \"$0.ran\"\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    Add(38, program);
    dialogs.AnswerMessageBox(IDOK);
    Run();
    EXPECT_EQ(Msg(0).AnswerCode(), RefusedAnswer(program));
    EXPECT_FALSE(QFileInfo::exists(program + QStringLiteral(".ran")));
}

// ---- sending files (22, 23, 25, 28, 44) ---------------------------------------------------------------------

TEST_F(FileMessages, NamedFilesAndPairs)
{
    Temp(QStringLiteral("a.txt"), "prva");
    Temp(QStringLiteral("b.txt"), "druga");
    Temp(QStringLiteral("c.txt"), "tretja");
    // Semicolons separate the entries, and "#" joins a second file to its entry. In the answer the
    // first file of an entry comes with its path, the second as content only.
    Add(22, QStringLiteral("%TMPDIRPATH%a.txt;%TMPDIRPATH%b.txt#%TMPDIRPATH%c.txt"));
    EXPECT_TRUE(Run());
    EXPECT_EQ(Msg(0).AnswerCode(), temp + QStringLiteral("a.txt|") + Packed("prva") + QLatin1Char(';') + temp +
                                           QStringLiteral("b.txt|") + Packed("druga") + QLatin1Char('#') + Packed("tretja"));
    EXPECT_TRUE(repeat);
    EXPECT_TRUE(Handled(Msg(0)));
}

TEST_F(FileMessages, WriteOneListedFileThenSendAndDeleteTheListedFiles)
{
    Temp(QStringLiteral("poslji.txt"), "nazaj");
    // The message is run without a download list, with one whose folder must first be created from
    // a path with backslashes, and with one that writes straight into the temporary folder.
    const struct
    {
        bool withList;
        QString path; // of the download-list item
        QString written;
    } cases[] = {{false, QString(), QString()},
                 {true, QStringLiteral("%TMPDIRPATH%nova\\mapa\\"), temp + QStringLiteral("nova/mapa/prejeto.txt")},
                 {true, QStringLiteral("%TMPDIRPATH%"), temp + QStringLiteral("prejeto.txt")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        request.Body().ReconcileMessages().Clear();
        // Sending deletes the file, so each case needs a new one.
        Temp(QStringLiteral("poslji.txt"), "nazaj");
        if (c.withList) {
            const IXMLDownloadFileList item = request.Body().DownloadFileList().Add();
            item.Set_SendType(6);
            item.Set_Path(c.path);
            item.Set_FileName(QStringLiteral("prejeto.txt"));
            item.Set_FileContent(Packed("s strežnika"));
        }
        // With "=0" the answer is the packed content alone, without path or PostScript; the next
        // test uses the other flag.
        Add(23, QStringLiteral("%TMPDIRPATH%poslji.txt=0"));
        EXPECT_TRUE(Run());
        EXPECT_EQ(Msg(0).AnswerCode(), Packed("nazaj"));
        EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("poslji.txt")));
        // The list is emptied once carried out, so the repeated request does not take the file
        // along again.
        EXPECT_EQ(request.Body().DownloadFileList().Count(), 0);
        if (c.withList) {
            EXPECT_EQ(ReadAll(c.written), QStringLiteral("s strežnika").toUtf8());
        }
        EXPECT_TRUE(repeat);
    }
}

TEST_F(FileMessages, ListedFilesWithTheirPostScriptAndBadFlags)
{
    Temp(QStringLiteral("racun.txt"), "Racun 1\r\nZnesek 10,00\r\n");
    // With "=True" the PostScript of the file follows its content after "#", each part packed on
    // its own.
    Add(23, QStringLiteral("%TMPDIRPATH%racun.txt=True"));
    EXPECT_TRUE(Run());
    const QStringList parts = Msg(0).AnswerCode().split(QLatin1Char('#'));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(Unpacked(parts[0]), QByteArray("Racun 1\r\nZnesek 10,00\r\n"));
    EXPECT_TRUE(Unpacked(parts[1]).startsWith("%!PS")) << Unpacked(parts[1]).left(20).toStdString();

    request.Body().ReconcileMessages().Clear();
    Temp(QStringLiteral("racun.txt"), "x");
    Add(23, QStringLiteral("%TMPDIRPATH%racun.txt=morda"));
    // A flag that is no boolean is an error that leaves Run, rather than being taken as false.
    EXPECT_THROW(Run(), EConvertError);
}

TEST_F(FileMessages, PostScriptOfDocumentsOnlyForItsCommand)
{
    // The command is compared with regard to case, so the lower-case spelling makes nothing, yet
    // the message still asks for the repeat.
    const struct
    {
        const char *caption;
        int parts;
    } cases[] = {{"GENERATE POSTSCRIPT", 2}, {"GENERATE postscript", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        request.Body().ReconcileMessages().Clear();
        // The semicolon separates two documents, while the line break stays within the first.
        Add(25, QString::fromLatin1(c.caption)).UserInputSpec().Set_Value(QStringLiteral("Prva stran\nvrstica;Druga"));
        EXPECT_TRUE(Run());
        const QString answer = Msg(0).AnswerCode();
        // Each document's PostScript is closed by "#", so two documents give two of them; the
        // split below therefore drops the empty last part. These parts are plain Base64, not
        // packed.
        EXPECT_EQ(answer.count(QLatin1Char('#')), c.parts);
        for (const QString &part : answer.split(QLatin1Char('#'), Qt::SkipEmptyParts))
            EXPECT_TRUE(QByteArray::fromBase64(part.toLatin1()).startsWith("%!PS"));
        EXPECT_TRUE(repeat);
    }
    // The temporary documents and their PostScript are gone again.
    QStringList left = QDir(temp).entryList(QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

TEST_F(FileMessages, FilesOfAFolderWithoutItsSubfolders)
{
    Temp(QStringLiteral("mapa/a;b.txt"), "ena");
    Temp(QStringLiteral("mapa/c.txt"), "dve");
    Temp(QStringLiteral("mapa/d.pdf"), "tri");
    Temp(QStringLiteral("mapa/pod/e.txt"), "ne");
    // The answer alternates content and name, separated by semicolons. The semicolon in "a;b.txt"
    // therefore becomes a space, or the name would be read as two fields.
    const QString expected = Plain("ena") + QStringLiteral(";a b.txt;") + Plain("dve") + QStringLiteral(";c.txt");
    // Type 44 reads the folder it is given, type 28 the one chosen in the dialog. After "#", or
    // alone for type 28, stands the filter, with or without a description. Without a filter d.pdf
    // is sent too.
    const struct
    {
        int type;
        QString caption;
        QString chosen; // type 28's folder dialog
        QString answer;
    } cases[] = {{44, QStringLiteral("%TMPDIRPATH%mapa#Besedila|*.txt"), QString(), expected},
                 {44, QStringLiteral("%TMPDIRPATH%mapa"), QString(),
                  expected.left(expected.size()) + QLatin1Char(';') + Plain("tri") + QStringLiteral(";d.pdf")},
                 {28, QStringLiteral("%TMPDIRPATH%mapa#*.txt"), temp + QStringLiteral("mapa"), expected},
                 {28, QStringLiteral("*.txt"), temp + QStringLiteral("mapa"), expected}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        request.Body().ReconcileMessages().Clear();
        Add(c.type, c.caption);
        if (!c.chosen.isEmpty())
            dialogs.AnswerBrowseFolder(c.chosen);
        EXPECT_TRUE(Run());
        QStringList got = Msg(0).AnswerCode().split(QLatin1Char(';'));
        QStringList want = c.answer.split(QLatin1Char(';'));
        // The loops below step over whole pairs and would drop an odd last field, so the count is
        // compared first.
        EXPECT_EQ(got.size(), want.size());
        // FindFiles' order is the folder's; compare as pairs.
        QStringList gotPairs, wantPairs;
        for (int i = 0; i + 1 < got.size(); i += 2)
            gotPairs << got[i] + QLatin1Char('/') + got[i + 1];
        for (int i = 0; i + 1 < want.size(); i += 2)
            wantPairs << want[i] + QLatin1Char('/') + want[i + 1];
        gotPairs.sort();
        wantPairs.sort();
        EXPECT_EQ(gotPairs, wantPairs);
        EXPECT_TRUE(repeat);
        EXPECT_TRUE(Handled(Msg(0)));
    }
}

TEST_F(FileMessages, AFolderChoiceCancelledOrAMissingFolder)
{
    Add(28, QStringLiteral("*.txt"));
    // An empty choice stands for Cancel: the message stays unhandled and unanswered, but the
    // result remains true.
    dialogs.AnswerBrowseFolder(QString());
    EXPECT_TRUE(Run());
    EXPECT_FALSE(Handled(Msg(0)));
    EXPECT_EQ(Msg(0).AnswerCode(), QString());

    request.Body().ReconcileMessages().Clear();
    Add(44, QStringLiteral("%TMPDIRPATH%ni"));
    Add(2, QStringLiteral("naslednje"));
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_TRUE(Run());
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Mapa \"%1\" ne obstaja.").arg(temp + QStringLiteral("ni")));
    // A missing folder shows a box and ends the interpretation, so the message after it is left
    // alone.
    EXPECT_FALSE(Handled(Msg(1)));
}

// ---- deleting (29) ----------------------------------------------------------------------------------------

TEST_F(FileMessages, DeletingInsideARootButNeverTheRoot)
{
    // Expanded by the client's own rule to the "dv/DEMO/" folder under the temporary one, which
    // the cases below treat as a root of its own.
    const QString docs = ServerPath(*dm, QStringLiteral("%TMPDIRPATH%dv\\%DATABASENAME%\\"));
    Temp(QStringLiteral("dv/DEMO/stari/a.txt"), "a");
    Temp(QStringLiteral("b.txt"), "b");
    Temp(QStringLiteral("c.txt"), "c");
    // A subfolder goes and its parent stays; a root named directly is kept, even with "ALL"; in a
    // list the missing ni.txt does not stop the files after it. The last case removes b.txt, which
    // the second still needs, so the order matters.
    const struct
    {
        QString caption, code;
        QStringList gone, kept;
    } cases[] = {
            {QStringLiteral("%TMPDIRPATH%dv\\%DATABASENAME%\\stari\\"), QString(), {docs + QStringLiteral("stari")}, {docs}},
            {QStringLiteral("%TMPDIRPATH%dv\\%DATABASENAME%\\"), QString(), {}, {docs, temp + QStringLiteral("b.txt")}},
            {QStringLiteral("%TMPDIRPATH%"), QStringLiteral("ALL"), {}, {temp}},
            {QStringLiteral("%TMPDIRPATH%b.txt;%TMPDIRPATH%ni.txt;%TMPDIRPATH%c.txt"), QStringLiteral("ALL"),
             {temp + QStringLiteral("b.txt"), temp + QStringLiteral("c.txt")}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        request.Body().ReconcileMessages().Clear();
        Add(29, c.caption, c.code);
        EXPECT_TRUE(Run());
        for (const QString &g : c.gone)
            EXPECT_FALSE(QFileInfo::exists(g)) << g.toStdString();
        for (const QString &k : c.kept)
            EXPECT_TRUE(QFileInfo::exists(k)) << k.toStdString();
        EXPECT_FALSE(repeat);
        EXPECT_TRUE(Handled(Msg(0)));
        // Unlike a path outside the roots, neither a kept root nor a missing file brings up a box.
        EXPECT_TRUE(dialogs.Shown().empty());
    }
}

// ---- saving (30, 41, 39) ------------------------------------------------------------------------------------

TEST_F(FileMessages, SaveDialogFromItsSpecification)
{
    const QString chosen = temp + QStringLiteral("shranjeno.txt");
    // The first "*" separates the proposed file from the filter. The filter has one of its own in
    // "*.txt", so the split must not go by the last.
    Add(30, Plain("vsebina"), QStringLiteral("%TMPDIRPATH%porocilo.txt*Besedila|*.txt"));
    dialogs.AnswerSaveFile(chosen);
    EXPECT_TRUE(Run());
    const TShownDialog &d = dialogs.Last();
    EXPECT_EQ(d.FileName, QStringLiteral("porocilo.txt"));
    EXPECT_EQ(QDir::cleanPath(d.InitialDir), QDir::cleanPath(temp));
    EXPECT_EQ(d.Filter, QStringLiteral("Besedila|*.txt"));
    EXPECT_EQ(ReadAll(chosen), QByteArray("vsebina"));
    EXPECT_TRUE(Handled(Msg(0)));
    // The caption carried the file's content and is emptied once the file is saved.
    EXPECT_EQ(Msg(0).MsgCaption(), QString());
    EXPECT_FALSE(repeat);

    // An empty specification keeps the dialog as it was; type 41 unpacks and repeats.
    request.Body().ReconcileMessages().Clear();
    Add(41, Packed("stisnjeno"), QString());
    dialogs.AnswerSaveFile(chosen);
    EXPECT_TRUE(Run());
    // The name is still the one proposed by the previous message, not the chosen "shranjeno.txt":
    // the dialog's settings outlive a message.
    EXPECT_EQ(dialogs.Last().FileName, QStringLiteral("porocilo.txt"));
    EXPECT_EQ(ReadAll(chosen), QByteArray("stisnjeno"));
    EXPECT_TRUE(repeat);
}

TEST_F(FileMessages, SaveDialogCancelledChecksTheFailure)
{
    for (const int errLevel : {0, 1}) {
        request.Body().ReconcileMessages().Clear();
        Add(41, Plain("x"), QStringLiteral("a.txt"), errLevel);
        dialogs.AnswerSaveFile(QString());
        // A cancelled dialog counts as a failure only at error level 1, where Run returns false;
        // at level 0 the result stays true. In both cases nothing is marked as handled.
        EXPECT_EQ(Run(), errLevel != 1);
        EXPECT_FALSE(Handled(Msg(0)));
        EXPECT_FALSE(repeat);
    }
}

TEST_F(FileMessages, WriteDirectlyAndRepeat)
{
    Temp(QStringLiteral("izhod.bin"), "staro");
    // Type 39 asks nothing: the existing file is replaced by the unpacked content without a
    // dialog.
    Add(39, Packed("novo"), QStringLiteral("%TMPDIRPATH%izhod.bin"));
    EXPECT_TRUE(Run());
    EXPECT_EQ(ReadAll(temp + QStringLiteral("izhod.bin")), QByteArray("novo"));
    EXPECT_TRUE(repeat);
    EXPECT_TRUE(Handled(Msg(0)));
    EXPECT_EQ(Msg(0).MsgCaption(), QString());
}

// ---- import (48) ------------------------------------------------------------------------------------------

namespace {

// Builds a small workbook with the cell kinds the import must read: shared strings by index (A1
// and A2), an inline string (B1) and a number (B2). A failed assertion here ends only this helper,
// not the test that called it.
void MakeXlsx(const QString &file)
{
    // libzip does not copy these buffers and reads them when the archive is closed, so the array
    // has to live until after zip_close.
    const std::pair<const char *, QByteArray> entries[] = {
            {"[Content_Types].xml", "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
            {"xl/workbook.xml",
             "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<sheets><sheet name=\"List1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels",
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"x\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
            {"xl/sharedStrings.xml",
             "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>Partner</t></si>"
             "<si><t>Sorvel d.o.o.</t></si></sst>"},
            {"xl/worksheets/sheet1.xml",
             "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
             "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>Znesek</t></is></c></row>"
             "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\"><v>12.5</v></c></row></sheetData></worksheet>"}};
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_TRUE(z);
    for (const auto &[name, content] : entries)
        zip_file_add(z, name, zip_source_buffer(z, content.constData(), zip_uint64_t(content.size()), 0), ZIP_FL_ENC_UTF_8);
    // The archive is written to disk only here, so a failed entry or an unwritable folder shows up
    // at this point.
    ASSERT_EQ(zip_close(z), 0);
}

} // namespace

TEST_F(FileMessages, ImportTurnsWorkbooksIntoCsv)
{
    // The mixed-case ending shows that the kind of file is recognised without regard to case, as
    // with "podatki.Csv" below.
    const QString xlsx = env.Path(QStringLiteral("uvoz/Knjiga.XlSx"));
    QDir().mkpath(env.Path(QStringLiteral("uvoz")));
    MakeXlsx(xlsx);
    const QString xls = env.Path(QStringLiteral("uvoz/list.xls"));
    QFile::copy(QStringLiteral(DV_SESSION_FIXTURES "/sheet.xls"), xls);
    const QString csv = env.WriteFile(QStringLiteral("uvoz/podatki.Csv"), "a,b\r\n");
    // Workbooks come back as CSV with CRLF line ends. Fields with commas or quotes are quoted and
    // their quotes doubled, an empty row keeps its commas, and dates are written as 2024-03-05.
    // \xC8 is a single byte, so the text is not UTF-8; the literal is split after it because the
    // "a" would continue the escape.
    const struct
    {
        QString file;
        QByteArray csv; // the answer's file content; empty: the answer is the file itself
    } cases[] = {{xlsx, "Partner,Znesek\r\nSorvel d.o.o.,12.5\r\n"},
                 {xls, "Naziv,Znesek,Datum\r\n\"\xC8" "aj, \"\"zeleni\"\"\",12,2024-03-05\r\n,,\r\nzadnja,2.5,\r\n"},
                 {csv, QByteArray()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        request.Body().ReconcileMessages().Clear();
        Add(48, QString());
        dialogs.AnswerOpenFile({c.file});
        EXPECT_TRUE(Run());
        EXPECT_EQ(dialogs.Last().Filter, QStringLiteral("Excel files|*.XLS;*.XLSX;*.CSV"));
        const QString answer = Msg(0).AnswerCode();
        if (c.csv.isEmpty()) {
            // A CSV file needs no conversion, so the answer names the chosen file itself and not a
            // copy.
            EXPECT_EQ(answer, c.file);
        } else {
            // The converted file goes to the session's temporary folder, not beside the user's
            // workbook.
            EXPECT_TRUE(answer.startsWith(temp)) << answer.toStdString();
            EXPECT_TRUE(answer.endsWith(QLatin1String(".csv")));
            EXPECT_EQ(ReadAll(answer), c.csv);
        }
        EXPECT_TRUE(Handled(Msg(0)));
        EXPECT_TRUE(repeat);
    }
    // The last choice is remembered for the next import.
    EXPECT_EQ(dm->GetFromCurrentUser(QStringLiteral("IS_LAST_IMPORTED_FILE")), csv);
}

TEST_F(FileMessages, ImportOfAnotherKindOrCancelled)
{
    const QString text = env.WriteFile(QStringLiteral("uvoz/opis.txt"), "x");
    Add(48, QString());
    Add(2, QStringLiteral("naslednje"));
    dialogs.AnswerOpenFile({text});
    dialogs.AnswerMessageBox(IDOK);
    // Here the result is false, unlike the missing file of types 37 and 38, which leaves it as it
    // stands.
    EXPECT_FALSE(Run());
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Nepravilna vrsta datoteke!"));
    EXPECT_FALSE(repeat);
    EXPECT_FALSE(Handled(Msg(1)));

    request.Body().ReconcileMessages().Clear();
    Add(48, QString());
    // An empty list stands for Cancel. No message box is queued, as cancelling must pass without
    // one.
    dialogs.AnswerOpenFile({});
    EXPECT_FALSE(Run());
    EXPECT_FALSE(repeat);
}

// ---- moving (52) and the checked-out file (54) --------------------------------------------------------------

TEST_F(FileMessages, MovingBesideTheFilesFolderAndAFailedMove)
{
    Temp(QStringLiteral("mapa/izvod.txt"), "izvod");
    // The target is relative to the file's own folder, so "..\arhiv" from "mapa" is "arhiv" in the
    // temporary folder. It does not exist yet and is created; the file keeps its name.
    Add(52, QStringLiteral("%TMPDIRPATH%mapa\\izvod.txt"), QStringLiteral("..\\arhiv"));
    EXPECT_TRUE(Run());
    EXPECT_EQ(ReadAll(temp + QStringLiteral("arhiv/izvod.txt")), QByteArray("izvod"));
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("mapa/izvod.txt")));
    // A successful move is not reported: the answer stays empty and no repeat is asked for.
    EXPECT_EQ(Msg(0).AnswerCode(), QString());
    EXPECT_FALSE(repeat);

    // The target is taken: the file stays, the user and the server are told.
    request.Body().ReconcileMessages().Clear();
    Temp(QStringLiteral("mapa/izvod.txt"), "drugi");
    Add(52, QStringLiteral("%TMPDIRPATH%mapa\\izvod.txt"), QStringLiteral("..\\arhiv"));
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_TRUE(Run());
    EXPECT_EQ(ReadAll(temp + QStringLiteral("arhiv/izvod.txt")), QByteArray("izvod"));
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("ni bilo moč premakniti")));
    // The server receives the same words the user saw.
    EXPECT_EQ(Msg(0).AnswerCode(), dialogs.Last().Text);
}

TEST_F(FileMessages, ACheckedOutFileGoesBackInTheDownloadList)
{
    const QString checkedOut = env.WriteFile(QStringLiteral("dokumenti/Pogodba.docx"), "podpisano");
    // The forced pass must take the file from the checked-out copy, the other from the list's
    // content. The forced pass comes first because it uses up the copy; the second then writes
    // over its result.
    for (const bool force : {true, false}) {
        SCOPED_TRACE(force);
        request.Body().DownloadFileList().Clear();
        request.Body().ReconcileMessages().Clear();
        dm->ForceCheckOut = force;
        dm->ForceCheckedOutFullFile = checkedOut;
        dm->ForceCheckedOutFileName = QStringLiteral("Pogodba.docx");
        const IXMLDownloadFileList item = request.Body().DownloadFileList().Add();
        item.Set_SendType(6);
        // The name differs from the checked-out one only in case and must still match; the file is
        // written under the spelling of the list.
        item.Set_FileName(QStringLiteral("POGODBA.DOCX"));
        item.Set_Path(QStringLiteral("%TMPDIRPATH%vrnjeno\\"));
        // Empty when forced, so the text found afterwards can only come from the checked-out copy.
        item.Set_FileContent(force ? QString() : Packed("s strežnika"));
        Add(54, QString());
        EXPECT_TRUE(Run());
        EXPECT_TRUE(repeat);
        EXPECT_TRUE(Handled(Msg(0)));
        if (force) {
            // The list is carried out and emptied; the checked-out copy is what it wrote.
            EXPECT_EQ(request.Body().DownloadFileList().Count(), 0);
            EXPECT_FALSE(QFileInfo::exists(checkedOut));
            EXPECT_EQ(ReadAll(temp + QStringLiteral("vrnjeno/POGODBA.DOCX")), QByteArray("podpisano"));
        } else {
            EXPECT_EQ(ReadAll(temp + QStringLiteral("vrnjeno/POGODBA.DOCX")), QStringLiteral("s strežnika").toUtf8());
        }
    }
}

// ---- report packages (57) ---------------------------------------------------------------------------------

namespace {

// Adds what sending a package needs: a recording client in place of the network one, the server's
// settings for the service, and a chosen certificate. The tests then read the recorded calls and
// the receive timers asked for.
class PackageMessages : public FileMessages
{
protected:
    PackageMessages()
    {
        fake = new TRecordingClient;
        // Each client made by the factory takes a reference of its own to the shared recorder, so
        // calls can still be read after that client is gone.
        SetShortLivedNetClientFactory([this] {
            auto client = std::make_unique<TNetClient>(nullptr, QString());
            fake->AddRef();
            client->ConnectTo(TQlPtr<INetClient>(fake, nullptr, false));
            return client;
        });
        // These rows turn signing and compression on and encryption off, so a mix-up of the flags
        // shows. The receive interval of 30 arrives as 30000 milliseconds.
        FillTable(dm->ksVariableCDS.get(),
                  QStringLiteral("Code:s;ValidSince:d;ValidThru:d;ksSfkId:i;FValue:s;DateValue:d;ImageValue:s"),
                  {{"RendalB2B_WSLocation", Variant(), Variant(), 1, "https://b2b.example/ws", Variant(), ""},
                   {"Velmora_SignRequired", Variant(), Variant(), 1, "1", Variant(), ""},
                   {"Velmora_CryptRequired", Variant(), Variant(), 1, "0", Variant(), ""},
                   {"Velmora_CompressRequired", Variant(), Variant(), 1, "1", Variant(), ""},
                   {"ReceiveAfterSendInterval", Variant(), Variant(), 1, "30", Variant(), ""}});
        dm->SelectedCertificateThumbprint = QStringLiteral("AB12");
        // Notes the request as "area/milliseconds", for instance "BS1/30000", without starting a
        // timer.
        dm->ArmMainReceive = [this](const QString &area, int ms) { armed << area + QLatin1Char('/') + QString::number(ms); };
    }
    ~PackageMessages() override
    {
        // The factory refers to this fixture, so it is taken out before the fixture goes away;
        // only then is the fixture's own reference given up.
        SetShortLivedNetClientFactory({});
        fake->Release();
    }
    TRecordingClient *fake = nullptr;
    QStringList armed;
};

} // namespace

TEST_F(PackageMessages, SentWithTheServersFlagsAndTheOutcomeGoesBack)
{
    // The package id is the stamp up to "#": "P-77#2024" gives "P-77", and a stamp without "#"
    // gives an empty id. In the file name slashes become underscores, so "../../x" turns into
    // ".._.._x" and stays in the temporary folder, while the service still receives the id
    // unchanged.
    const struct
    {
        QString stamp, result; // the library's error text, "" for OK
        QString file, id, outcome;
        QStringList armed;
    } cases[] = {
            {QStringLiteral("P-77#2024"), QString(), QStringLiteral("porocilo, Id paketa P-77.xml"), QStringLiteral("P-77"),
             QStringLiteral("OK"), {QStringLiteral("BS1/30000")}},
            {QStringLiteral("brez"), QString(), QStringLiteral("porocilo, Id paketa .xml"), QString(), QStringLiteral("OK"),
             {QStringLiteral("BS1/30000")}},
            {QStringLiteral("../../x#"), QStringLiteral("Storitev ne deluje"), QStringLiteral("porocilo, Id paketa .._.._x.xml"),
             QStringLiteral("../../x"), QStringLiteral("Storitev ne deluje"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stamp.toStdString());
        // Both this list and the recorder are shared by the cases, so the list is emptied and the
        // result set anew for each.
        armed.clear();
        fake->results[16] = c.result;
        request.Body().ReconcileMessages().Clear();
        const IXMLReconcileMessages m = Add(57, Packed("<paket/>"), QStringLiteral("C:\\Izvoz\\porocilo.xml"));
        m.Set_HashToSign(QStringLiteral("BS1"));
        m.Set_HashNowISO(c.stamp);
        EXPECT_TRUE(Run());
        // The latest call of this kind, as those of earlier cases stay on record.
        const TRecordedCall *send = fake->Last(16);
        ASSERT_TRUE(send);
        EXPECT_EQ(send->Values[0].ToString(), QStringLiteral("https://b2b.example/ws"));
        EXPECT_EQ(send->Values[1].ToString(), temp + c.file);
        EXPECT_EQ(send->Values[2].ToString(), QStringLiteral("BS1"));
        EXPECT_EQ(send->Values[3].ToString(), c.id);
        EXPECT_EQ(send->Values[4].ToString(), QStringLiteral("AB12"));
        EXPECT_TRUE(send->Values[6].ToBool());  // sign
        EXPECT_TRUE(send->Values[7].ToBool());  // zip
        EXPECT_FALSE(send->Values[8].ToBool()); // encrypt
        // The field that brought the area "BS1" takes the outcome back, and the one that brought
        // the stamp takes the id. A failed sending is told to the server in this way and does not
        // end the run.
        EXPECT_EQ(Msg(0).HashToSign(), c.outcome);
        EXPECT_EQ(Msg(0).HashNowISO(), c.id);
        EXPECT_EQ(Msg(0).MsgCaption(), QString());
        EXPECT_TRUE(repeat);
        EXPECT_TRUE(Handled(Msg(0)));
        // The receive is armed only after a successful sending; the failed case must leave the
        // list empty.
        EXPECT_EQ(armed, c.armed);
        EXPECT_FALSE(QFileInfo::exists(temp + c.file)); // sent and gone
    }
}

TEST_F(PackageMessages, WithoutACertificateNothingIsSent)
{
    dm->SelectedCertificateThumbprint.clear();
    // The user is offered a certificate and chooses none.
    dm->UserCertsStep = [] { return QStringList{QStringLiteral("AA11=Ana Novak")}; };
    // An empty choice leaves the thumbprint empty, so sending must stop with an exception.
    dm->SelectCertStep = [](const QStringList &) { return QString(); };
    Add(57, Packed("<paket/>"), QStringLiteral("porocilo.xml")).Set_HashNowISO(QStringLiteral("1#"));
    // Caught by hand because the message matters as well as the exception; a run without one is
    // reported as a failure.
    try {
        Run();
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Pošiljanje ni možno. Digitalno potrdilo ni izbrano."));
    }
    EXPECT_EQ(fake->Last(16), nullptr);
    // The package file must not be left behind either; its name would take the id "1" from the
    // stamp "1#".
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("porocilo, Id paketa 1.xml")));
}
