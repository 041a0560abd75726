#pragma once

// A grid frame on a screen window over a table built here, for the painting, selection and sorting
// tests: fields written "Name:kind" (i integer, s text, f float, b Boolean, d date-time), one vector
// of values per row.

#include "Client/grid/TGridFrame.h"
#include "Client/grid/TGridFrameNew.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TNameValueList.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/xml/XMLDocument.h"
#include "tests/Client/grid/GridPrintRecorder.h"
#include "tests/Client/session/SessionTablesFixture.h"

#include <memory>

inline void MakeViewTable(TClientDataSet &cds, const QString &fields, const std::vector<std::vector<Variant>> &rows)
{
    if (cds.Active())
        cds.Close();
    cds.FieldDefs()->Clear();
    cds.ClearFields();
    for (const QString &f : fields.split(QLatin1Char(';'))) {
        const QString name = f.section(QLatin1Char(':'), 0, 0);
        const QString kind = f.section(QLatin1Char(':'), 1);
        const TFieldType type = kind == QLatin1String("i")   ? ftInteger
                                : kind == QLatin1String("f") ? ftFloat
                                : kind == QLatin1String("b") ? ftBoolean
                                : kind == QLatin1String("d") ? ftDateTime
                                                             : ftWideString;
        cds.FieldDefs()->Add(name, type, type == ftWideString ? 60 : 0);
    }
    cds.CreateDataSet();
    // Filled as a load fills it: the grid and the rest of the frame see the table once, not row by row.
    cds.DisableControls();
    for (const std::vector<Variant> &row : rows)
        cds.AppendRecord(row);
    cds.EnableControls();
    cds.First();
}

class GridViewTest : public SessionTablesTest
{
protected:
    GridViewTest() { screen.Request = dm->GetNullRequest(screenDoc); }

    // A fresh frame on the screen window (a master grid) over the table; Frame is the frame's class, the newer
    // server's frame on request.
    template <class Frame = TGridFrame>
    TGridFrame &NewFrame(const QString &fields, const std::vector<std::vector<Variant>> &rows, bool newerServer = false)
    {
        frame.reset();
        if (newerServer)
            frame = std::make_unique<TGridFrameNew>();
        else
            frame = std::make_unique<Frame>();
        frame->Owner = &screen;
        frame->IsMasterView = true;
        frame->AfterCreate(&screen);
        MakeViewTable(*frame->ClientDataSet, fields, rows);
        // The grid's own column list, as the set-up makes it.
        std::vector<TColumn> &columns = frame->Grid->Columns();
        columns.clear();
        for (int i = 0; i < frame->ClientDataSet->FieldCount(); ++i) {
            TColumn c;
            c.FieldName = frame->ClientDataSet->Fields(i)->FieldName();
            columns.push_back(c);
        }
        frame->Grid->ColumnsChanged();
        return *frame;
    }

    TXMLDocument screenDoc;
    TPrintRecordingGlavni screen;
    std::unique_ptr<TGridFrame> frame;
};
