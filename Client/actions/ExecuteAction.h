#pragma once

// What TksDM::ExecuteAction (TksDMExecuteAction.cpp) builds its request 102 from, and its test seam.
#include "Client/helpers/Request.h"

#include <QString>
#include <QStringList>

#include <functional>

// The parameter lines the request carries: Params one per line, then the arguments that are set
// ("PositionId=" always, "FileName=" last and without a line break).
QString ExecuteActionParams(int ActionType, int ksReportId, int ksViewId, int ksProgramModuleId,
                            const QString &FileName, const QString &Params, const QString &PositionId);
// prm_CustomProperties' "Name:Value?Name2:Value2" as "name=value" items; "\DVOPICJE\" and "\VPRASAJ\" stand
// for a ":" and a "?" inside a value.
QStringList DecodeCustomProperties(QString Value);
// Set, it answers the request in place of the server (tests): true as a request that succeeded.
std::function<bool(IXMLRequest &Request)> &ExecuteActionStep();
