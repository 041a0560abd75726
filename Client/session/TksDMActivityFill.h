#pragma once

// What a fill of activity containers (TksDM::AddActivities, Client/actions/TksDMActivities.cpp) takes
// beyond TksDM::TAddActivities: the sub-menu, the link menu's and the edit form's rules, and the buttons
// placed beside fields.
#include "Client/session/TksDM.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <utility>

class QMenu;
class QPushButton;
class QWidget;

struct TAddActivitiesEx : TksDM::TAddActivities
{
    // Also every shown activity (its own menu, appended).
    QMenu *SubMenuItem = nullptr;
    // The link menu's fill: no disabled activities, none sent only by shortcut (structure "001.091").
    bool ForLinkMenu = false;
    // No activities that end or close the form (DoAfterExecute 2, 7, 9, 12) unless they save nothing first.
    bool HideAfterSteps = false;
    // Field buttons kept across fills: "ShowNextTo_ksViewSpecId=ksObjectActivityId" with the button, new
    // ones made in NextToButtonsOwner; with DoClear the ones a fill did not use are hidden.
    QList<std::pair<QString, QPointer<QPushButton>>> *NextToButtons = nullptr;
    QWidget *NextToButtonsOwner = nullptr;
};

void AddActivitiesEx(TksDM &dm, TAddActivitiesEx &Args);
// The same over the activity rows of Args.DataSet as the server evaluated them: a row is shown unless its
// Visible is "0", enabled unless its Enabled is "0", with its caption and hint as they stand.
void AddActivitiesNew(TksDM &dm, TAddActivitiesEx &Args);
