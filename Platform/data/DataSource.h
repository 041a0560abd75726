#pragma once

#include "Platform/data/DB.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class TDataSet;
class TField;
class TDataLink;

// Connects controls to a data set: forwards its state, scrolling and changes to the links and
// signals, and lets a control put the data set into edit state.
class TDataSource : public QObject
{
    Q_OBJECT
public:
    explicit TDataSource(QObject *owner = nullptr);
    ~TDataSource() override;

    TDataSet *DataSet() const { return dataSet; }
    void SetDataSet(TDataSet *value);
    bool Enabled() const { return enabled; }
    void SetEnabled(bool value);
    bool AutoEdit = true;
    // dsInactive when there is no data set or the source is disabled.
    TDataSetState State() const;
    // Puts the data set into edit state when AutoEdit allows and it is browsing.
    void Edit();
    bool IsLinkedTo(TDataSet *ds) const;

    std::function<void(TDataSource *, TField *)> OnDataChange;
    std::function<void(TDataSource *)> OnStateChange;
    std::function<void(TDataSource *)> OnUpdateData;

signals:
    void DataChanged(TField *field);
    void StateChanged();
    void UpdatingData();

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent event, qintptr info);
    void NotifyLinks(TDataEvent event, qintptr info);
    TDataSet *dataSet = nullptr;
    bool enabled = true;
    TDataSetState lastState = dsInactive;
    std::vector<TDataLink *> links;
};

// The base of what follows a data source: override the notifications that matter.
class TDataLink
{
public:
    TDataLink();
    virtual ~TDataLink();
    TDataLink(const TDataLink &) = delete;
    TDataLink &operator=(const TDataLink &) = delete;

    TDataSource *DataSource() const { return dataSource; }
    void SetDataSource(TDataSource *value);
    TDataSet *DataSet() const;
    bool Active() const;
    bool Editing() const { return editing; }
    bool ReadOnly = false;
    // Puts the data set into edit state; false when that is not possible.
    bool Edit();
    void UpdateRecord();

protected:
    friend class TDataSource;
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int distance) { (void)distance; DataSetChanged(); }
    virtual void RecordChanged(TField *field) { (void)field; }
    virtual void EditingChanged() {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void UpdateData() {}
    virtual void FocusControl(TField *field) { (void)field; }
    void Event(TDataEvent event, qintptr info);
    void UpdateState();

private:
    TDataSource *dataSource = nullptr;
    bool active = false;
    bool editing = false;
    bool updating = false;
};

// Follows one field of the data source's data set.
class TFieldDataLink : public TDataLink
{
public:
    QString FieldName() const { return fieldName; }
    void SetFieldName(const QString &value);
    TField *Field() const { return field; }
    bool Modified() const { return modified; }
    void Modify() { modified = true; }
    // A control may change the field: the link is not read-only and the field can be modified.
    bool CanModify() const;
    void Reset();

    std::function<void()> OnDataChange;
    std::function<void()> OnEditingChange;
    std::function<void()> OnUpdateData;
    std::function<void()> OnActiveChange;

protected:
    void ActiveChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField *f) override;
    void EditingChanged() override;
    void UpdateData() override;

private:
    void UpdateField();
    QString fieldName;
    TField *field = nullptr;
    bool modified = false;
};
