#pragma once

#include "Client/helpers/kFilterInfo.h"

#include <QString>
#include <QStringList>

#include <cstddef>

class TRecordSource;
class TClientDataSet;

// Whether the current record satisfies a condition text: groups split at "|" (any holds), conditions at
// ";" outside single quotes (all hold), alternatives at ",". Texts are parsed once and kept parsed.
// dataSet may be null; filters (read by FieldName and ConvertedValue) and structureVersions (lines "moduleId=version") are optional.
bool ZapisIzpolnjujePogoje(TRecordSource *dataSet, const QString &conditions, bool okIfFieldMissing,
                           const TFilterInfoList *filters = nullptr,
                           const QStringList *structureVersions = nullptr);
bool ZapisIzpolnjujePogoje(TClientDataSet *dataSet, const QString &conditions, bool okIfFieldMissing,
                           const TFilterInfoList *filters = nullptr,
                           const QStringList *structureVersions = nullptr);
bool ZapisIzpolnjujePogoje(std::nullptr_t, const QString &conditions, bool okIfFieldMissing,
                           const TFilterInfoList *filters = nullptr,
                           const QStringList *structureVersions = nullptr);

// Splits one condition into its sides and operator; "NOT " before the left side negates it.
bool SplitSqlCondition(const QString &condition, bool &negated, QString &left, QString &right, QString &op);

// From lines "!condition!value" (or a plain line, taken as it stands) the value of the first that holds.
void PickConditionalLine(TRecordSource *dataSet, const QString &text, bool okIfFieldMissing, QString &value,
                         const QStringList *structureVersions, bool &found);

// The tag of a text beginning "!tag!"; with remove every "!tag!" is taken out of the text.
void TakeLeadingTag(QString &text, bool remove, QString &tag);
