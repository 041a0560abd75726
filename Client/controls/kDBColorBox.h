#pragma once

#include "Platform/ui/Colors.h"

#include <QComboBox>

#include <memory>

class TDataSource;
class TField;
class TFieldDataLink;

// A colour drop-down bound to an integer field holding a colour number (0x00BBGGRR; system colours with
// the top byte $FF; $1FFFFFFF none). The standard colours are listed; a colour not among them is added
// as an entry of its own. A null field shows $FF000000. A choice is written into the field at once.
class TkDBColorBox : public QComboBox
{
public:
    explicit TkDBColorBox(QWidget *parent = nullptr);
    ~TkDBColorBox() override;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    QString DataField() const;
    // Shows the new field's colour.
    void SetDataField(const QString &name);
    TField *Field() const;

    TColor Selected() const;
    void SetSelected(TColor color);
    // The field's colour, or $FF000000 for an empty field; nothing without a field.
    void LoadColor();

    static constexpr TColor NoneColorColor = clNone;
    static constexpr TColor NullColor = TColor(0xFF000000u);

private:
    int AddColor(TColor color, const QString &name);
    void Chosen();

    std::unique_ptr<TFieldDataLink> dataLink;
    bool changing = false;
};
