#include "Client/actions/ActivityLinks.h"
#include "Client/grid/GridMetadata.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/TksDMActivityFill.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"

#include <QFontMetrics>
#include <QHash>
#include <QKeySequence>
#include <QIcon>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QWidget>

#include <charconv>
#include <cmath>
#include <functional>

namespace {

// The activity columns a fill reads on every row, found once a fill (nullptr: the table lacks one).
struct TActivityColumns
{
    const TClientDataSet *Table = nullptr;
    const TField *Id = nullptr, *ObjectId = nullptr, *ShowOnView = nullptr, *ShowOnEdit = nullptr,
                 *ShowOnEditView = nullptr, *VisConstraint = nullptr, *EnConstraint = nullptr, *EnError = nullptr,
                 *Params = nullptr, *ViewId = nullptr, *SrcStatus = nullptr, *DoBefore = nullptr, *DoAfter = nullptr,
                 *Caption = nullptr, *Hint = nullptr, *ImageIndex = nullptr, *DestStatus = nullptr, *ShortCut = nullptr,
                 *SendByShortCut = nullptr, *ShowNextTo = nullptr, *Visible = nullptr, *Enabled = nullptr;

    void Find(const TClientDataSet *table)
    {
        Table = table;
        const auto field = [table](const char *name) { return table->FindField(QString::fromLatin1(name)); };
        Id = field("ksObjectActivityId");
        ObjectId = field("ksObjectId");
        ShowOnView = field("ShowOnView");
        ShowOnEdit = field("ShowOnEdit");
        ShowOnEditView = field("ShowOnEditView");
        VisConstraint = field("VisConstraintFields");
        EnConstraint = field("EnConstraintFields");
        EnError = field("EnConstraintError");
        Params = field("Params");
        ViewId = field("ksViewId");
        SrcStatus = field("Src_ksObjectStatusId");
        DoBefore = field("DoBeforeExecute");
        DoAfter = field("DoAfterExecute");
        Caption = field("Caption");
        Hint = field("Hint");
        ImageIndex = field("ksImageIndexId");
        DestStatus = field("Dest_ksObjectStatusId");
        ShortCut = field("ShortCut");
        SendByShortCut = field("SendByShortCut");
        ShowNextTo = field("ShowNextTo_ksViewSpecId");
        Visible = field("Visible");
        Enabled = field("Enabled");
    }
};

// One activity to offer, with the ShowOnView code its link or its own row gave.
struct TOffer
{
    int ksObjectActivityId;
    int ShowOnView;
    // The activity's row where the walk found it; empty: located by its id.
    QByteArray Row = {};
};

// Whether the object's name is prefix + id, read without making the name: a fill that takes its buttons and
// items again asks it of every one.
bool NamedFor(const QObject *object, QLatin1String prefix, int id)
{
    char digits[16];
    const qsizetype count = std::to_chars(digits, digits + sizeof digits, id).ptr - digits;
    const QString name = object->objectName();
    return name.size() == prefix.size() + count && name.startsWith(prefix) &&
           QStringView(name).sliced(prefix.size()).compare(QLatin1String(digits, count)) == 0;
}

// Back to the row only when something moved the cursor: every move runs the table's per-field steps.
void BackTo(TClientDataSet *table, const QByteArray &here)
{
    if (table->BookmarkValid(here) && !table->AtBookmark(here))
        table->GotoBookmark(here);
}

// The text width of a caption with two letters' margin ("aa") in a font, kept across fills: the same
// captions come back on every record.
int CaptionWidth(const QFont &font, const QString &caption)
{
    static QFont measured;
    static QHash<QString, int> widths;
    if (font != measured || widths.size() > 4096) {
        widths.clear();
        measured = font;
    }
    const auto known = widths.constFind(caption);
    if (known != widths.constEnd())
        return *known;
    const int width = QFontMetrics(font).horizontalAdvance(caption + QStringLiteral("aa"));
    widths.insert(caption, width);
    return width;
}

// The click handler of each placed button and item. An object is wired once; a fill taking it again only
// swaps its handler, so it runs the handler of the last fill alone. Never freed: objects may outlive statics.
QHash<const QObject *, std::function<void(QObject *)>> &ClickHandlers()
{
    static auto *handlers = new QHash<const QObject *, std::function<void(QObject *)>>;
    return *handlers;
}

template <class TSender, class TSignal>
void SetClick(TSender *o, TSignal signal, const std::function<void(QObject *)> &click)
{
    auto &handlers = ClickHandlers();
    if (const auto known = handlers.find(o); known != handlers.end()) {
        *known = click;
        return;
    }
    handlers.insert(o, click);
    QObject::connect(o, signal, o, [o] {
        // A copy: the handler may fill the activities again.
        const std::function<void(QObject *)> run = ClickHandlers().value(o);
        if (run)
            run(o);
    });
    QObject::connect(o, &QObject::destroyed, [o] { ClickHandlers().remove(o); });
}

class TActivityFill
{
public:
    TActivityFill(TksDM &dm, TAddActivitiesEx &args) : dm(dm), a(args) {}

