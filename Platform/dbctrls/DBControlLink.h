#pragma once

#include <QString>

#include <functional>
#include <memory>

class QKeyEvent;
class QLineEdit;
class TDataSource;
class TField;
class TFieldDataLink;

// The data-link pattern of the data-aware edits in one place. The control shows the field's value when
// the data changes and writes its own value into the field when the record is written. The user's first
// change puts the data set into edit state and marks the field modified; Delete, Backspace,
// Shift+Insert, Ctrl+V, Ctrl+X and typed characters count as changes; Escape resets the link (the
// field's value comes back) and is dropped; a character the field refuses beeps and is dropped. Leaving
// the control writes the record; an error there selects the text, keeps the focus in the control and
// is passed on. A data source that is destroyed leaves the control unbound and empty.
class TDBControlLink
{
public:
    explicit TDBControlLink(QLineEdit *control);
    ~TDBControlLink();
    TDBControlLink(const TDBControlLink &) = delete;
    TDBControlLink &operator=(const TDBControlLink &) = delete;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    QString DataField() const;
    void SetDataField(const QString &name);
    TField *Field() const;
    bool Editing() const;
    TFieldDataLink &Link() const { return *link; }

    // Shows the field's value (the field is set) or clears the control (no field).
    std::function<void(TField *field)> OnShowField;
    std::function<void()> OnClear;
    // Writes the control's value into the field.
    std::function<void(TField *field)> OnWriteField;
    // A character the control takes though the field would refuse it (the duration's ":").
    std::function<bool(QChar c)> OnAlwaysAllowed;

    // Call first in the control's key handler: true when the key was dropped (Escape, a refused
    // character); otherwise the key goes on to the control.
    bool KeyPress(QKeyEvent *event);
    // From the control's text-changed signal: a change the user made while the text showed the field
    // puts the data set into edit state and marks the field modified.
    void TextChanged();
    // On entry: from now on every change counts.
    void Entered() { updated = false; }
    // On exit: writes the record; an error selects the text, keeps the focus and is passed on.
    void WriteOnExit();
    // Whether the shown text is the field's, unchanged.
    bool Updated() const { return updated; }
    // Shows the field again as a data change would (after the way the field gives its text changed).
    void ShowField() { DataChanged(); }

private:
    void DataChanged();
    void EnterEdit();
    QLineEdit *control;
    std::unique_ptr<TFieldDataLink> link;
    bool updated = true;
    bool showing = false;
    bool entering = false;
};
