#pragma once

#include <QPlainTextEdit>

#include <memory>

class TDataSource;
class TField;
class TFieldDataLink;

// A data-aware memo: shows the field's text and writes what the user typed back into the field when the
// record is written. The user's first change puts the data set into edit state; a read-only memo, or one
// whose field cannot be changed, takes no typing. MaxLength 0 means no limit.
class TDBMemo : public QPlainTextEdit
{
public:
    explicit TDBMemo(QWidget *parent = nullptr);
    ~TDBMemo() override;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    QString DataField() const;
    void SetDataField(const QString &name);
    TField *Field() const;

    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool value) { setReadOnly(value); }
    int MaxLength = 0;
    bool WantReturns = true;
    bool WantTabs = false;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void Show();
    void Changed();
    std::unique_ptr<TFieldDataLink> link;
    bool showing = false;
};
