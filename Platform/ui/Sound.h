#pragma once

#include <QString>
#include <QStringList>

// System sounds. Neither call blocks: the desktop's sound theme plays the sound on its own (the
// application's beep when no theme service is reachable). A TSoundRecorder, while it lives, takes the
// sounds instead, so that tests can see them.
void MessageBeep(unsigned type = 0);
// A sound by its system alias ("DeviceFail", "MailBeep", "SystemAsterisk", ...).
void PlaySound(const QString &alias);

class TSoundRecorder
{
public:
    TSoundRecorder();
    ~TSoundRecorder();
    TSoundRecorder(const TSoundRecorder &) = delete;
    TSoundRecorder &operator=(const TSoundRecorder &) = delete;

    // "Beep" for MessageBeep, the alias for PlaySound, in the order they came.
    QStringList Played;
    int Beeps() const { return int(Played.count(QStringLiteral("Beep"))); }

private:
    TSoundRecorder *previous;
};
