#pragma once

#include "Client/controls/kDataSetWalk.h"
#include "Platform/dbctrls/DBGrid.h"

#include <QPoint>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class TDataSet;
class TkCSFooterControl;

using TOnGetCustomAggregateValue =
    std::function<void(TDataSet *dataSet, const QString &fieldName, const QString &formula, QString &value)>;

// The data grid of every grid frame: the data grid with a footer of aggregates per column, a
// multi-selection in which a plain click only moves the current record and Shift+click selects a range,
// and keys that move through the records without clearing the selection.
class TkCSDBGrid : public TDBGrid
{
public:
    explicit TkCSDBGrid(QWidget *parent = nullptr);
    ~TkCSDBGrid() override;

    TkCSFooterControl *FooterComponent() const { return footer; }
    void SetFooterComponent(TkCSFooterControl *value);

    // Lines "field=formula" for aggregates the handler computes.
    QStringList CustomAggregates() const { return customAggregates; }
    void SetCustomAggregates(const QStringList &value);
    TOnGetCustomAggregateValue OnGetCustomAggregateValue;
    std::function<void(int dataColumn)> OnColumnResized;
    std::function<void()> OnUpdateRecordPosition;
    bool AllowGridEditing = false;
    int LeftVisibleC = 0;
    QPoint MouseDownCoordiantes;

    // Both flags are accepted for the callers' sake; every call rebuilds the whole footer.
    void UpdateFooterSections(bool refreshWidthOnly = false, bool recalculate = false);
    void RefreshAggregates();
    int ActIndicator() const { return IndicatorOffset(); }
    int ActColLineWidth() const { return HasOption(dgColLines) ? LineWidth() : 0; }
    // The data column of footer section k (by the one mapping the footer and the painter use).
    int SectionDataColumn(int section) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void TopLeftChanged() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TkCSFooterControl;
    class CacheLink;
    bool FooterUsable() const;
    void SelectRange(int targetRow, bool ctrl);
    void CellClicked(int column);
    // The handler's value of a custom aggregate; the walk over the table starts with the first one.
    QString ComputeCustomAggregate(const QString &fieldName, const QString &formula, std::optional<TDataSetWalk> &walk);
    int CustomAggregateLine(const QString &fieldName) const;

    TkCSFooterControl *footer = nullptr;
    QStringList customAggregates;
    std::map<QString, int> customLines; // upper-cased field name → its first line
    std::unique_ptr<CacheLink> cacheLink;
    std::map<QString, QString> customCache; // field name → text, valid until the table changes
    bool rebuilding = false;
    bool destroying = false;
    int pressColumn = -1;
    int resizedColumn = -1;
};
