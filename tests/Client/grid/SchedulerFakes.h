/*
 * Stands in for the scheduler and chart controls by writing the calls it gets, with their
 * arguments, into a list of text lines. TServedControl registers a fake under a class id, so a
 * frame that creates the control by that id is handed the fake through QueryInterface and calls it
 * like the real one. The test then reads the lines through the same TServedControl. Lifetime
 * follows the reference count: the holder has one reference and each successful QueryInterface
 * adds another.
 */
#pragma once

// Recording scheduler and chart controls served as the library's classes, so that a grid frame's views
// can be filled and read back without the library: each entry called becomes one line of Calls.
#include "Client/transport/kOleClasses.h"
#include "Quellith/include/Quellith.h"
#include "Quellith/include/QuellithVariant.h"

#include <QStringList>

#include <memory>

// Supplies the identity, counting and dispatch methods for an interface I; a derived class adds
// its interface id and the control's own methods.
template <class I>
class TRecordingControl : public I
{
public:
    // Lines stand in call order and nothing here clears them, so a test that looks at a later step
    // has to clear the list itself. Entries that answer QL_E_NOTIMPL leave no line.
    QStringList Calls;
    virtual ~TRecordingControl() = default;

    // The result is set to null first, so a refused interface leaves no stale pointer behind. The
    // three accepted ids all give the same pointer, with a reference that the caller must release.
    QlStatus QueryInterface(const QlGuid &iid, void **object) noexcept override
    {
        *object = nullptr;
        if (!QlSameGuid(iid, IID_IQlUnknown) && !QlSameGuid(iid, IID_IQlDispatch) && !QlSameGuid(iid, OwnIid()))
            return QL_E_NOINTERFACE;
        *object = static_cast<I *>(this);
        AddRef();
        return QL_S_OK;
    }
    uint32_t AddRef() noexcept override { return ++refs; }
    uint32_t Release() noexcept override
    {
        // The count is copied because the member no longer exists after the delete. Deleting
        // itself also means that a fake must be made with new.
        const uint32_t left = --refs;
        if (!left)
            delete this;
        return left;
    }
    QlStatus GetTypeInfoCount(uint32_t *c) noexcept override
    {
        *c = 0;
        return QL_S_OK;
    }
    QlStatus GetTypeInfo(uint32_t, void **) noexcept override { return QL_E_NOTIMPL; }
    // Calls by name or by dispatch number fail, so only direct calls through the interface are
    // recorded.
    QlStatus GetIDsOfNames(QlText, int32_t *) noexcept override { return QL_DISP_E_UNKNOWNNAME; }
    QlStatus Invoke(int32_t, uint16_t, const QlArg *, int32_t, IQlValueSink *, IQlValueSink *) noexcept override
    {
        return QL_DISP_E_MEMBERNOTFOUND;
    }

protected:
    virtual const QlGuid &OwnIid() const = 0;
    // Returns success, so a method can record its call and answer in one statement.
    QlStatus Log(const QString &line)
    {
        Calls << line;
        return QL_S_OK;
    }

private:
    // Starts at one, the reference of whoever created the object; TServedControl gives it back
    // through its deleter.
    uint32_t refs = 1;
};