    // The server's evaluated rows (AddActivitiesNew): the row itself says whether it is shown and enabled,
    // and its caption and hint are used as they stand.
    void AddEvaluated(TClientDataSet *rows)
    {
        const TActivityColumns &c = Columns(rows);
        for (rows->First(); !rows->Eof(); rows->Next())
            if (MetaText(c.Visible) != QLatin1String("0") && Offered(rows))
                Place(rows, MetaNumber(c.ShowOnView, 0), MetaText(c.Enabled) != QLatin1String("0"), false);
    }

    void Clear()
    {
        a.PanelButtonCount = a.MenuItemCount = 0;
        if (a.ButtonPanel) {
            // All the panel's buttons are taken again in order; the ones this fill leaves are hidden at its end.
            spares = a.ButtonPanel->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly);
            sparesGathered = true;
            hideSpares = true;
        }
        if (a.PopupMenu && !a.SubMenuItem && KeepPlacedItems())
            ;
        else if (a.PopupMenu)
            for (QAction *item : a.PopupMenu->actions())
                // Only what an earlier fill placed: the menu's own items carry tags of their own. They stay
                // the menu's, out of it, for the next fill to take.
                if (item->objectName().startsWith(QLatin1String("ObjectActivityItem")) ||
                    item->property("dvActivitySeparator").toBool()) {
                    a.PopupMenu->removeAction(item);
                    item->setProperty("dvSpareItem", true);
                }
        if (a.SubMenuItem)
            a.SubMenuItem->clear();
        if (a.ShortCutList)
            a.ShortCutList->Clear();
    }

    // What the clearing left to the end: the buttons and the earlier items this fill did not take go.
    void Finish()
    {
        if (hideSpares)
            for (QToolButton *b : std::as_const(spares))
                b->hide();
        spares.clear();
        hideSpares = false;
        if (keptLine) {
            for (qsizetype i = nextKept; i < keptItems.size(); ++i)
                Unplace(keptItems.at(i));
            if (a.MenuItemCount == 0)
                Unplace(keptLine);
            keptItems.clear();
            keptLine = nullptr;
        }
        HideUnusedFieldButtons();
    }

    // Field buttons this fill did not use are hidden.
    void HideUnusedFieldButtons()
    {
        if (!a.NextToButtons || !a.DoClear)
            return;
        for (const auto &[key, button] : std::as_const(*a.NextToButtons))
            if (button && !usedKeys.contains(key))
                button->hide();
    }

