#pragma once

#include <QStringList>

class TRequestContext;
struct _xmlNode;

// The tables, parameters and fields a template report of the demo prints with, as the print processor of
// the print request's answer carries them (dv_print_table, dv_print_param, dv_print_field): per table one
// data packet for each print id, grouped as a grouping display when the table asks for it. Definitions
// (the report's table definitions, purpose 7) carry each table's packet even when no row fits the id, so
// that its columns are there.
void AddPrintTables(TRequestContext &ctx, _xmlNode *printProcessor, qint64 reportId, const QStringList &printIds,
                    bool definitions = false);
