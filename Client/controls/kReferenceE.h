#pragma once

#include "Client/controls/kComboBoxStyle.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class QComboBox;
class TDataSource;
class TField;
class TFieldDataLink;
class TMaskEdit;


// A payment reference: a model chosen in a combo ("SI", "RF", "TX") and the number typed beside it. The
// value is the model followed by the number; an empty number is no value (the field is cleared). For the
// payment-reference lookup kind (Sfk 2109) each of the three models has its own mask.
class TkReferenceEdit : public QWidget
{
public:
    explicit TkReferenceEdit(QWidget *parent = nullptr);
    ~TkReferenceEdit() override;

    static constexpr int PaymentReferenceSfk = 2109;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    QString DataField() const;
    void SetDataField(const QString &name);
    TField *Field() const;

    // "" while the number is empty.
    QString Value() const;
    void SetValue(const QString &value);

    QStringList Items() const;
    void SetItems(const QStringList &items);
    TComboBoxStyle Style() const { return style; }
    void SetStyle(TComboBoxStyle value);
    int ItemHeight() const { return itemHeight; }
    void SetItemHeight(int value);
    int ComboWidth() const;
    void SetComboWidth(int value);
    int TextWidth() const;
    void SetTextWidth(int value);
    int GapWidth() const { return gapWidth; }
    void SetGapWidth(int value);
    void SetMaxLength(int value);
    bool ReadOnly() const { return readOnly; }
    void SetReadOnly(bool value);

    QString EditMask() const { return editMask; }
    // Also applied to the number at once.
    void SetEditMask(const QString &mask);
    QString SIEditMask, RFEditMask, TXEditMask;
    int Sfk = 0;

    QComboBox *ModelCombo() const { return combo; }
    TMaskEdit *ReferenceEdit() const { return edit; }

    bool Focused() const;
    void SetFocus();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ApplyModelMask();
    void UserChanged();
    void ModelChosen();
    void ArrangeParts();
    bool ExitCheck();

    QComboBox *combo;
    TMaskEdit *edit;
    std::unique_ptr<TFieldDataLink> dataLink;
    bool updated = true;
    bool suppressRead = false;
    bool firstClickDone = false;
    bool readOnly = false;
    TComboBoxStyle style = csDropDown;
    QString editMask;
    int itemHeight = 0;
    int gapWidth = 10;
};
