#pragma once

#include "Client/helpers/Request.h"

class TDataSet;

// Appends the current record of DataSet to a record list: ksViewId, ksObjectId -1, ID (the view's key, -1
// when not a number), Caption (the view's caption fields), CompleteData (with GetCompleteData: the packet
// of this record and its nested rows, Base64) and SQLDatabaseName. A missing view raises its no-rights
// message; complete data of a data set that is no client data set raises "Not a custom client dataset!".
void AddRecordToXML(const IXMLObjectList &ObjectList, TDataSet *DataSet, int ViewId, bool GetCompleteData);
