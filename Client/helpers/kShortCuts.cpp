/*
 * Turns a short-cut text or a pressed key into one integer holding the key and its modifiers. Both
 * ways end in KeyToShortCut, so the results compare directly, and 0 stands for no key.
 */
#include "Client/helpers/kShortCuts.h"

#include <QKeySequence>

namespace {

// Keypad and keyboard-group flags say where a key was pressed, not which short cut it is.
constexpr Qt::KeyboardModifiers kShortCutModifiers =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

int TextToShortCut(const QString &Text)
{
    const QString text = Text.trimmed();
    if (text.isEmpty())
        return 0;
    QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    // The portable names are tried first, then those of the user's language; a text that names no
    // key can give Key_unknown instead of an empty sequence.
    if (sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown)
        sequence = QKeySequence::fromString(text, QKeySequence::NativeText);
    if (sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown)
        return 0;
    return KeyToShortCut(sequence[0].key(), sequence[0].keyboardModifiers());
}

int KeyToShortCut(int Key, Qt::KeyboardModifiers Modifiers)
{
    if (Key == 0 || Key == Qt::Key_unknown)
        return 0;
    return QKeyCombination(Modifiers & kShortCutModifiers, Qt::Key(Key)).toCombined();
}
