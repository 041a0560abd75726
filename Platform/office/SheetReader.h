#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <vector>

// The cells of a workbook's first sheet, row by row: .xlsx read as a stream (the sheet is never held
// whole), legacy .xls through libfreexl. Texts come from shared and inline strings, numbers as they are
// stored, booleans, and dates where the cell's number format is a date format.
struct TSheetCell
{
    enum TKind { ckEmpty, ckText, ckNumber, ckBoolean, ckDate };
    TKind Kind = ckEmpty;
    QString Text;        // Text; Date as "yyyy-mm-dd" or "yyyy-mm-dd hh:nn:ss" for .xls
    double Number = 0;   // Number, Boolean (0 or 1), Date (the date serial, days since 30.12.1899)
    bool HasSerial = true; // Date: false when only Text holds it
};

// Row numbers count from 0; cells are the row's columns from A, missing ones ckEmpty. Rows without any
// cell are not reported.
using TSheetRowHandler = std::function<void(int row, const std::vector<TSheetCell> &cells)>;
// The sheet's used range as its columns count them, before the first row, when the sheet states it.
using TSheetWidthHandler = std::function<void(int columns)>;

// Most shared texts a workbook may hold (a sheet's rows can show at most as many): more is refused, as a
// small file can hold millions of empty ones. What they take counts against the package's budget too.
constexpr std::size_t MaxSharedStrings = 1048576;

// Raises Exception for a file that is no readable workbook.
void ReadFirstSheet(const QString &fileName, const TSheetRowHandler &onRow, const TSheetWidthHandler &onWidth = {});

// Whether a number format (built-in id or format code) shows a date or time.
bool IsDateNumberFormat(int numFmtId, const QString &formatCode);
