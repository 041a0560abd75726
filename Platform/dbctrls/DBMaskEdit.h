#pragma once

#include "Platform/ui/MaskEdit.h"

#include <memory>

class QFocusEvent;
class QKeyEvent;
class TDBControlLink;
class TDataSource;
class TField;

// A masked edit bound to a field through TDBControlLink: the base of the data-aware edits. The derived
// edit says how the field is shown and written (DataLink().OnShowField, OnWriteField).
class TDBMaskEdit : public TMaskEdit
{
public:
    explicit TDBMaskEdit(QWidget *parent = nullptr);
    ~TDBMaskEdit() override;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    QString DataField() const;
    void SetDataField(const QString &name);
    TField *Field() const;
    // Shows the field's text again (after its mask or text getter changed).
    void ShowField();
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool value) { setReadOnly(value); }

protected:
    TDBControlLink &DataLink() const { return *link; }
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    std::unique_ptr<TDBControlLink> link;
};
