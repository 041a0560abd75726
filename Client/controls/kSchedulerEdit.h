#pragma once

#include "Platform/dbctrls/DBMaskEdit.h"

class TkScheduler;

// The edit of a schedule field: it shows the schedule's description, not the stored string. It has no
// data events of its own: the schedule button docked on it shows the field and writes it.
class TkSchedulerEdit : public TDBMaskEdit
{
public:
    explicit TkSchedulerEdit(QWidget *parent = nullptr);
    ~TkSchedulerEdit() override;

    // Set when the field may be changed; the edit itself stays read-only.
    bool IsEnabled = false;

    // The button that shows and writes the field (SetAssociate sets it).
    void SetScheduler(TkScheduler *scheduler) { this->scheduler = scheduler; }
    TkScheduler *Scheduler() const { return scheduler; }

private:
    TkScheduler *scheduler = nullptr;
};
