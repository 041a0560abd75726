#pragma once

// The syntax editor's knowledge: the metadata tables it reads beside the host's local view table, its
// fixed word lists, the completion lists built after each typed text, the bracket pair at the caret, the
// uppercase conversion of keywords, search and the line commands. No widget: the window uses it.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The picture beside a completion item.
enum class TQlCompletionImage { Table, Column, Spec, System };

// One entry of a completion list; choosing it replaces the typed part with Text.
struct MyCompletionData
{
    QString Text;
    QString Description;
    TQlCompletionImage Image = TQlCompletionImage::Column;
    double Priority = 0;
};
using TQlCompletionList = std::vector<MyCompletionData>;

// Editor modes.
enum class SyntaxEditorTypes { dvSQLCustom = 0, Xml = 1, Javascript = 2 };

struct TQlViewRow
{
    int ksViewId = -1;
    QString MasterTable;
};
struct TQlViewSpecRow
{
    int ksViewId = -1;
    QString Caption, FieldName, SQLFieldName;
    int ReadOnlyField = 0;
};
struct TQlVariableRow
{
    QString Code, Caption;
};

// The three metadata tables of a folder: "_ksView.dt", "_ksViewSpec.dt", "_ksVariable.dt" (gzip table
// files), or, when "_ksView.dt" is missing, the ".is.xml" data packets of the same names. A table is read
// again only when its file's last-write time differs from that of its last load; a missing or unreadable
// file leaves that table empty.
class TQlSyntaxMetadata
{
public:
    void Load(const QString &folder);
    // The tables as given (sorted and indexed as Load does).
    void SetTables(std::vector<TQlViewRow> views, std::vector<TQlViewSpecRow> specs,
                   std::vector<TQlVariableRow> variables);
    // Sorted by MasterTable (ignoring case) and by Code.
    std::vector<TQlViewRow> Views;
    std::vector<TQlViewSpecRow> Specs;
    std::vector<TQlVariableRow> Variables;
    // Tables read from their files so far (for the reload check).
    int Reads = 0;

    // The first view of that master table (ignoring case), or null.
    const TQlViewRow *ViewOfTable(const QString &table) const;
    QString MasterTableOf(int ksViewId) const;
    // The view specifications of a view, in file order.
    std::vector<const TQlViewSpecRow *> SpecsOf(int ksViewId) const;

private:
    void IndexViews();
    void IndexSpecs();
    void SortVariables();
    struct Stamp
    {
        QString File;
        QDateTime Time;
    };
    Stamp stamps[3];
    QHash<int, std::vector<int>> specsByView;
    QHash<QString, int> viewByTable; // upper-cased table to index of its first view
};

// The fixed lists.
const QStringList &QlSqlKeywords();          // 181 words, ADD .. WRITETEXT, SUBSELECT among them
const QStringList &QlConditionLines();       // "caption;description"
const QStringList &QlTemplateTableLines();   // "word;description"
const QStringList &QlOtherVariableLines();   // "NAME;" with an optional "//" comment
const QStringList &QlReportStarterLines();   // "starter;description"
const QString &QlSyntaxHelpText();

// The completion lists of one editor.
class TQlSyntaxCompletion
{
public:
    const TQlSyntaxMetadata *Meta = nullptr;
    int ksViewId = -1;
    bool UseInReport = false;
    // The MasterTable of the view ksViewId, set once the tables are loaded.
    QString LocalTable;

    // Built after text was typed; text is the whole text with it, caret the position after it. Empty:
    // no list opens.
    TQlCompletionList AfterTyping(const QString &text, int caret, const QString &typed) const;
    // Ctrl+Space (withSystem) and the toolbar's button (without the system variables).
    TQlCompletionList Everything(bool withSystem) const;
    // Where the replaced part of the list opened at caret begins: the start of the word (letters, digits
    // and "_") before it.
    static int WordStart(const QString &text, int caret);

    TQlCompletionList TableList() const;
    TQlCompletionList ColumnsOf(const QString &table) const;
    TQlCompletionList FieldsOfView(int viewId) const;
    TQlCompletionList SystemVariables() const;
    TQlCompletionList OtherSystemVariables() const;
    TQlCompletionList KeywordList() const;
    TQlCompletionList LinesList(const QStringList &lines, TQlCompletionImage image) const;

    // The columns of a table sorted, kept until the tables are read again.
    const TQlCompletionList &SortedColumnsOf(const QString &table) const;

private:
    void AddFieldsOfView(TQlCompletionList &list, int viewId) const;
    mutable QHash<QString, TQlCompletionList> sortedColumns;
    mutable int sortedReads = -1;
    mutable const TQlSyntaxMetadata *sortedMeta = nullptr;
    TQlCompletionList Colon(const QString &text, int at) const;
    TQlCompletionList FullStop(const QString &text, int at) const;
    TQlCompletionList Backslash(const QString &text, int at) const;
};

// Sorted by Text with the culture-aware comparison, empty texts first.
void QlSortCompletion(TQlCompletionList &list);
// The items whose text begins with the filter (ignoring case), in order.
TQlCompletionList QlFilterCompletion(const TQlCompletionList &list, const QString &filter);

// The bracket pair at the caret: the positions of both brackets, or none. The opening brackets "([{§!$"
// pair with ")]}§!$"; strings, verbatim strings and comments of a C-like language are skipped.
std::optional<std::pair<int, int>> QlFindBracketPair(const QString &text, int caret);

// Every whole-word occurrence of a keyword (ignoring case; a boundary is anything but a letter or a
// digit) in the keyword's spelling; false when nothing changed. Edits gives the changed ranges
// (position, the keyword) so that an editor can change only those.
bool QlUppercaseKeywords(QString &text, std::vector<std::pair<int, QString>> *edits = nullptr);

// Every position of the search text (ignoring case), in order.
std::vector<int> QlFindAll(const QString &text, const QString &what);
// The next match after the caret (wrapping to the first), or the previous one before it (wrapping to
// the last); -1 without matches.
int QlNextMatch(const std::vector<int> &matches, int caret, bool backwards, int length);

// The whole lines of [from, to) with the line command applied: comment ("--" before each line),
// uncomment (a leading "--" after the line's spaces removed), indent (a tab before), unindent (one
// leading tab removed).
enum class TQlLineCommand { Comment, Uncomment, Indent, Unindent };
QString QlApplyLineCommand(const QString &lines, TQlLineCommand command);

// The window's stored settings, each read with a status: a value that is no number or truth keeps its
// default.
struct TQlSyntaxEditorSettings
{
    int X = 0, Y = 0, Width = 600, Height = 600;
    bool ShowLinesNumber = true, WordWrap = false, ShowEndOfLines = false, ConvertToUpper = false;
    QString LastSearch;

    // get(name) gives the stored text, or none.
    void Read(const std::function<std::optional<QString>(const QString &)> &get);
    void Write(const std::function<void(const QString &, const QString &)> &set) const;
    // A top or left outside the screen becomes 0, a width or height below 100 becomes 600.
    void FitTo(int screenLeft, int screenTop, int screenWidth, int screenHeight);
};
