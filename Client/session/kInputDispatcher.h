#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class TClientDataSet;

// The one entry through which the program asks the user for a value: the field kind picks the window
// (the file chooser that uploads files, the rich-text editor, the counting-machine wizard, or the input
// wizard), and the value comes back in Value.
struct TInputValueRequest
{
    QObject *Sender = nullptr;
    QString Title;
    QString SubTitle;
    bool PriorBtnEnabled = false;
    bool IsLastStep = false;
    int Sfk = -1;
    int ksViewSpecId = -1;
    QString FieldCaption;
    int DisplayWidth = 0;
    QString EditMask;   // file kinds: "#IsUploadFirstFile#" for folder mode
    int MemoLines = 0;
    QString PickValues; // file kinds: "#AugoGonOnOnOneFile#", "#DoNotCancelOnCancelBtn#"; 3201: ports
    QString PickList;   // file kinds: the filter; 3201: ports
    QString PrefixKey;  // file kinds: "#SplitFileSize:n#" or "#DelFile#"
    QString Value;      // in and out; file kinds: "USER_REGISTRY:" + name keeps the choice there
    bool EmptyOk = false;
    QString FormCaption;
    QString TextAfter;
    QString Lookup_SQLFilter_FieldValues;
    QString Description;
    QByteArray *ValueInStream = nullptr;
    QStringList RichNavInsertFields;
    bool Sizable = false;
    bool DoConvertOverVariables = false;
    bool FixedValue = false;
    int ksReportId = -1;
    int LeftMargin = 0;
    int RightMargin = 0;
    QString PaperSize;
    int ksViewId = -1;
    QString ksViewIdPath;
    bool ReadOnly = false;
    QString IsLandscape;
    QString MasterConnection;
    TClientDataSet *TemplateDataSet = nullptr;
    QString LookupTag;
    QString Extra_Settings;
};

// 1 OK, 2 cancelled, 0 when the file branch failed or read nothing.
int InputValueWizard(TInputValueRequest &Request);

// The input kinds typed on several lines (texts and memos).
bool IsMultiLineKind(int sfk);

// Zips one file into 10 MiB parts in the session's temporary "zip" folder (emptied first); PartCountText
// is the number of parts and "|". Every part becomes a temporary file of the session.
void ZipFileInSpans(const QString &FileName, QString &PartCountText, QString &ZipPath);
constexpr qint64 kUploadZipPartSize = 10485760;

// The upload text of chosen files as the file branch builds it: each "path|parts|Base64", joined by ";"
// (packed Base64 for kind 2067). Splits a single file above splitSize MiB. Raises on read errors.
QString UploadText(const QStringList &Files, int Sfk, int SplitSize, bool DeleteFiles);

// The "#DelFile#" step after the chosen files were read: a question naming them (No preselected), then
// each goes to the desktop's trash, where it can be taken back; a file that cannot go is named in a warning.
void OfferToTrashReadFiles(const QStringList &Files);

// A path the upload text cannot carry: it holds ";", "|" or "#".
bool IsUploadablePath(const QString &Path);

// The main window's change-tracking step, set while the main form is the main window.
extern std::function<void(int ksCollectionId, const QString &TextValue)> DoSetTrackingCollectionIdHook;
