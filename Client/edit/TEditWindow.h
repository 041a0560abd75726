#pragma once

#include "Client/edit/TClientEdit.h"
#include "Client/session/kSessionControls.h"

#include <QPointer>

class TksDM;
struct TOpenEditCall;

// The record edit form in a window of its own, as OpenEdit opens it until the form's lifecycle comes:
// the record loaded by request 4, its tabs and fields laid out, every field read-only.
class TEditWindow : public TClientEdit, public IksEditForm
{
    Q_OBJECT

public:
    TEditWindow(int ksViewId, int Id, bool isInsert, QObject *SenderForm, const QString &SetFieldValues,
                QWidget *parent = nullptr);

    int EditViewId() const override { return viewId; }
    int EditRecordId() const override { return recordId; }
    bool EditIsInsert() const override { return insert; }
    QObject *EditSenderForm() const override { return senderForm.data(); }
    QString EditSetFieldValues() const override { return fieldValues; }

    // Loads the record and builds the form; false (nothing built) when no record came.
    bool ShowStep();

private:
    int viewId;
    int recordId;
    bool insert;
    QPointer<QObject> senderForm;
    QString fieldValues;
};

// OpenEdit's default step: the form above, shown without waiting. A record that does not load closes it.
int OpenEditWindow(TksDM &dm, TOpenEditCall &call);
