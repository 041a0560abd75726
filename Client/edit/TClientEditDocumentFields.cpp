// The control step for fields that carry whole documents: rich text, the document editor, PDF viewers,
// XML and HTML fields, web forms and pages.
#include "Client/edit/TEditBuilder.h"

bool TEditBuilder::DocumentKind(TEditField &f)
{
    if (!IsOneOf(f.Kind, {7, 22, 2048, 2049, 2024, 2050, 2060, 2062, 2065, 2066, 2022, 3200, 2079, 2080}))
        return false;
    PendingKind(f);
    return true;
}
