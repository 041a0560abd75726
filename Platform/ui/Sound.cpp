#include "Platform/ui/Sound.h"

#include <QApplication>
#include <QHash>

#include <canberra.h>

namespace {

TSoundRecorder *recorder = nullptr;

// The theme's event sound for an alias; the bell for anything unknown.
const char *ThemeSoundOf(const QString &alias)
{
    static const QHash<QString, const char *> names = {
        {QStringLiteral("deviceconnect"), "device-added"},
        {QStringLiteral("devicedisconnect"), "device-removed"},
        {QStringLiteral("devicefail"), "dialog-error"},
        {QStringLiteral("mailbeep"), "message-new-email"},
        {QStringLiteral("systemasterisk"), "dialog-information"},
        {QStringLiteral("systemexclamation"), "dialog-warning"},
        {QStringLiteral("systemhand"), "dialog-error"},
        {QStringLiteral("systemquestion"), "dialog-question"},
        {QStringLiteral("systemdefault"), "bell"},
    };
    return names.value(alias.toLower(), "bell");
}

// One context for the program's life; ca_context_play hands the sound to the sound server and returns.
ca_context *Context()
{
    static ca_context *context = [] {
        ca_context *c = nullptr;
        if (ca_context_create(&c) != CA_SUCCESS)
            return static_cast<ca_context *>(nullptr);
        return c;
    }();
    return context;
}

void Play(const char *eventId)
{
    ca_context *c = Context();
    if (c && ca_context_play(c, 0, CA_PROP_EVENT_ID, eventId, nullptr) == CA_SUCCESS)
        return;
    QApplication::beep();
}

} // namespace

void MessageBeep(unsigned type)
{
    (void)type; // every beep type sounds the bell: the themes carry no sound per icon kind for it
    if (recorder) {
        recorder->Played << QStringLiteral("Beep");
        return;
    }
    Play("bell");
}

void PlaySound(const QString &alias)
{
    if (recorder) {
        recorder->Played << alias;
        return;
    }
    Play(ThemeSoundOf(alias));
}

TSoundRecorder::TSoundRecorder()
    : previous(recorder)
{
    recorder = this;
}

TSoundRecorder::~TSoundRecorder() { recorder = previous; }
