/*
 * Stamps an OOXML file with custom properties and opens it on request. The steps depend on each
 * other: the package check comes first, then the write, then the opening, and a failure in either
 * of the first two shows a box and ends the call.
 */
#include "Client/helpers/kOfficeDocuments.h"

#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kShellHelpers.h"
#include "Platform/office/OoxmlCustomProperties.h"
#include "Platform/office/OoxmlPackage.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"

// isWord only chooses the wording of the error box; Word and Excel files are stamped in the same
// way.
void SetOfficeDocumentProperties(const QString &fileName, const QStringList &properties, bool keepOpen, bool isWord)
{
    if (!IsOoxmlPackage(fileName)) {
        TMessageBoxRequest box;
        box.Caption = QStringLiteral("dv");
        box.Text = (isWord ? QStringLiteral("Napaka pri odpiranju Word dokumenta: '")
                           : QStringLiteral("Napaka pri odpiranju Excel dokumenta: '")) +
                   fileName + QStringLiteral("'!");
        box.Flags = MB_OK;
        Dialogs().MessageBox(box);
        return;
    }
    TOoxmlProperties items;
    for (const QString &item : properties) {
        // Splits at the first "=", so "Key=a=b" gives the name "Key" and the value "a=b". An item
        // without "=" becomes a name with an empty value.
        const int eq = item.indexOf(QLatin1Char('='));
        items.emplace_back(eq >= 0 ? item.left(eq) : item, eq >= 0 ? item.mid(eq + 1) : QString());
    }
    try {
        WriteOoxmlCustomProperties(fileName, items);
    } catch (const Exception &e) {
        // The file stays as it was; the user learns that it was not stamped.
        ShowErrorBox(e.Message());
        return;
    }
    if (keepOpen)
        ShellOpen(fileName, QString(), QString(), SW_SHOWNORMAL, true);
}
