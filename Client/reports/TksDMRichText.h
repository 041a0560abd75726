#pragma once

#include <QString>

#include <functional>

class QObject;
class TksDM;
struct TInputValueRequest;

// The data module's rich-text services (TksDMRichText.cpp).

// The insert-field command of a rich-text toolbar (Sender: the TkRichNavigator): asks the kind and the
// item and inserts the marker; anything else as Sender does nothing.
void SelectRichTextField(QObject *Sender);
// The marker chosen for a view (-1 none); empty when cancelled or not found.
QString RichTextFieldMarker(TksDM &dm, int ksViewId);
// The wizard steps of the rich-text tools (the field picker, the editor's section choice); unset, the input wizard.
std::function<int(TInputValueRequest &)> &RichTextFieldWizard();
// The document editor on a stored document, in a tab of the main window (a window in the classic view).
void OpenRVEditor(const QString &FileName, int kdsDocumentVersionId, bool CheckedOut, QObject *SenderForm);
