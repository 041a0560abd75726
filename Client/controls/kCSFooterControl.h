#pragma once

#include <QStringList>
#include <QWidget>

#include <vector>

class TkCSDBGrid;

// The strip under a grid with one aggregate per column, kept aligned with the grid's columns as they
// scroll. It takes no clicks. ExtraLayoutSettingsField maps a field name to a settings text
// ("FOOTERFONTCOLOR=clRed;FOOTERFONTSTYLE=BOLD") or to the name of a field whose value in the current
// record is that text.
class TkCSFooterControl : public QWidget
{
public:
    explicit TkCSFooterControl(QWidget *parent = nullptr);
    ~TkCSFooterControl() override;

    TkCSDBGrid *GridComponent() const { return grid; }
    void SetGridComponent(TkCSDBGrid *value);

    QStringList ExtraLayoutSettingsField;
    QStringList ExtraLayoutSettings; // what the painter last parsed

    struct Section
    {
        int Width = 0;
        QString Text;
        int DataColumn = -1; // -1: the indicator or the filler
    };
    std::vector<Section> Sections;
    int SectionCount() const { return int(Sections.size()); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class TkCSDBGrid;
    TkCSDBGrid *grid = nullptr;
};