    // Adds the activities the screen view (and the views it takes activities from) or the edit tab offers,
    // in the order they are found.
    bool Collect()
    {
        TClientDataSet *activities = dm.ksObjectActivityCDS.get();
        if (!activities->Active())
            return true;
        if (a.ksScreenViewId != -1) {
            QSet<int> visited;
            for (int view = a.ksScreenViewId; view != -1 && !visited.contains(view);) {
                visited.insert(view);
                TClientDataSet *views = dm.ksScreenViewCDS.get();
                if (!views->Active() || !kLocate(views, QStringLiteral("ksScreenViewId"), {Variant(view)})) {
                    Finish();
                    ShowErrorBox(dm.DoLocalize(605, QStringLiteral("Ustreznega %s1%-ja ni moč najti."),
                                               {QStringLiteral("screen view")}));
                    return false;
                }
                int available = MetaNumber(views, "AvailableObjActs", 1);
                if (a.AllObjectActivities && (available == 0 || available == 2))
                    available = 1;
                const int next = MetaHas(views, "ActionsFrom_ksScreenViewId") ? MetaNumber(views, "ActionsFrom_ksScreenViewId", -1) : -1;
                Offer(available, dm.ksScreenViewObjActCDS.get(), "ksScreenViewId", view, true);
                view = next;
            }
            return true;
        }
        if (a.ksEditTabId != -1) {
            TClientDataSet *tabs = dm.ksEditTabCDS.get();
            if (!tabs->Active() || !kLocate(tabs, QStringLiteral("ksEditTabId"), {Variant(a.ksEditTabId)})) {
                Finish();
                ShowErrorBox(dm.DoLocalize(605, QStringLiteral("Ustreznega %s1%-a ni moč najti."),
                                           {QStringLiteral("edit tab")}));
                return false;
            }
            const int available = dm.ksEditTab_AvailableObjActsJe ? MetaNumber(tabs, "AvailableObjActs", 1) : 1;
            Offer(available, dm.ksEditTabObjActCDS.get(), "ksEditTabId", a.ksEditTabId, false);
            return true;
        }
        OfferAll();
        return true;
    }

    void Add(const TOffer &offer)
    {
        TClientDataSet *act = dm.ksObjectActivityCDS.get();
        // The activity's row, where the cursor goes back after each formula.
        QByteArray here = offer.Row;
        if (!here.isEmpty() && act->BookmarkValid(here))
            BackTo(act, here);
        else if (!kLocate(act, QStringLiteral("ksObjectActivityId"), {Variant(offer.ksObjectActivityId)}))
            return;
        else
            here = act->GetBookmark();
        const int id = offer.ksObjectActivityId;
        const TActivityColumns &c = Columns(act);
        const int code = PlaceCode(c, offer.ShowOnView);
        if (code == 0 || !Offered(act))
            return;
        // 4-5
        bool enabled = true;
        if (dm.ksObjectActivity_ConstraintFieldsSo && a.DataSet) {
            QStringList params;
            const QString visible = MetaText(c.VisConstraint);
            const QString enabling = MetaText(c.EnConstraint);
            const bool anyVisible = !visible.trimmed().isEmpty(), anyEnabling = !enabling.trimmed().isEmpty();
            // An activity without parameters has none to give its conditions.
            if (anyVisible || anyEnabling)
                if (const QString text = MetaText(c.Params); !text.isEmpty()) {
                    dm.OvrednotiParametreAkcije(a.Sender, text, false, &params);
                    BackTo(act, here);
                }
            const int view = MetaNumber(c.ViewId, -1);
            if (anyVisible) {
                const bool holds = dm.ZapisIzpolnjujePogoje(a.DataSet, visible, true, a.Filters, &params, 2,
                                                            QStringLiteral("ksObjectActivity"), id,
                                                            QStringLiteral("VisConstraintFields"), view);
                BackTo(act, here);
                if (!holds)
                    return;
            }
            const QString error = dm.ksObjectActivity_ConstraintFieldsErrorSo ? MetaText(c.EnError) : QString();
            if (!(!error.isEmpty() && !error.startsWith(QLatin1Char('!'))) && anyEnabling) {
                enabled = dm.ZapisIzpolnjujePogoje(a.DataSet, enabling, true, a.Filters, &params);
                BackTo(act, here);
            }
        }
        Place(act, id, code, enabled, true);
    }

    // Steps 1 and 3: the record's status and the form's after-step rule.
    bool Offered(const TClientDataSet *act)
    {
        const TActivityColumns &c = Columns(act);
        const int source = MetaNumber(c.SrcStatus, -1);
        if (source != -1 && !a.ObjectStatusIds.contains(source))
            return false;
        if (a.HideAfterSteps && MetaText(c.DoBefore).trimmed() != QLatin1String("3")) {
            const QString after = MetaText(c.DoAfter).trimmed();
            if (after == QLatin1String("2") || after == QLatin1String("7") || after == QLatin1String("12") ||
                after == QLatin1String("9"))
                return false;
        }
        return true;
    }

