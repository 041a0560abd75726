#pragma once

#include "Client/edit/TClientEdit.h"
#include "Client/session/kSessionControls.h"

#include <QPointer>

class QLabel;

// The record edit form until the edit subsystem brings its own: a window naming the view and the record
// it stands for, shown without waiting.
class TEditPlaceholder : public TClientEdit, public IksEditForm
{
    Q_OBJECT

public:
    TEditPlaceholder(int ksViewId, int Id, bool isInsert, QObject *SenderForm, const QString &SetFieldValues,
                     QWidget *parent = nullptr);

    int EditViewId() const override { return viewId; }
    int EditRecordId() const override { return recordId; }
    bool EditIsInsert() const override { return insert; }
    QObject *EditSenderForm() const override { return senderForm.data(); }
    QString EditSetFieldValues() const override { return fieldValues; }

private:
    int viewId;
    int recordId;
    bool insert;
    QPointer<QObject> senderForm;
    QString fieldValues;
};
