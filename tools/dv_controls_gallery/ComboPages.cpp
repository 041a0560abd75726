// The "combos" page: a field combo showing the text of the stored value, a read-only one in its simple
// style, a combo filled from a lookup kind with its empty first entry and sorted texts, the check list
// with two values checked, and the up-down buttons beside it after moving an entry up.
#include "Client/controls/kDBComboBox.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>

int CombosPage(QApplication &app)
{
    TClientDataSet ds;
    ds.FieldDefs()->Add("Vrsta", ftWideString, 10);
    ds.FieldDefs()->Add("Status", ftWideString, 10);
    ds.CreateDataSet();
    ds.AppendRecord({Variant(QStringLiteral("2")), Variant(QStringLiteral("Z"))});
    TDataSource src;
    src.SetDataSet(&ds);
    QWidget w;
    w.setWindowTitle(QStringLiteral("Izbirni seznami"));
    auto *form = new QFormLayout(&w);

    auto *kind = new TkDBComboBox;
    kind->Values = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    kind->SetItems({QStringLiteral("Kupec"), QStringLiteral("Dobavitelj"), QStringLiteral("Kupec in dobavitelj")});
    kind->SetDataSource(&src);
    kind->SetDataField(QStringLiteral("Vrsta"));
    form->addRow(QStringLiteral("Vrsta partnerja:"), kind);

    auto *status = new TkDBComboBox;
    status->Values = {QStringLiteral("O"), QStringLiteral("Z")};
    status->SetItems({QStringLiteral("Odprt"), QStringLiteral("Zaprt")});
    status->SetDataSource(&src);
    status->SetDataField(QStringLiteral("Status"));
    status->SetReadOnly(true);
    form->addRow(QStringLiteral("Status (samo branje):"), status);

    auto *lookup = new TkSQLDBComboBox;
    lookup->AddEmptyRow = true;
    lookup->AlphaSort = true;
    lookup->OnGetComboValues = [](TkSQLDBComboBox *, int, int, int, int, int, int, int, int, int, const QString &, int,
                                  QString &KeyValue, QString &, QString &TextValue, QString &) {
        KeyValue = QStringLiteral("SI;AT;HR;IT");
        TextValue = QStringLiteral("Slovenija;Avstrija;Hrvaška;Italija");
    };
    lookup->GetComboValues(nullptr);
    lookup->SetValue(QString(), QStringLiteral("SI"), QString(), QString(), QString(), true);
    form->addRow(QStringLiteral("Država:"), lookup);

    auto *row = new QWidget;
    row->setFixedHeight(110);
    auto *list = new TkCheckListBox(row);
    list->setGeometry(0, 0, 220, 100);
    list->AddItem(QStringLiteral("Ljubljana"), QStringLiteral("1000"), true);
    list->AddItem(QStringLiteral("Maribor"), QStringLiteral("2000"));
    list->AddItem(QStringLiteral("Celje"), QStringLiteral("3000"), true);
    list->AddItem(QStringLiteral("Koper"), QStringLiteral("6000"));
    auto *upDown = new TUpDownSortList(row);
    upDown->SetAssociate(list);
    list->setCurrentRow(2);
    upDown->Click(btNext);
    form->addRow(QStringLiteral("Kraji:"), row);
    form->addRow(QStringLiteral("Izbrane vrednosti:"), new QLabel(list->GetCheckedValues(QStringLiteral("; "))));

    w.resize(420, 300);
    w.show();
    return app.exec();
}
