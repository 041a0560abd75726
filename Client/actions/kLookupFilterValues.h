#pragma once

// The values a lookup's SQL filter needs in a lookup question (SQLFilter_FieldValues): the fields its
// filter names between "$" signs, read from the control's bound record (and the record that owns it when
// that is a nested table) and from the filter list of the control's owner: the grid frame whose filter
// editor holds it, or the record edit form.

#include <QList>
#include <QString>

class PCustomFilterInfo;
class QWidget;
class TDataSource;

// The owner's filter list; null when the control stands on neither a grid frame's filter editor nor an
// edit form.
const QList<PCustomFilterInfo *> *LookupOwnerFilters(const QWidget *Control);

// Value questions (ForDropDown false): the preset values when given, else gathered from the bound record
// with the filter list, else from the filter list alone, else none. The drop-down: gathered from the bound
// record when bound, else the preset values when given or without a filter list, else from the list alone.
QString LookupFilterFieldValues(const QWidget *Control, const QString &SQLFilter, const QString &Preset,
                                TDataSource *Source, bool ForDropDown);