    // Steps 6 to 12 for the activity on the table's current row.
    void Place(TClientDataSet *act, int showOnView, bool enabled, bool evaluate)
    {
        const TActivityColumns &c = Columns(act);
        Place(act, MetaNumber(c.Id, -1), PlaceCode(c, showOnView), enabled, evaluate);
    }

    // The same with the row's id and its code at this place already read.
    void Place(TClientDataSet *act, int id, int code, bool enabled, bool evaluate)
    {
        const TActivityColumns &c = Columns(act);
        if (code == 0)
            return;
        // 6
        if (a.ForLinkMenu) {
            if (!enabled)
                return;
            if (MetaNumber(c.SendByShortCut, 2) == 1 && dm.CheckModuleStructure(2, QStringLiteral("001.091")))
                return;
        }
        // 7
        QString caption = MetaText(c.Caption);
        if (evaluate && a.DataSet && caption.contains(QLatin1Char('$')))
            caption = dm.CalcStringFormula(a.Sender, a.DataSet, caption, true, -1, QString(), QString(), a.Filters, nullptr);
        QString hint = MetaText(c.Hint);
        if (hint.isEmpty()) {
            hint = caption;
        } else if (evaluate) {
            if (hint.startsWith(QLatin1Char('!')) && a.DataSet)
                dm.UpostevajPogojeVBesedilu(hint, a.DataSet);
            if (hint.startsWith(QLatin1String("PARSE:")) && a.DataSet)
                hint = dm.CalcStringFormula(a.Sender, a.DataSet, hint.mid(6), true, -1, QString(), QString(), a.Filters,
                                            nullptr);
        }
        // 8
        image = -1;
        const int imageId = MetaNumber(c.ImageIndex, -1);
        if (imageId != -1) {
            image = dm.GetImageIndex(imageId);
        } else if (const int destination = MetaNumber(c.DestStatus, -1); destination != -1) {
            TClientDataSet *statuses = dm.ksObjectStatusCDS.get();
            if (statuses && statuses->Active() &&
                kLocate(statuses, QStringLiteral("ksObjectStatusId"), {Variant(destination)}))
                image = dm.GetImageIndex(MetaNumber(statuses, "ksImageIndexId", -1));
        }
        const QString shortCut = MetaText(c.ShortCut).trimmed();
        // Which kinds the code gives at this place.
        bool button = false, item = false;
        switch (a.Place) {
        case 0:
            button = code == 1 || code == 3 || (code == 4 && !a.DDMode);
            item = code == 2 || code == 3;
            break;
        case 1:
            button = code == 2 || code == 3;
            item = code == 1 || code == 3;
            break;
        default:
            button = code == 1 || code == 3;
            item = code == 2 || code == 3;
            break;
        }
        const QString nextTo = dm.ksObjectActivity_ShowNextTo_ksViewSpecIdJe ? MetaText(c.ShowNextTo).trimmed() : QString();
        if (button && !nextTo.isEmpty() && a.NextToButtons)
            PlaceFieldButton(nextTo + QLatin1Char('=') + QString::number(id), id, caption, hint, shortCut, enabled);
        else if (button && a.ButtonPanel)
            PlaceButton(id, caption, hint, shortCut, enabled);
        if (item && a.PopupMenu)
            PlaceItem(a.PopupMenu, id, caption, hint, shortCut, enabled, true);
        if (a.SubMenuItem)
            PlaceItem(a.SubMenuItem, id, caption, hint, shortCut, enabled, false);
    }

