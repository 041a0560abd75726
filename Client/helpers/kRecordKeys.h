#pragma once

#include <QString>

class TClientDataSet;
class Variant;

// The next negative automatic key of a new row of a client table, kept in its optional parameter
// "mojAUTOINCVALUE" (the rows' keys walked the first time); -2 for a table that is not a client table.
int NextClientAutoIncValue(TClientDataSet *DataSet, const QString &KeyFields);
// The SHA-1 of a byte array variant as hexadecimal text; any other variant raises.
QString Sha1HexOfByteArray(const Variant &Bytes);
