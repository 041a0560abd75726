#pragma once

#include "Client/session/PNodeInfo.h"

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
    // The caption of its program tree node.
    virtual QString TreeNodeText() const { return QString(); }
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

// A lookup control as a string formula reads it: the alias and the description of its chosen record.
class IksLookupValues
{
public:
    virtual ~IksLookupValues() = default;
    virtual QString LookupAliasValue() const = 0;
    virtual QString LookupTextValue() const = 0;
};

class PCustomFilterInfo;
class TXMLRequest;

// A grid frame as the data module reads it: where it stands (screen view, its layout, the layout), its
// filters and the caption of its view, and its request document, whose body names the tree node.
class IksGridFrame
{
public:
    virtual ~IksGridFrame() = default;
    virtual int Current_ksScreenViewId() const = 0;
    virtual int Current_ksScreenViewLayoutId() const = 0;
    virtual int Current_ksLayoutId() const = 0;
    virtual const QList<PCustomFilterInfo *> &Filters() const = 0;
    virtual QString ViewCaption() const = 0;
    virtual const TXMLRequest &Request() const = 0;
};
