/*
 * Produces one Word document holding a letter for each chosen record of ClientDataSet.
 * GenerateWordLetters settles the output name, writes the template to a temporary copy beside it,
 * collects bookmarks of the records to print and hands both to MergeLetters, which repeats the
 * template body and fills its merge fields. A template of kind DOC is first converted by soffice,
 * and the output name changes with it. Scope guards and the closing lines remove the temporary
 * files and put the data set back on its record.
 */
#include "Client/reports/kReportGen.h"

#include "Client/helpers/kSmallHelpers.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/office/WordDocument.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <vector>

namespace {

QString LetterCol(const TDataSet *ds, const char *name)
{
    const TField *f = ds ? ds->FindField(QLatin1String(name)) : nullptr;
    return f ? f->AsString() : QString();
}

// One letter per record: the template's body repeated, its merge fields filled from the record.
void MergeLetters(const QString &templateFile, const QString &target, TClientDataSet *data,
                  const std::vector<TBookmark> &records)
{
    TWordDocument doc(templateFile);
    doc.TakeBodyTemplate();
    for (const TBookmark &record : records) {
        data->GotoBookmark(record);
        for (_xmlNode *node : doc.AppendBodyCopy())
            for (const TWordDocument::TField &f : doc.Fields(node)) {
                if (f.IsFormField())
                    continue;
                const TField *field = data->FindField(f.MergeName);
                // A merge field the data set does not know is replaced by empty text, so no
                // placeholder stays in the letter.
                doc.ReplaceField(f, field ? field->AsString() : QString());
            }
    }
    doc.Save();
    // The merged file is moved, not copied, so templateFile is gone afterwards. QFile::rename does
    // not overwrite: an existing target ends in the exception.
    if (!QFile::rename(templateFile, target))
        throw Exception(QStringLiteral("File \"") + target + QStringLiteral("\" cannot be written."));
}

} // namespace

void TkReportGenerator::GenerateWordLetters()
{
    bool fromDefinition = false;
    const QString kind = OfficeTemplateKind({QStringLiteral("DOC"), QStringLiteral("DOCX")},
                                            QStringLiteral("The template does not contain a valid extension (doc, docx)."),
                                            fromDefinition);
    FReportTitle = LetterCol(ksReportCDS, "Caption");
    QString output = FGeneratedFileName;
    if (output.isEmpty()) {
        QString folder = Word_OutputFilePath;
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        QDir().mkpath(folder.isEmpty() ? QStringLiteral(".") : folder);
        QString title = FReportTitle;
        // Windows does not allow these characters in file names, and a slash would be read as a
        // folder: the title "Offer 3/4" with the kind doc gives "Offer 34.doc".
        for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
            title.remove(c);
        output = folder + title + QLatin1Char('.') + kind;
    }
    FGeneratedFileName = output;
    QFile::remove(output);
    const QString templateCopy = output + QStringLiteral(".doc");
    QFile::remove(templateCopy);
    // Set up before the copy is written, so the early return and an exception remove it too.
    const auto cleanUp = ScopeGuard([templateCopy] { QFile::remove(templateCopy); });
    WriteOfficeTemplateContent(templateCopy, fromDefinition);
    if (!ClientDataSet)
        return;

    // The records to print, the data set back where it was afterwards (also after an error).
    std::vector<TBookmark> records;
    {
        ClientDataSet->DisableControls();
        CDSBookM = ClientDataSet->GetBookmark();
        const auto back = ScopeGuard([this] {
            if (ClientDataSet->BookmarkValid(CDSBookM))
                ClientDataSet->GotoBookmark(CDSBookM);
            CDSBookM.clear();
            ClientDataSet->EnableControls();
        });
        ClientDataSet->First();
        CheckViewPermission(ksViewId);
        const QString keyName = ViewValue(ksViewId, QStringLiteral("PrimaryIndexFields")).trimmed();
        const TField *key = keyName.isEmpty() ? nullptr : ClientDataSet->FindField(keyName);
        for (; !ClientDataSet->Eof(); ClientDataSet->Next()) {
            // An empty selection means every record. With a selection but no usable key field, no
            // record can be matched and none is kept.
            if (!DSSelectedRows.isEmpty() &&
                (!key || ItemPosInList(key->AsString(), DSSelectedRows, QStringLiteral(";"), false) == 0))
                continue;
            records.push_back(ClientDataSet->GetBookmark());
        }
    }

    // The merge itself: a failure leaves no letters and no Word report, and is not passed on.
    const TBookmark kept = ClientDataSet->GetBookmark();
    // The guard above has already switched the controls back on, and the merge moves through the
    // records again, hence a second bookmark and a second switch-off.
    ClientDataSet->DisableControls();
    try {
        QString source = templateCopy;
        if (kind.toUpper() == QLatin1String("DOC")) {
            // The legacy format goes through the office suite when it is here.
            const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
            const QString converted = templateCopy + QStringLiteral(".docx");
            if (office.isEmpty())
                throw Exception(QStringLiteral("No valid application for creating a report."));
            // soffice names its result after the source file. For Letter.doc the copy is
            // Letter.doc.doc, the source Letter.doc.doc.src.doc and the result
            // Letter.doc.doc.src.docx, which is then renamed to Letter.doc.doc.docx.
            QFile::copy(templateCopy, templateCopy + QStringLiteral(".src.doc"));
            QProcess p;
            p.start(office, {QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("docx"),
                             QStringLiteral("--outdir"), QFileInfo(templateCopy).absolutePath(),
                             templateCopy + QStringLiteral(".src.doc")});
            p.waitForFinished(120000);
            QFile::remove(templateCopy + QStringLiteral(".src.doc"));
            QFile::rename(templateCopy + QStringLiteral(".src.docx"), converted);
            // Success is judged by the file left behind, which also covers a process that did not
            // start.
            if (!QFileInfo::exists(converted))
                throw Exception(QStringLiteral("No valid application for creating a report."));
            source = converted;
            // The letters are written in the package form, under its extension.
            output.chop(4);
            output += QStringLiteral(".docx");
            FGeneratedFileName = output;
        }
        MergeLetters(source, output, ClientDataSet, records);
        FReportType = rtWord;
    } catch (const Exception &e) {
        DebugLog(QString(), QStringLiteral("Pisma niso bila narejena: ") + e.Message());
        QFile::remove(output);
    }
    // After a successful merge the converted file has been renamed away and this does nothing; it
    // matters when the merge failed.
    QFile::remove(templateCopy + QStringLiteral(".docx"));
    if (ClientDataSet->BookmarkValid(kept))
        ClientDataSet->GotoBookmark(kept);
    ClientDataSet->EnableControls();
}
