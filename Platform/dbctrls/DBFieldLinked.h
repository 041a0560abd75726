#pragma once

#include <QString>

#include <memory>

class TDataSource;
class TField;
class TFieldDataLink;

// The field binding that the data-aware buttons (check box, radio group) share: the data source, the
// field name and the field behind them, and a read-only switch. A new source, field or record shows
// the field again through ShowField.
class TDBFieldLinked
{
public:
    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    QString DataField() const;
    void SetDataField(const QString &name);
    TField *Field() const;
    bool ReadOnly = false;

protected:
    TDBFieldLinked();
    virtual ~TDBFieldLinked();
    TDBFieldLinked(const TDBFieldLinked &) = delete;
    TDBFieldLinked &operator=(const TDBFieldLinked &) = delete;
    virtual void ShowField() = 0;
    std::unique_ptr<TFieldDataLink> link;
};
