#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The server's own grouping of a grid's rows for the grouping displays. The rows come in the order of
// the request's sort text (its group items first); the answer carries the pseudo-fields the client
// paints by: per group field F the fields F + "__O" (-1 header, 0 inside, 1 footer) and F + "__G" (the
// group's number), grp__Level, grp__IsLeaf, grp__Visible, grp__Ord, Total_Ord and Data_Ord.
struct TGroupedAnswer
{
    int DisplayType = 0;     // 3 spread out, 4 grouping tree, 5 compressed
    QStringList GroupFields; // the levelled group items, outermost first
    QStringList SumFields;   // numeric fields whose sums the header, footer and total rows carry
    QString TreeField;       // display 4: the column that carries the tree's nodes
};

// The group items of a sort text ("F=1", "F DESC=1"), in order; sort items ("=0") and the items
// without a level of their own ("=2") are no groups.
QStringList GroupItemsOfSortText(const QString &sortText);
// The sum fields of an FSum text ("F=1" lines with a code above 0).
QStringList SumFieldsOfFSumText(const QString &fsumText);

// The packet of rows with the grouping rows and pseudo-fields added; the packet unchanged when the
// display is no grouping display or there is no group field.
QByteArray GroupedPacket(const QByteArray &packet, const TGroupedAnswer &grouping);
