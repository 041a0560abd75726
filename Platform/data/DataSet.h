#pragma once

#include "Platform/data/DB.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TField;
class TFieldDefs;
class TDataSource;
class Variant;

using TBookmark = QByteArray;
using TDataSetNotifyEvent = std::function<void(TDataSet *dataSet)>;
using TFilterRecordEvent = std::function<void(TDataSet *dataSet, bool &accept)>;

// The data set's common part: fields, states, events and the links to data sources. The storage,
// navigation and editing are the table's own (TClientDataSet).
class TDataSet : public QObject
{
    Q_OBJECT
public:
    explicit TDataSet(QObject *owner = nullptr);
    ~TDataSet() override;

    QString Name() const { return objectName(); }
    void SetName(const QString &name) { setObjectName(name); }
    int Tag = 0;

    // Fields in column order.
    int FieldCount() const { return int(fields.size()); }
    TField *Fields(int i) const { return fields[size_t(i)]; }
    TField *FindField(const QString &name) const; // without regard to case; nullptr when missing
    TField *FieldByName(const QString &name) const; // EDatabaseError "Field 'X' not found"
    QStringList GetFieldNames() const;
    // Fields the data set owns; the ones made by CreateDataSet and packet loading, or added by hand
    // before opening (calculated and aggregate fields among them).
    void AddField(TField *field);
    void RemoveField(TField *field);
    void ClearFields();
    TFieldDefs *FieldDefs() const { return fieldDefs.get(); }
    // "F1;F2" to the field list; EDatabaseError for a name that is missing.
    std::vector<TField *> GetFieldList(const QString &names) const;

    TDataSetState State() const { return state; }
    bool Active() const { return state != dsInactive; }
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    virtual void First() = 0;
    virtual void Last() = 0;
    virtual void Next() = 0;
    virtual void Prior() = 0;
    virtual int MoveBy(int distance) = 0;
    virtual bool Bof() const = 0;
    virtual bool Eof() const = 0;
    virtual int RecNo() const = 0;
    virtual void SetRecNo(int value) = 0;
    virtual int RecordCount() const = 0;
    virtual bool IsEmpty() const = 0;

    virtual void Append() = 0;
    virtual void Insert() = 0;
    virtual void Edit() = 0;
    virtual void Post() = 0;
    virtual void Cancel() = 0;
    virtual void Delete() = 0;
    void AppendRecord(const std::vector<Variant> &values);
    void InsertRecord(const std::vector<Variant> &values);
    // Ends a pending edit before the cursor moves: posts it when a field changed, else cancels it, so that
    // nothing the user typed is lost; leaves key editing too.
    void CheckBrowseMode();
    bool Modified() const { return modified; }
    void SetModified() { modified = true; }

    virtual TBookmark GetBookmark() const = 0;
    virtual void GotoBookmark(const TBookmark &bookmark) = 0;
    virtual bool BookmarkValid(const TBookmark &bookmark) const = 0;
    virtual int CompareBookmarks(const TBookmark &a, const TBookmark &b) const = 0;
    void FreeBookmark(TBookmark &) {}
    TBookmark Bookmark() const { return GetBookmark(); }
    void SetBookmark(const TBookmark &b) { GotoBookmark(b); }

    virtual bool Locate(const QString &keyFields, const Variant &keyValues, TLocateOptions options) = 0;
    virtual Variant Lookup(const QString &keyFields, const Variant &keyValues, const QString &resultFields) = 0;

    // Filter text and OnFilterRecord apply while Filtered is set.
    QString Filter() const { return filterText; }
    void SetFilter(const QString &text);
    bool Filtered() const { return filtered; }
    void SetFiltered(bool value);
    TFilterOptions FilterOptions() const { return filterOptions; }
    void SetFilterOptions(TFilterOptions value);

    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount > 0; }
    // Sends the event to the linked data sources (unless the controls are disabled).
    void DataEvent(TDataEvent event, qintptr info = 0);
    void Resync() { DataEvent(deDataSetChange); }
    void UpdateRecord();
    void Refresh() { Resync(); }

    bool AutoCalcFields = true;
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit, BeforePost, AfterPost;
    TDataSetNotifyEvent BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;
    TFilterRecordEvent OnFilterRecord;

protected:
    friend class TField;
    friend class TDataSource;
    void SetState(TDataSetState value);
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual void FilterChanged() = 0;
    // Field access, answered by the table.
    virtual bool FieldIsNull(const TField *field) const = 0;
    virtual Variant GetFieldValue(const TField *field, TDataSetState which) const = 0;
    virtual void SetFieldValue(TField *field, const Variant &value) = 0;
    virtual QString GetFieldText(const TField *field) const = 0;
    virtual bool FieldNewValueAssigned(const TField *field) const = 0;
    void Fire(const TDataSetNotifyEvent &e) { if (e) e(this); }
    void FieldChanged(TField *field);

    std::vector<TField *> fields;
    // FindField's index of a wide table by folded name. A field added or removed starts it again; a field
    // moved only where two fields share a name, as the first of them wins.
    void InvalidateFieldIndex() { fieldIndexValid = false; }
    mutable QHash<QString, TField *> fieldIndex;
    mutable size_t fieldIndexCount = 0;
    mutable bool fieldIndexValid = false;
    mutable bool fieldIndexShared = false;
    std::unique_ptr<TFieldDefs> fieldDefs;
    std::vector<TDataSource *> dataSources;
    TDataSetState state = dsInactive;
    QString filterText;
    bool filtered = false;
    TFilterOptions filterOptions = 0;
    bool modified = false;
    int disableCount = 0;
    bool pendingChange = false;
    TDataSetState disabledState = dsInactive;
};
