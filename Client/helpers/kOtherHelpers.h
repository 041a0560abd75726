#pragma once

#include "Platform/data/DB.h"

#include <QString>
#include <QStringList>

// The remaining text, file, system and metadata helpers. Positions count from 1, 0 for none.

int LastPos(const QString &subText, const QString &text);
QString ConcatText(const QString &a, const QString &b);
QString JoinWithUnderscore(const QString &a, const QString &b);
int FirstPosOfAny(const QString &characters, const QString &text);
void SplitAtFirst(const QString &text, QChar separator, QString &left, QString &right);
QString LeadingName(const QString &text);
QString TextBeforeSemicolon(const QString &text);
bool IsNumberListed(int number, const QString &text);
bool IsPositiveNumberText(const QString &text);
bool IsGroupByKind5(const QString &text);
QString IntToBitText(qint32 value);
int LineCount(const QString &text);
// Cuts the day offset ("+3") out of a date placeholder; keepLast leaves the last character.
QString ExtractPlaceholderOffset(QString &text, bool keepLast);
// Base's name=value lines with Override's put over them, each line ended by CR LF.
QString MergeNameValueText(const QString &base, const QString &override, bool clearWithEmpty);
void ReplaceFileNameChars(QString &text, QChar replacement, bool keepBackslash);

QString StripHtmlTags(const QString &text);
QString CleanPlaceholderHtml(const QString &text);
// &amp; &lt; &gt; &quot; and &#n; decoded; "&nbsp;" and any other "&" stay as they are.
QString DecodeHtmlEntities(const QString &text);
bool IsIso88592Xml(const QString &text);
// Characters 128-255 mapped as the Windows-1250 code page reads those bytes, with four exceptions;
// characters above 255 stay.
void FixIso88592Chars(QString &text);

QString PlainVariantFileName(const QString &fileName, const QString &extension);
QString HtmlVariantFileName(const QString &fileName, const QString &extension);
// "./x" and "../x" (either slash) taken from base; other paths as they are.
QString ResolveRelativePath(const QString &base, const QString &path);
int FindFirstMatchingFile(const QString &folder, const QString &mask, QString &path, bool recursive);
bool IsDirectory(const QString &path);
qint64 FileSize64(const QString &fileName);
QString FileDateStampText(const QString &fileName);
// Lines in the system's code page joined with CR LF; raises when the file cannot be read.
QString ReadTextFile(const QString &fileName);
// Every entry into targetFolder (see ExtractZip for what is refused); gives targetFolder/<file name of
// the first entry>, empty for an empty archive.
QString ExtractZipArchive(const QString &targetFolder, const QString &zipFile, bool restorePaths);
QString AddictDictionaryFolder();
QString GetWindowsComputerName();
// The version kinds the server knows systems by; this system counts as the newest kind, 11.
int WindowsVersionKindOf(bool ntPlatform, int major, int minor, const QString &servicePack);
int GetWindowsVersionKind();
bool UseFlatBorders();
bool UseFlatBordersOfKind(int kind);

TFieldType FieldTypeOfKind(int sfkId);
bool IsSaveLayoutRequest(int requestType);
bool IsLocalTableView(int viewId, bool withLanguage);
bool IsActionSharingView(int viewId);
QString ReportBandTypeName(const QString &bandName);

class TDataSet;
// Positions Reports on the report definition ReportId; with useDefault a missing one falls back to the
// default report by code: "DEFAULT_REPORT" when grouping by groupFields in a data set without a Total_Ord
// field, else "DEFAULT_REPORT_RV", each joined with codeSuffix. True when a definition is current.
bool LocateReport(TDataSet *Reports, int ReportId, bool UseDefault, TDataSet *DataSet, const QStringList &GroupFields,
                  const QString &CodeSuffix);
