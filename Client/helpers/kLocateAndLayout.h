#pragma once

#include <QString>

#include <vector>

class TClientDataSet;
class Variant;

// The layout merge's own indexed locate; the screens and forms have one of their own that reports a
// moved record instead of raising.
namespace LayoutMerge {

// Makes current the first row whose key fields ("F1;F2") equal the key values (one value or an array
// of up to seven) through an index: the current one when it begins with the fields, else one found or
// added. The previous index is restored.
bool kLocate(TClientDataSet *dataSet, const QString &keyFields, const Variant &keyValues);

} // namespace LayoutMerge

// The metadata lookups' locate: makes current an index that begins with the key fields (the current one,
// else one found, else a new case-insensitive one), keeps it, and finds the first row of the key values
// (one per key field) in its order. True when found. Gives whether the index was switched.
bool SelectKeyIndex(TClientDataSet *dataSet, const QString &keyFields);
bool kLocate(TClientDataSet *dataSet, const QString &keyFields, const std::vector<Variant> &keyValues);

// A saved layout put over the cached view and its field specifications, inside their change logs.
// Each gives the save point to hand back to the revert.
int MergeLayoutIntoView(int layoutId, TClientDataSet *viewDataSet, TClientDataSet *layoutDataSet);
int MergeLayoutIntoViewSpec(int layoutId, TClientDataSet *viewSpecDataSet, TClientDataSet *layoutDataSet);
void RevertOverrides(TClientDataSet *dataSet, int savePoint);
void RevertViewSpecLayout(TClientDataSet *dataSet, int savePoint);
void RevertViewLayout(TClientDataSet *dataSet, int savePoint);
