/*
 * Shows an integer field as a colour in a drop-down and writes the user's choice back. The link's
 * OnDataChange loads the field's colour into the box, and a choice runs through Chosen, which puts
 * the data set into edit state before writing. The changing flag is shared by both directions and
 * stops one from setting off the other.
 */
#include "Client/controls/kDBColorBox.h"

#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"

#include <QPainter>
#include <QPixmap>

namespace {

struct NamedColor
{
    TColor Color;
    const char *Name;
};

const NamedColor StandardColors[] = {
    {clBlack, "Black"}, {clMaroon, "Maroon"}, {clGreen, "Green"},     {clOlive, "Olive"},
    {clNavy, "Navy"},   {clPurple, "Purple"}, {clTeal, "Teal"},       {clGray, "Gray"},
    {clSilver, "Silver"}, {clRed, "Red"},     {clLime, "Lime"},       {clYellow, "Yellow"},
    {clBlue, "Blue"},   {clFuchsia, "Fuchsia"}, {clAqua, "Aqua"},     {clWhite, "White"},
    {clNone, "None"},
};

QIcon Swatch(TColor color)
{
    QPixmap pm(16, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    if (color == clNone)
        p.setBrush(Qt::NoBrush); // no colour: an empty frame
    else
        p.setBrush(ColorToQColor(color));
    // With a pen one pixel wide this outline reaches the last column and row of the 16 by 12
    // pixmap.
    p.drawRect(0, 0, 15, 11);
    return QIcon(pm);
}

} // namespace

TkDBColorBox::TkDBColorBox(QWidget *parent)
    : QComboBox(parent)
    , dataLink(std::make_unique<TFieldDataLink>())
{
    for (const NamedColor &c : StandardColors)
        AddColor(c.Color, QString::fromLatin1(c.Name));
    dataLink->OnDataChange = [this] {
        if (changing)
            return;
        changing = true;
        // Clears the flag on every way out, exceptions included; a flag left set would block all
        // later loads and choices.
        struct Done { bool &flag; ~Done() { flag = false; } } done{changing};
        if (dataLink->Field()) {
            LoadColor();
        } else {
            QPalette pal = palette();
            pal.setColor(QPalette::Button, Qt::white);
            setPalette(pal);
        }
    };
    dataLink->OnUpdateData = [this] { dataLink->Field()->SetAsInteger(Selected()); };
    // Qt emits activated for the user's choices only, so loading a colour by setCurrentIndex does
    // not write to the field.
    connect(this, &QComboBox::activated, this, [this] { Chosen(); });
}

TkDBColorBox::~TkDBColorBox()
{
    // The handlers capture this, and the link lives on until after this body, so they are detached
    // first.
    dataLink->OnDataChange = nullptr;
    dataLink->OnUpdateData = nullptr;
}

TDataSource *TkDBColorBox::DataSource() const { return dataLink->DataSource(); }
void TkDBColorBox::SetDataSource(TDataSource *source) { dataLink->SetDataSource(source); }
QString TkDBColorBox::DataField() const { return dataLink->FieldName(); }
TField *TkDBColorBox::Field() const { return dataLink->Field(); }

void TkDBColorBox::SetDataField(const QString &name)
{
    dataLink->SetFieldName(name);
    LoadColor();
}

int TkDBColorBox::AddColor(TColor color, const QString &name)
{
    addItem(Swatch(color), name, QVariant(qint64(color)));
    return count() - 1;
}

TColor TkDBColorBox::Selected() const
{
    const QVariant v = currentData();
    return v.isValid() ? TColor(v.toLongLong()) : NullColor;
}

void TkDBColorBox::SetSelected(TColor color)
{
    // Must use the same qint64 type that AddColor stores, or the lookup could miss an entry.
    int i = findData(QVariant(qint64(color)));
    if (i < 0)
        i = AddColor(color, ColorToString(color));
    setCurrentIndex(i);
}

void TkDBColorBox::LoadColor()
{
    TField *f = dataLink->Field();
    if (!f)
        return;
    // Tested on the text because AsInteger alone could not tell an empty field from black, which
    // is 0.
    SetSelected(f->Text().isEmpty() ? NullColor : TColor(f->AsInteger()));
}

void TkDBColorBox::Chosen()
{
    TField *f = dataLink->Field();
    if (changing || !f)
        return;
    // Set before Edit, since entering edit state can announce the record again and reload the old
    // colour over the choice.
    changing = true;
    struct Done { bool &flag; ~Done() { flag = false; } } done{changing};
    if (!dataLink->Edit())
        return;
    f->SetAsInteger(Selected());
    dataLink->Modify();
}
