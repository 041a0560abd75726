#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <string>
#include <vector>

// A .xlsx or .xlsm workbook opened for writing cells: its sheets, its defined names and the cells of the
// sheets written to, which keep the rest of the template (styles, formulas, macros) as it is. Texts are
// written as inline strings, dates as serial numbers with a date style; the workbook recalculates its
// formulas when it is opened next. Columns and rows count from 1.
class TExcelWorkbook
{
public:
    struct TDefinedName
    {
        QString Name;
        QString Reference; // as stored: "Sheet1!$B$3", "'My sheet'!$A$1:$C$4"
    };

    // Raises Exception for a file that is no workbook package.
    explicit TExcelWorkbook(const QString &fileName);
    ~TExcelWorkbook();
    TExcelWorkbook(const TExcelWorkbook &) = delete;
    TExcelWorkbook &operator=(const TExcelWorkbook &) = delete;

    const QStringList &SheetNames() const { return sheetNames; }
    // The sheet that opens first (the workbook view's active tab).
    int ActiveSheet() const { return activeSheet; }
    const std::vector<TDefinedName> &Names() const { return names; }

    void SetText(int sheet, int column, int row, const QString &text);
    void SetNumber(int sheet, int column, int row, double value);
    // A date serial (days since 30.12.1899); the cell keeps a date style of its own, else gets one.
    void SetDate(int sheet, int column, int row, double serial);
    // The cell's value as text, for checks: what was written or the template's own value.
    QString CellXml(int sheet, int column, int row);

    void Save();

    // "A" for 1, "Z" for 26, "AA" for 27; 0 for letters that name no column.
    static QString ColumnLetters(int column);
    static int ColumnNumber(const QString &letters);

private:
    struct TCell
    {
        int Style = -1;
        std::string Xml; // the whole element
    };
    struct TRow
    {
        std::string Attributes; // the row's own attributes but its number
        std::map<int, TCell> Cells;
    };
    struct TSheet
    {
        QString Part;
        bool Loaded = false, Changed = false;
        std::string Head, Tail, Prefix;
        std::map<int, TRow> Rows;
    };
    TSheet &LoadedSheet(int sheet);
    TCell &Cell(int sheet, int column, int row);
    int DateStyle(int existing);

    QString fileName;
    QStringList sheetNames;
    std::vector<TSheet> sheets;
    std::vector<TDefinedName> names;
    int activeSheet = 0;
    // Styles: the number format of every cell format, and the date style added here (-1 none yet).
    struct TStyles;
    std::unique_ptr<TStyles> styles;
};