    void FinishPanel()
    {
        if (a.ButtonPanel && a.PanelButtonCount > 0 && buttonHeight > 0)
            a.ButtonPanel->setFixedHeight(rows * buttonHeight);
    }

private:
    TksDM &dm;
    TAddActivitiesEx &a;
    int buttonHeight = 0;
    int left = 0;
    int rows = 1;
    int image = -1;
    QSet<QString> usedKeys;
    QList<QToolButton *> spares;
    bool sparesGathered = false;
    QAction *front = nullptr;
    bool frontKnown = false;
    QList<QAction *> spareItems, spareLines;
    bool spareItemsGathered = false;
    TActivityColumns columns;
    bool hideSpares = false;
    // An earlier fill's items still in the menu, taken again in order before its line.
    QList<QAction *> keptItems;
    qsizetype nextKept = 0;
    QAction *keptLine = nullptr;

    // The row's code at the place the fill is for: its own column on an edit form, else the view's.
    int PlaceCode(const TActivityColumns &c, int showOnView) const
    {
        return a.Place == 1 ? MetaNumber(c.ShowOnEdit, 0) : a.Place == 2 ? MetaNumber(c.ShowOnEditView, 0) : showOnView;
    }

    static bool IsPlacedItem(const QAction *item)
    {
        return item->objectName().startsWith(QLatin1String("ObjectActivityItem")) && !item->isSeparator();
    }

    // The menu as an earlier fill left it (its items first, then their line, none further on): they stay
    // where they are for this fill to take again. False: the menu is cleared item by item.
    bool KeepPlacedItems()
    {
        const QList<QAction *> items = a.PopupMenu->actions();
        qsizetype n = 0;
        while (n < items.size() && IsPlacedItem(items.at(n)))
            ++n;
        if (n >= items.size() || !items.at(n)->property("dvActivitySeparator").toBool())
            return false;
        for (qsizetype i = n + 1; i < items.size(); ++i)
            if (items.at(i)->objectName().startsWith(QLatin1String("ObjectActivityItem")) ||
                items.at(i)->property("dvActivitySeparator").toBool())
                return false;
        keptItems = items.mid(0, n);
        nextKept = 0;
        keptLine = items.at(n);
        front = keptLine;
        frontKnown = true;
        return true;
    }

    // Out of the menu, kept for a later fill to take.
    void Unplace(QAction *item)
    {
        a.PopupMenu->removeAction(item);
        item->setProperty("dvSpareItem", true);
    }

    const TActivityColumns &Columns(const TClientDataSet *table)
    {
        if (columns.Table != table)
            columns.Find(table);
        return columns;
    }

    // An item an earlier fill took out of the menu, or a new one.
    QAction *SpareItem(QMenu *menu, bool line)
    {
        if (menu == a.PopupMenu && !spareItemsGathered) {
            spareItemsGathered = true;
            for (QAction *item : menu->findChildren<QAction *>(Qt::FindDirectChildrenOnly))
                if (item->property("dvSpareItem").toBool())
                    (item->isSeparator() ? spareLines : spareItems).append(item);
        }
        QList<QAction *> &spares = line ? spareLines : spareItems;
        if (menu != a.PopupMenu || spares.isEmpty()) {
            auto *item = new QAction(menu);
            item->setSeparator(line);
            return item;
        }
        QAction *item = spares.takeFirst();
        item->setProperty("dvSpareItem", QVariant());
        return item;
    }

    QIcon Glyph() const { return image >= 0 && image < dm.Images.size() ? QIcon(dm.Images.at(image)) : QIcon(); }

    template <class TButton> void Click(TButton *b) { SetClick(b, &TButton::clicked, a.OnClick); }

    void PlaceFieldButton(const QString &key, int id, const QString &caption, const QString &hint,
                          const QString &shortCut, bool enabled)
    {
        usedKeys.insert(key);
        QPushButton *b = nullptr;
        for (const auto &[k, button] : std::as_const(*a.NextToButtons))
            if (k == key && button)
                b = button;
        if (!b) {
            b = new QPushButton(a.NextToButtonsOwner ? a.NextToButtonsOwner : qobject_cast<QWidget *>(a.Sender));
            b->setFocusPolicy(Qt::NoFocus);
            a.NextToButtons->append({key, QPointer<QPushButton>(b)});
        }
        Click(b);
        AttachObjectActivityPopupMenu(b);
        b->setObjectName(QStringLiteral("ObjectActivityField%1").arg(id));
        b->setText(caption);
        b->setToolTip(hint);
        b->setIcon(Glyph());
        b->setProperty("Tag", id);
        b->setEnabled(enabled);
        b->resize(CaptionWidth(b->font(), caption) + b->height(), b->height());
        b->show();
        if (enabled && !shortCut.isEmpty() && a.ShortCutList)
            a.ShortCutList->Add(shortCut, QString::number(id));
    }

