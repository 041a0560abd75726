#pragma once

#include <QtGlobal>

class THandlerRegistry;
class TRequestContext;

// Requests 102, 103, 143 and 107 run an object activity (CurObject.ksObjectActivityId) on the rows the
// level's selected rows name, else on its position: each row must stand in the activity's source status
// and meet its enabling condition ("Field>number" on the view's row, refused with the activity's error
// text), then takes its destination status; "PLACILNI_NALOG" makes a payment order per invoice; "CIKEL"
// answers a handled message of type 49 on every third pass. A session under the four-eyes principle must
// send an activity that asks for it with RequestSendType 2, which records a pending approval and changes
// nothing. Requests 114 and 115 read the grid's data packet from ClientData and tell how many rows came.
void RegisterActivityHandlers(THandlerRegistry &registry);

// An activity sent with a save of request 11 or 12 (a record edit form's), on the saved record, inside the
// save's transaction: the checks and status move of request 102, a draft invoice's number on "POTRDI",
// the follow-ups of dv_activity_follow_up queued for the grid (message type 60), and CurObject.Params
// echoed with the line "Izvedeno=" and the activity's code.
void RunRecordActivity(TRequestContext &ctx, qint64 activityId, qint64 row);
