#pragma once

#include "Platform/dbctrls/DBFieldLinked.h"

#include <QCheckBox>
#include <QString>

// A data-aware check box. The field's text (compared without regard to case) equal to ValueChecked
// ticks the box, equal to ValueUnchecked clears it; any other value, an empty one too, shows it greyed.
// A Boolean field is ticked by true. A click puts the data set into edit state and writes the value of
// the new state at once: ValueChecked or ValueUnchecked as text, true or false to a Boolean field.
class TDBCheckBox : public QCheckBox, public TDBFieldLinked
{
public:
    explicit TDBCheckBox(QWidget *parent = nullptr);

    QString ValueChecked() const { return valueChecked; }
    void SetValueChecked(const QString &value);
    QString ValueUnchecked() const { return valueUnchecked; }
    void SetValueUnchecked(const QString &value);
    // The state the field's value gives.
    Qt::CheckState FieldState() const;
    // Shows the field again (after the values changed).
    void ShowField() override;

protected:
    void nextCheckState() override;

private:
    QString valueChecked = QStringLiteral("True"), valueUnchecked = QStringLiteral("False");
    bool showing = false;
};