    bool ForObjects(int objectId) const { return objectId != -1 && a.ObjectIds.contains(objectId); }

    void Offer(int available, TClientDataSet *links, const char *keyField, int key, bool screenView)
    {
        if (available == 0)
            return;
        TClientDataSet *act = dm.ksObjectActivityCDS.get();
        bool anyLink = false;
        if ((available == 2 || available == 3) && links->Active()) {
            bool more = kLocate(links, QString::fromLatin1(keyField), {Variant(key)});
            for (; more && !links->Eof() && MetaNumber(links, keyField, -1) == key; links->Next()) {
                anyLink = true;
                const int id = MetaNumber(links, "ksObjectActivityId", -1);
                const QByteArray here = links->GetBookmark();
                const bool exists = kLocate(act, QStringLiteral("ksObjectActivityId"), {Variant(id)});
                const bool fits = exists && ForObjects(MetaNumber(Columns(act).ObjectId, -1));
                const int own = MetaNumber(Columns(act).ShowOnView, 0);
                int code = own;
                if (screenView && dm.ScreenViewObjAct_ShowOnViewJe) {
                    const int linked = MetaNumber(links, "ShowOnView", 5);
                    code = linked == 5 ? own : linked;
                }
                if (fits)
                    Add({id, code, act->GetBookmark()});
                BackTo(links, here);
            }
        }
        if (available == 1 || !anyLink)
            OfferAll();
    }

    void OfferAll()
    {
        TClientDataSet *act = dm.ksObjectActivityCDS.get();
        const TActivityColumns &c = Columns(act);
        for (int objectId : std::as_const(a.ObjectIds)) {
            if (objectId == -1)
                continue;
            bool more = kLocate(act, QStringLiteral("ksObjectId"), {Variant(objectId)});
            for (; more && !act->Eof() && MetaNumber(c.ObjectId, -1) == objectId; act->Next()) {
                // Added where the walk stands; the fill puts the cursor back on the row.
                const QByteArray row = act->GetBookmark();
                // An edit form's fill takes its code from a column of its own: the view's is not read.
                Add({MetaNumber(c.Id, -1), a.Place == 1 || a.Place == 2 ? 0 : MetaNumber(c.ShowOnView, 0), row});
                BackTo(act, row);
            }
        }
    }

