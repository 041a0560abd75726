/*
 * Records temporary file names once each and ignores empty ones.
 */
#include "Client/session/TksDM.h"

void TksDM::AddToTempFiles(const QString &FileName)
{
    if (!FileName.isEmpty() && !TempFilesList.contains(FileName))
        TempFilesList << FileName;
}
