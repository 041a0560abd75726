// Windows of the session's reply messages: the confirmation before a file of the server runs.
#include "tools/WindowShot.h"

#include "Client/session/TksDMMsgFilesRoots.h"

namespace {

int RunConfirmShot(const QString &language)
{
    const QString program = TText{u"/home/ana/Dokumenti/dv/DEMO/uvoz/uvoz-izpiskov.sh",
                                  u"/home/john/Documents/dv/DEMO/import/import-statements.sh"}
                                    .In(language);
    return ConfirmFileAction(program, true) ? 1 : 0;
}

} // namespace

std::vector<TShot> SessionShots()
{
    return {
        {"run-confirm", nullptr, RunConfirmShot},
    };
}
