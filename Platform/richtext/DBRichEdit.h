#pragma once

#include "Platform/richtext/RichEdit.h"
#include "Platform/ui/ExitVeto.h"

#include <memory>

class TDataSet;
class TDataSource;
class TField;
class TFieldDataLink;

// Whether a data set lets no control change it: not open, or a table marked read-only.
bool DataSetBlocksEditing(const TDataSet *ds);

// A rich edit bound to a memo or blob field: it shows the field's RTF (or plain text) and writes its
// text back as RTF (plain text with PlainText) when the record is written. The user's first change puts
// the data set into edit state and marks the field modified; a field that cannot be changed makes the
// edit read-only. Leaving the edit writes the record; an error there keeps the focus in it.
class TDBRichEdit : public TRichEdit, public TExitCheck
{
public:
    explicit TDBRichEdit(QWidget *parent = nullptr);
    ~TDBRichEdit() override;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    QString DataField() const;
    void SetDataField(const QString &name);
    TField *Field() const;
    TFieldDataLink &DataLink() const { return *link; }

    // The field can be changed: bound, its data set open and not read-only, the field not read-only.
    bool CanModify() const;
    // Read-only by choice; a field that cannot be changed keeps the edit read-only whatever this says.
    void SetReadOnly(bool value);
    bool CanExit() override;
    // A file the user loads is a change of the field.
    void LoadFromFile(const QString &fileName) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void DataChanged();
    void EnterEdit();
    void ContentsChanged();
    std::unique_ptr<TFieldDataLink> link;
    QByteArray shown; // the field's text as last shown
    bool showing = false;
    bool entering = false;
    bool readOnlyWanted = false;
    void ApplyReadOnly();
};
