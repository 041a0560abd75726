#include "StandIn/AppServer/LayoutHandlers.h"

#include "Platform/rtl/Exception.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/FilterValues.h"
#include "StandIn/AppServer/SessionServiceHandlers.h"
#include "StandIn/AppServer/Statement.h"

#include <QStringList>

#include <libxml/tree.h>

#include <utility>
#include <vector>

namespace {

struct TLayoutRow
{
    qint64 Id = -1, ViewId = -1, UserId = -1;
    bool System = false;
    QString Caption;
};

bool FindLayout(sqlite3 *db, qint64 id, TLayoutRow &row)
{
    TStatement st(db, "SELECT ksLayoutId, ksViewId, COALESCE(kusUserId, -1), COALESCE(IsSystem, '0'), "
                      "COALESCE(Caption, '') FROM ksLayout WHERE ksLayoutId = ?1");
    st.Bind(1, id);
    if (!st.Step())
        return false;
    row = {st.Int(0), st.Int(1), st.Int(2), st.Text(3) == QLatin1String("1"), st.Text(4)};
    return true;
}

// A whole number of the body, -1 when it is empty or none.
qint64 BodyNumber(TRequestContext &ctx, const char *name)
{
    bool ok = false;
    const qint64 n = ctx.BodyValue(name).trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

// The user may change the layout: his own, a shared one when it is no system layout, any as administrator.
void CheckMayChange(sqlite3 *db, const TLayoutRow &layout, qint64 userId, const char *what)
{
    const bool admin = UserIsAdmin(db, userId);
    if (layout.UserId != -1 && layout.UserId != userId && !admin)
        throw Exception(QStringLiteral("Pogled \"%1\" je pogled drugega uporabnika in ga ne morete %2.")
                                .arg(layout.Caption, QLatin1String(what)));
    if (layout.System && !admin)
        throw Exception(QStringLiteral("Sistemski pogled \"%1\" lahko %2 le administrator.")
                                .arg(layout.Caption, QLatin1String(what)));
}

// The level of a save by its request type.
QByteArray SaveLevel(int requestType)
{
    switch (requestType) {
    case 123: case 124: return "Master";
    case 135: case 136: return "SubDetail";
    default: return "Detail";
    }
}

// A caption for a new layout that no layout of the view has yet: "Caption (2)", "Caption (3)", ...
QString NewCaption(sqlite3 *db, qint64 viewId, const QString &base)
{
    for (int n = 2;; ++n) {
        const QString caption = QStringLiteral("%1 (%2)").arg(base).arg(n);
        TStatement st(db, "SELECT 1 FROM ksLayout WHERE ksViewId = ?1 AND Caption = ?2");
        st.Bind(1, viewId);
        st.Bind(2, caption);
        if (!st.Step())
            return caption;
    }
}

// The filter values of the request as the layout keeps them: "FieldName=Value" lines. A user who is no
// administrator saves values: SQL text other than the view's own filter is refused.
QString FilterValueLines(TRequestContext &ctx, qint64 viewId, bool admin)
{
    QStringList lines;
    for (xmlNode *item : XmlChildren(ctx.BodyNode(), "FilterValues")) {
        const QString name = XmlElementText(XmlChild(item, "FieldName")).trimmed();
        if (name.isEmpty() || XmlElementText(XmlChild(item, "FilterType")).trimmed() == QLatin1String("5"))
            continue; // the single-row refresh's key is no setting
        const QString value = XmlElementText(XmlChild(item, "Value"));
        if (!admin && HoldsSelect(value) && !IsMetadataSelect(ctx.Db(), viewId, name, value))
            throw Exception(QStringLiteral("Filter polja \"%1\" vsebuje SQL; pogled lahko shrani le vrednosti.").arg(name));
        lines << name + QLatin1Char('=') + value;
    }
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

void SaveLayoutFromRequest(TRequestContext &ctx, const QString &switchKind)
{
    sqlite3 *db = ctx.Db();
    const qint64 userId = ctx.SessionUser();
    const int requestType = ctx.RequestType();
    if (switchKind == QLatin1String("refused"))
        throw Exception(QStringLiteral("Strežnik pogleda ni shranil."));
    const QByteArray level = SaveLevel(requestType);
    const qint64 viewId = BodyNumber(ctx, (level + "_ksViewId").constData());
    if (viewId < 0)
        throw Exception(QStringLiteral("The layout save names no view in %1_ksViewId.").arg(QLatin1String(level)));
    qint64 layoutId = BodyNumber(ctx, (level + "_ksLayoutId").constData());
    const bool saveAs = requestType == 124 || requestType == 126 || requestType == 135 || layoutId < 0;

    // Checked before anything is written: a refused save leaves no layout behind.
    const QString filterValues = FilterValueLines(ctx, viewId, UserIsAdmin(db, userId));
    TLayoutRow layout;
    if (!saveAs) {
        if (!FindLayout(db, layoutId, layout) || layout.ViewId != viewId)
            throw Exception(QStringLiteral("Pogleda %1 ni.").arg(layoutId));
        CheckMayChange(db, layout, userId, "shraniti");
    } else {
        QString base;
        if (layoutId >= 0 && FindLayout(db, layoutId, layout)) {
            base = layout.Caption;
        } else {
            TStatement view(db, "SELECT COALESCE(Caption, '') FROM ksView WHERE ksViewId = ?1");
            view.Bind(1, viewId);
            if (!view.Step())
                throw Exception(QStringLiteral("Pogleda %1 ni.").arg(viewId));
            base = view.Text(0);
        }
        TStatement add(db, "INSERT INTO ksLayout (ksViewId, Code, Caption, IsDefault, IsSystem, kusUserId) "
                           "VALUES (?1, ?2, ?3, '0', '0', ?4)");
        add.Bind(1, viewId);
        const QString caption = NewCaption(db, viewId, base);
        add.Bind(2, QStringLiteral("USER_%1").arg(userId));
        add.Bind(3, caption);
        add.Bind(4, userId);
        add.Step();
        layoutId = sqlite3_last_insert_rowid(db);
    }

    // The lists, options and filter settings the request carries, each into its column.
    const std::vector<std::pair<const char *, QString>> columns = {
        {"Diff_DisplayLabel", ctx.BodyValue((level + "_VisibleFields").constData())},
        {"Diff_AgregateFunction", ctx.BodyValue((level + "_AgregateFunctionFields").constData())},
        {"Diff_RequiredFields", ctx.BodyValue((level + "_RequiredFields").constData())},
        {"Diff_FSum", ctx.BodyValue((level + "_FSum").constData())},
        {"Diff_DisplayWidth", ctx.BodyValue((level + "_DisplayWidths").constData())},
        {"DisplayType", ctx.BodyValue((level + "_DisplayType").constData())},
        {"Diff_Caption", ctx.BodyValue("Diff_FilterCaption")},
        {"ApplyFilterValues", ctx.BodyValue("ApplyFilterValues")},
        {"Print_Landscape", ctx.BodyValue("Print_Landscape")},
        {"Diff_FilterValue", filterValues},
    };
    for (const auto &[column, value] : columns) {
        TStatement set(db, QByteArray("UPDATE ksLayout SET ") + SqlQuotedName(QString::fromLatin1(column)) +
                                   " = ?1 WHERE ksLayoutId = ?2");
        if (value.isEmpty())
            set.BindNull(1);
        else
            set.Bind(1, value);
        set.Bind(2, layoutId);
        set.Step();
    }
    ctx.SetBodyValue((level + "_ksLayoutId").constData(), QString::number(layoutId));
}

namespace {

void LayoutWork(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    sqlite3 *db = ctx.Db();
    const qint64 userId = ctx.SessionUser();
    const int requestType = ctx.RequestType();
    const qint64 layoutId = BodyNumber(ctx, "MasterViewPosition");
    TLayoutRow layout;
    if (!FindLayout(db, layoutId, layout) || layout.ViewId != BodyNumber(ctx, "Master_ksViewId"))
        throw Exception(QStringLiteral("Pogleda %1 ni.").arg(layoutId));

    if (requestType == 148) {
        CheckMayChange(db, layout, userId, "brisati");
        // Tabs that start with the layout start with the base layout now.
        for (const char *column : {"ksLayoutId", "Detail_ksLayoutId"}) {
            TStatement clear(db, QByteArray("UPDATE ksScreenView SET ") + column + " = NULL WHERE " + column + " = ?1");
            clear.Bind(1, layoutId);
            clear.Step();
            // A user whose own start layout it was starts with the base layout, not with the shared one.
            TStatement own(db, QByteArray("UPDATE dv_user_start_layout SET ") + column + " = -1 WHERE " + column + " = ?1");
            own.Bind(1, layoutId);
            own.Step();
        }
        TStatement tabs(db, "DELETE FROM ksScreenViewLayout WHERE ksLayoutId = ?1");
        tabs.Bind(1, layoutId);
        tabs.Step();
        TStatement drop(db, "DELETE FROM ksLayout WHERE ksLayoutId = ?1");
        drop.Bind(1, layoutId);
        drop.Step();
    } else if (requestType == 149) {
        const QString name = ctx.BodyValue("ClientData").trimmed();
        if (name.isEmpty())
            throw Exception(QStringLiteral("Pogled potrebuje ime."));
        CheckMayChange(db, layout, userId, "preimenovati");
        TStatement rename(db, "UPDATE ksLayout SET Caption = ?1 WHERE ksLayoutId = ?2");
        rename.Bind(1, name);
        rename.Bind(2, layoutId);
        rename.Step();
        ctx.SetBodyValue("ClientData", QString());
    } else {
        const qint64 screenViewId = BodyNumber(ctx, "Master_ksScreenViewId");
        TStatement tab(db, "SELECT COALESCE(Master_ksScreenViewId, '') FROM ksScreenView WHERE ksScreenViewId = ?1");
        tab.Bind(1, screenViewId);
        if (!tab.Step())
            throw Exception(QStringLiteral("Zavihka %1 ni.").arg(screenViewId));
        // A detail tab keeps its start layout apart from the master's; each user keeps his own, which his
        // metadata shows in place of the tab's shared one.
        const QByteArray column = tab.Text(0).trimmed().isEmpty() ? "ksLayoutId" : "Detail_ksLayoutId";
        TStatement start(db, "INSERT INTO dv_user_start_layout (kusUserId, ksScreenViewId, " + column +
                                     ") VALUES (?1, ?2, ?3) ON CONFLICT (kusUserId, ksScreenViewId) DO UPDATE SET " +
                                     column + " = excluded." + column);
        start.Bind(1, userId);
        start.Bind(2, screenViewId);
        start.Bind(3, layoutId);
        start.Step();
    }
}

} // namespace

void RegisterLayoutHandlers(THandlerRegistry &registry)
{
    for (int type : {148, 149, 150})
        registry.Register(type, LayoutWork);
}
