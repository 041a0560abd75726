#pragma once

#include <QString>

// The toolkit's own texts (the standard buttons "Yes", "OK", "Cancel", the file and print dialogs) in the
// session's language, from the catalogue the system installs beside the toolkit. "SVN" gives Slovenian;
// English and a language without a catalogue leave the toolkit's English. Calling it again for another
// language replaces the texts; gives whether a catalogue is in force.
bool UseQtTranslationsFor(const QString &languageCode);