class TRecordingScheduler final : public TRecordingControl<AxScheduler>
{
public:
    // The first group gets 100 and the second 101, so an item placed in the first shows g100 in
    // its line.
    int NextGroup = 100;
    const QlGuid &OwnIid() const override { return IID_AxScheduler; }
    QlStatus get_Visible(int16_t *) noexcept override { return QL_E_NOTIMPL; }
    QlStatus put_Visible(int16_t) noexcept override { return QL_E_NOTIMPL; }
    QlStatus get_Enabled(int16_t *) noexcept override { return QL_E_NOTIMPL; }
    QlStatus put_Enabled(int16_t) noexcept override { return QL_E_NOTIMPL; }
    QlStatus get_ForeColor(int32_t *) noexcept override { return QL_E_NOTIMPL; }
    QlStatus put_ForeColor(int32_t) noexcept override { return QL_E_NOTIMPL; }
    QlStatus get_FloatProperty(float *) noexcept override { return QL_E_NOTIMPL; }
    QlStatus put_FloatProperty(float) noexcept override { return QL_E_NOTIMPL; }
    QlStatus Refresh() noexcept override { return Log(QStringLiteral("Refresh")); }
    QlStatus SelectItem(int32_t id) noexcept override { return Log(QStringLiteral("SelectItem %1").arg(id)); }
    QlStatus ClearItems() noexcept override { return Log(QStringLiteral("ClearItems")); }
    // The times are written with six significant digits, QString's default, so 45292.375 reads
    // 45292.4 in the line. Flags are reduced to 0 or 1: an allDay of -1 and one of 1 both give a1.
    // A changed format breaks each test that compares whole lines.
    QlStatus AddItem(int32_t id, double from, double to, QlText summary, QlText description, int32_t group,
                     QlText color, int16_t allDay, int32_t status, QlText startUnfinished,
                     QlText endUnfinshed) noexcept override
    {
        return Log(QStringLiteral("AddItem %1 %2-%3 [%4] [%5] g%6 %7 a%8 s%9 %10/%11")
                           .arg(id)
                           .arg(from)
                           .arg(to)
                           .arg(QlTextOf(summary), QlTextOf(description))
                           .arg(group)
                           .arg(QlTextOf(color))
                           .arg(allDay != 0)
                           .arg(status)
                           .arg(QlTextOf(startUnfinished), QlTextOf(endUnfinshed)));
    }
    // The line holds the name alone; the number goes back through the pointer, which must not be
    // null.
    QlStatus AddGroup(QlText name, int32_t *number) noexcept override
    {
        *number = NextGroup++;
        return Log(QStringLiteral("AddGroup ") + QlTextOf(name));
    }
    QlStatus BeginUpdate() noexcept override { return Log(QStringLiteral("BeginUpdate")); }
    QlStatus EndUpdate(double from, double to, QlText view, QlText views, QlText groupTitle, int32_t groupWidth,
                       int32_t minGroup, int32_t minCol, QlText current, int16_t custom, int32_t minHour,
                       int32_t maxHour) noexcept override
    {
        return Log(QStringLiteral("EndUpdate %1-%2 %3 %4 [%5] %6 %7 %8 [%9] c%10 h%11-%12")
                           .arg(from)
                           .arg(to)
                           .arg(QlTextOf(view), QlTextOf(views), QlTextOf(groupTitle))
                           .arg(groupWidth)
                           .arg(minGroup)
                           .arg(minCol)
                           .arg(QlTextOf(current))
                           .arg(custom != 0)
                           .arg(minHour)
                           .arg(maxHour));
    }
    QlStatus ClearSpecialDays() noexcept override { return Log(QStringLiteral("ClearSpecialDays")); }
    QlStatus AddSpecialDay(double day, QlText description, QlText color) noexcept override
    {
        return Log(QStringLiteral("AddSpecialDay %1 %2 %3").arg(day).arg(QlTextOf(description), QlTextOf(color)));
    }
    // Only recorded: the object is freed by Release, so its lines can still be read after the
    // frame has disposed of the control.
    QlStatus DisposeComponent() noexcept override { return Log(QStringLiteral("DisposeComponent")); }
};

class TRecordingChart final : public TRecordingControl<AxChart>
{
public:
    const QlGuid &OwnIid() const override { return IID_AxChart; }
    QlStatus Refresh() noexcept override { return Log(QStringLiteral("Refresh")); }
    QlStatus BeginUpdate() noexcept override { return Log(QStringLiteral("BeginUpdate")); }
    // Settings and data are recorded in full, so a test can compare the exact text the frame
    // produced.
    QlStatus SetupChart(QlText settings) noexcept override { return Log(QStringLiteral("SetupChart ") + QlTextOf(settings)); }
    QlStatus SetData(QlText xml) noexcept override { return Log(QStringLiteral("SetData ") + QlTextOf(xml)); }
    QlStatus EndUpdate() noexcept override { return Log(QStringLiteral("EndUpdate")); }
    QlStatus DisposeComponent() noexcept override { return Log(QStringLiteral("DisposeComponent")); }
};

// Serves the fake as the class while it lives; the fake outlives the controls made from it.
template <class T>
class TServedControl
{
public:
    // The deleter calls Release instead of delete, so a control that still holds a reference keeps
    // the fake alive.
    explicit TServedControl(const QlGuid &classId) : fake(new T, [](T *f) { f->Release(); })
    {
        T *raw = fake.get();
        // Each control created under this class id is the same object, so the calls of two
        // controls end up in one list. The registration holds a plain pointer and no reference.
        cookie = RegisterClassObject(classId, [raw](const QlGuid &iid, void **object) { return raw->QueryInterface(iid, object); });
    }
    // The destructor body runs before the members are destroyed, so the class is withdrawn while
    // the fake still exists.
    ~TServedControl() { RevokeClassObject(cookie); }
    T &operator*() const { return *fake; }
    T *operator->() const { return fake.get(); }

private:
    std::shared_ptr<T> fake;
    int cookie = 0;
};
