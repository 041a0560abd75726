#pragma once

#include "Client/screens/PNodeInfo.h"

#include <QString>
#include <QStringList>

class QObject;
class TClientDataSet;

// What the data module asks of controls and windows of later subsystems; they implement these.

// The date and scheduler controls whose fixed texts the localisation event sets. Parts are named as
// the control's children are ("LblTasks", "CmbRepeat"); "" names the control or form itself.
class IksLocalizableControl
{
public:
    enum TKind { lcOther, lcSchedulerForm, lcScheduler, lcDateDDForm, lcDateDD };
    virtual ~IksLocalizableControl() = default;
    virtual TKind LocalizableKind() const = 0;
    virtual void SetPartCaption(const QString & /*Part*/, const QString & /*Caption*/) {}
    virtual void SetPartItems(const QString & /*Part*/, const QStringList & /*Items*/) {}
    virtual void SetHint(const QString & /*Hint*/) {}
    virtual void SetLanguage(const QString & /*Language*/) {}
};

// A screen window as the data module reads it: its master grid's table and key field, and its node.
class IksScreenWindow
{
public:
    virtual ~IksScreenWindow() = default;
    virtual TClientDataSet *MasterDataSet() const = 0;
    virtual QString MasterPrimaryIndexFields() const = 0;
    virtual PNodeInfo NodeInfo() const = 0;
};

// A record edit form as the reply interpreter reads it: the view and record it shows, the form it reports
// back to (none when it was opened without a sender) and the field values it was asked to set.
class IksEditForm
{
public:
    virtual ~IksEditForm() = default;
    virtual int EditViewId() const = 0;
    virtual int EditRecordId() const = 0;
    virtual bool EditIsInsert() const = 0;
    virtual QObject *EditSenderForm() const = 0;
    virtual QString EditSetFieldValues() const = 0;
};
