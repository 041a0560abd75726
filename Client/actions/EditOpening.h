#pragma once

// The texts the edit opening builds from a grid frame, for its callers and tests.

#include <QString>
#include <QStringList>

class TClientEdit;
class TGridFrame;
struct TOpenEditCall;

// A value of a MasterRecordConnections line: a parent frame's filter in braces, a field of the master
// data set (a date as "yyyymmdd"), or the text itself; the suffixes ":OPTIONAL" and ":STRICT" dropped.
QString EditOpeningMasterValue(TGridFrame *Frame, const QString &Raw);
// The web form's Context: the tree parent, the record's key and the master values, each a Filter element
// whose names and values go through XML escaping. Frame may be null.
QString EditOpeningWebContext(TGridFrame *Frame, const QString &PrimaryIndexFields, bool isInsert, int Id);
// The focus fields of AdditionalParams on the form, the call's parameters where a key is missing.
void ApplyEditOpeningParams(TClientEdit &Form, const QStringList &Lines, const TOpenEditCall &Call);
// Moves a window of its own off another form of the same view that stands exactly where it opens: 20 pixels
// right of and below the lowest of them, within the screen; nothing when that one stands at left 0.
void EditOpeningCascade(TClientEdit &Form, int ViewId);