    void PlaceButton(int id, const QString &caption, const QString &hint, const QString &shortCut, bool enabled)
    {
        // The panel's hidden buttons, gathered once a fill, are taken in order before new ones are made.
        if (!sparesGathered) {
            sparesGathered = true;
            for (QToolButton *candidate : a.ButtonPanel->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
                if (candidate->isHidden())
                    spares.append(candidate);
        }
        QToolButton *b = spares.isEmpty() ? nullptr : spares.takeFirst();
        if (!b) {
            b = new QToolButton(a.ButtonPanel);
            b->setAutoRaise(true);
        }
        Click(b);
        // A button an earlier fill placed (it carries its name) has its menu already.
        if (!b->objectName().startsWith(QLatin1String("ObjectActivity")))
            AttachObjectActivityPopupMenu(b);
        // Halves round to even.
        if (buttonHeight == 0)
            buttonHeight = int(std::nearbyint(QFontMetrics(b->font()).height() * 1.5));
        b->setIcon(Glyph());
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        const int width = CaptionWidth(b->font(), caption) + buttonHeight;
        // The name and the tag go together: a button taken again for the same activity keeps both.
        if (!NamedFor(b, QLatin1String("ObjectActivity"), id)) {
            b->setObjectName(QLatin1String("ObjectActivity") + QString::number(id));
            b->setProperty("Tag", id);
        }
        b->setText(caption);
        if (b->toolTip() != hint)
            b->setToolTip(hint);
        b->setEnabled(enabled);
        b->setShortcut(shortCut.isEmpty() ? QKeySequence() : QKeySequence(shortCut));
        if (a.ButtonPanel->contentsRect().width() < left + width && left > 0) {
            left = 0;
            ++rows;
        }
        b->setGeometry(left, buttonHeight * (rows - 1), width, buttonHeight);
        left += width;
        b->show();
        ++a.PanelButtonCount;
        if (enabled && !shortCut.isEmpty() && a.ShortCutList)
            a.ShortCutList->Add(shortCut, QString::number(id));
    }

    void PlaceItem(QMenu *menu, int id, const QString &caption, const QString &hint, const QString &shortCut,
                   bool enabled, bool inFront)
    {
        // Items go before the menu's own ones: the place is found once, then it is the separator's.
        QAction *before = nullptr;
        if (inFront) {
            if (!frontKnown) {
                const QList<QAction *> items = menu->actions();
                front = a.MenuItemCount < items.size() ? items.at(a.MenuItemCount) : nullptr;
                frontKnown = true;
            }
            before = front;
        }
        QAction *item = nullptr;
        const bool kept = menu == a.PopupMenu && inFront && nextKept < keptItems.size();
        if (kept) {
            item = keptItems.at(nextKept++);
        } else {
            item = SpareItem(menu, false);
        }
        item->setText(caption);
        if (const QIcon glyph = Glyph(); !glyph.isNull() || !item->icon().isNull())
            item->setIcon(glyph);
        if (!NamedFor(item, QLatin1String("ObjectActivityItem"), id)) {
            item->setObjectName(QLatin1String("ObjectActivityItem") + QString::number(id));
            item->setProperty("Tag", id);
        }
        item->setToolTip(hint);
        item->setEnabled(enabled);
        if (!shortCut.isEmpty() || !item->shortcut().isEmpty())
            item->setShortcut(shortCut.isEmpty() ? QKeySequence() : QKeySequence(shortCut));
        SetClick(item, &QAction::triggered, a.OnClick);
        if (!kept)
            menu->insertAction(before, item);
        if (a.MenuItemCount == 0 && keptLine && menu == a.PopupMenu) {
            // The earlier fill's line stays where it stands.
        } else if (a.MenuItemCount == 0) {
            // The activities stand first; a line parts them from the menu's own items.
            QAction *line = SpareItem(menu, true);
            menu->insertAction(before, line);
            line->setProperty("dvActivitySeparator", true);
            if (inFront)
                front = line;
        }
        ++a.MenuItemCount;
    }
};

} // namespace

void TksDM::AddActivities(TAddActivities &Args)
{
    TAddActivitiesEx all;
    static_cast<TAddActivities &>(all) = Args;
    AddActivitiesEx(*this, all);
    Args = all;
}

void AddActivitiesNew(TksDM &dm, TAddActivitiesEx &Args)
{
    TActivityFill fill(dm, Args);
    if (Args.DoClear)
        fill.Clear();
    if (!Args.ClearOnly && Args.DataSet && Args.DataSet->Active() && !Args.ObjectIds.isEmpty() &&
        Args.ObjectIds.first() != -1) {
        const QByteArray back = Args.DataSet->GetBookmark();
        fill.AddEvaluated(Args.DataSet);
        fill.FinishPanel();
        if (!back.isEmpty() && Args.DataSet->BookmarkValid(back))
            Args.DataSet->GotoBookmark(back);
    }
    fill.Finish();
}

void AddActivitiesEx(TksDM &dm, TAddActivitiesEx &Args)
{
    TActivityFill fill(dm, Args);
    if (Args.DoClear)
        fill.Clear();
    if (Args.ClearOnly || Args.ObjectIds.isEmpty() || Args.ObjectIds.first() == -1) {
        fill.Finish();
        return;
    }
    TClientDataSet *activities = dm.ksObjectActivityCDS.get();
    const QByteArray back = activities->Active() ? activities->GetBookmark() : QByteArray();
    fill.Collect();
    fill.FinishPanel();
    if (!back.isEmpty() && activities->BookmarkValid(back))
        activities->GotoBookmark(back);
    fill.Finish();
}
