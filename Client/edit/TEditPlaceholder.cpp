/*
 * Builds a small top-level window that only names the view and record it stands for and edits
 * nothing. The constructor does all the work: it keeps its arguments for the IksEditForm getters
 * and composes the texts once.
 */
#include "Client/edit/TEditPlaceholder.h"

#include <QLabel>
#include <QVBoxLayout>

TEditPlaceholder::TEditPlaceholder(int ksViewId, int Id, bool isInsert, QObject *SenderForm,
                                   const QString &SetFieldValues, QWidget *parent)
    : TClientEdit(parent), viewId(ksViewId), recordId(Id), insert(isInsert), senderForm(SenderForm),
      fieldValues(SetFieldValues)
{
    // With a parent given, this flag keeps the form a separate window instead of a child drawn
    // inside the parent.
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("EditPlaceholder"));
    const QString record = isInsert ? QStringLiteral("nov zapis") : QStringLiteral("zapis %1").arg(Id);
    setWindowTitle(QStringLiteral("Pogled %1, %2").arg(ksViewId).arg(record));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("Urejanje zapisa v tej različici programa še ni na voljo.\n"
                                            "Pogled: %1\nZapis: %2")
                                     .arg(ksViewId)
                                     .arg(record),
                             this);
    layout->addWidget(label);
    resize(360, 120);
}
