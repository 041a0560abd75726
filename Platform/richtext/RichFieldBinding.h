#pragma once

#include "Platform/data/DataSource.h"
#include "Platform/ui/ExitVeto.h"

#include <QByteArray>
#include <QKeyEvent>
#include <QMimeData>

#include <functional>
#include <memory>

class QTextEdit;

// The field link of a rich edit over a memo or blob field: the field's content is shown when the record
// changes, the user's first change puts the data set into edit state and marks the field modified, and
// the edit's content is written back when the record is written. A field that cannot be changed keeps the
// edit read-only. The edit says how it reads and writes its content.
class TRichFieldBinding
{
public:
    struct TEdit
    {
        QTextEdit *Widget = nullptr;
        // The field's bytes shown (a blob's bytes, a memo's text as Read gives it).
        std::function<void(const QByteArray &bytes)> Load;
        // What goes back into the field.
        std::function<QByteArray()> Save;
        // A memo's text as bytes and back: UTF-8 unless the edit keeps its stored code page.
        std::function<QByteArray(const QString &memo)> ReadMemo;
        std::function<QString(const QByteArray &bytes)> WriteMemo;
        // Whether the edit is loading (a change then is none of the user's).
        std::function<bool()> Loading;
        // After the field was shown.
        std::function<void()> Shown;
    };

    explicit TRichFieldBinding(TEdit edit);
    ~TRichFieldBinding();
    TRichFieldBinding(const TRichFieldBinding &) = delete;
    TRichFieldBinding &operator=(const TRichFieldBinding &) = delete;

    TFieldDataLink &Link() const { return *link; }
    // The field can be changed: bound, its data set open and not read-only, the field not read-only.
    bool CanModify() const;
    // Read-only by choice; a field that cannot be changed keeps the edit read-only whatever this says.
    void SetReadOnly(bool value);
    // Kept read-only whatever is asked (content the edit cannot show whole).
    void SetLocked(bool value);
    void ApplyReadOnly();
    // Before a key reaches the edit: true when the binding took it (Escape brings the field's content
    // back); a key that changes the text puts the data set into edit state first.
    bool KeyPress(QKeyEvent *event);
    void EnterEdit();
    // A change that did not come from a key (a paste, a loaded file, a toolbar's command).
    void Changed();
    bool CanExit();

private:
    void DataChanged();
    void ContentsChanged();
    TEdit edit;
    std::unique_ptr<TFieldDataLink> link;
    QByteArray shown; // the field's content as last shown
    bool showing = false;
    bool entering = false;
    bool readOnlyWanted = false;
    bool locked = false;
};

// A rich edit of class TEdit bound to a field through its binding, which the derived class makes in its
// constructor (it says how the content is read and written).
template <class TEdit>
class TRichFieldEdit : public TEdit, public TExitCheck
{
public:
    using TEdit::TEdit;

    TDataSource *DataSource() const { return binding->Link().DataSource(); }
    void SetDataSource(TDataSource *source) { binding->Link().SetDataSource(source); }
    QString DataField() const { return binding->Link().FieldName(); }
    void SetDataField(const QString &name) { binding->Link().SetFieldName(name); }
    TField *Field() const { return binding->Link().Field(); }
    TFieldDataLink &DataLink() const { return binding->Link(); }

    // The field can be changed: bound, its data set open and not read-only, the field not read-only.
    bool CanModify() const { return binding->CanModify(); }
    // Read-only by choice; a field that cannot be changed keeps the edit read-only whatever this says.
    void SetReadOnly(bool value) { binding->SetReadOnly(value); }
    bool CanExit() override { return binding->CanExit(); }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!binding->KeyPress(event))
            TEdit::keyPressEvent(event);
    }
    void insertFromMimeData(const QMimeData *source) override
    {
        binding->EnterEdit();
        TEdit::insertFromMimeData(source);
    }

    std::unique_ptr<TRichFieldBinding> binding;
};
