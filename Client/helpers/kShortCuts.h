#pragma once

#include <QString>

// The short-cut code of a short-cut text ("F7", "Ctrl+F7", "Shift+Ctrl+A", "Alt+Enter"): the key and its
// modifiers together, as QKeyCombination::toCombined gives them; 0 for an empty text or one that names no
// key. Only the first key of a sequence counts.
int TextToShortCut(const QString &Text);
// The code of a pressed key with its modifiers, comparable with TextToShortCut's.
int KeyToShortCut(int Key, Qt::KeyboardModifiers Modifiers);
