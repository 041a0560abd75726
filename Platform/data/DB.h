#pragma once

// The data layer's shared vocabulary: field types and kinds, data set states, the option and event enums,
// the error classes, and the tests on field types.

#include "Platform/rtl/Exception.h"

#include <QString>

// Types shared by the data set, its fields and the data packets. The ordinal values of TFieldType are
// the ones the data packets and the server's field kinds use, so they must not be renumbered.
enum TFieldType : int {
    ftUnknown = 0, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
    ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle,
    ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT, ftArray, ftReference,
    ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd,
    ftFixedWideChar, ftWideMemo,
};

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

enum TDataSetState {
    dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue, dsOldValue,
    dsCurValue, dsBlockRead, dsInternalCalc, dsOpening,
};

enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// Group position of a record at a grouping level.
enum TGroupPosInd { gbFirst = 1, gbMiddle = 2, gbLast = 4 };
using TGroupPosInds = int;

enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = int;

enum TIndexOption {
    ixPrimary = 1, ixUnique = 2, ixDescending = 4, ixCaseInsensitive = 8, ixExpression = 16,
    ixNonMaintained = 32,
};
using TIndexOptions = int;

enum TFilterOption { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = int;

enum TFieldAttribute { faHiddenCol = 1, faReadonly = 2, faRequired = 4, faLink = 8, faUnNamed = 16, faFixed = 32 };
using TFieldAttributes = int;

enum TGetMode { gmCurrent, gmNext, gmPrior };

enum TDataEvent {
    deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange, deUpdateRecord,
    deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange, deFocusControl,
    deParentScroll, deConnectChange, deReconcileError, deDisabledStateChange,
};

// Failures of the data set and its fields.
class EDatabaseError : public Exception
{
public:
    using Exception::Exception;
};

// A data packet that cannot be read: truncated, corrupt, oversized or of an unknown form.
class EDataPacketError : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

// The name of a field type as error texts show it to users ("String", "Integer", ...).
QString FieldTypeName(TFieldType type);
// Whether a type keeps its value in variable-length storage (texts, bytes, blobs, nested data).
bool IsVarLengthType(TFieldType type);
bool IsStringType(TFieldType type);   // ftString, ftFixedChar, ftWideString, ftFixedWideChar, ftGuid
bool IsBlobType(TFieldType type);     // blobs and memos
bool IsNumericType(TFieldType type);
bool IsIntegerType(TFieldType type); // ftSmallint, ftInteger, ftWord, ftAutoInc, ftLargeint
bool IsDateTimeType(TFieldType type); // date, time, date-time, time stamp
