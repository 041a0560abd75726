#include "StandIn/NewerServer/NewerServer.h"

#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLTree.h"
#include "StandIn/AppServer/Statement.h"

#include <QSet>
#include <QStringList>

namespace {

QString Escaped(const QString &Text) { return Text.toHtmlEscaped(); }

QString ErrorAnswer(const QString &Text) { return QStringLiteral("<Error>") + Escaped(Text) + QStringLiteral("</Error>"); }

// The field names of the context's filters, lower-cased; an unreadable context names none.
QSet<QString> ContextFields(const QString &Context)
{
    QSet<QString> fields;
    if (Context.trimmed().isEmpty())
        return fields;
    TXMLTree tree;
    try {
        tree.LoadFromString(Context);
    } catch (const Exception &) {
        // A broken stored context offers every filter of the view; the client's context is its own.
        return fields;
    }
    const TXMLTag *root = tree.DocumentElement();
    for (int i = 0; root && i < root->Count(); ++i) {
        const TXMLParams &params = root->Items(i)->Params();
        for (int k = 0; k < params.Count(); ++k)
            if (params.Name(k).compare(QLatin1String("FieldName"), Qt::CaseInsensitive) == 0)
                fields.insert(params.Value(k).toLower());
    }
    return fields;
}

} // namespace

TNewerServer::TNewerServer(sqlite3 *db) : db(db) {}

int TNewerServer::Handle(const QString &Action, const QString &Data, QString &Answer)
{
    Q_UNUSED(Data);
    actions.append(Action);
    Answer.clear();
    if (!failure.isEmpty()) {
        Answer = ErrorAnswer(failure);
        return 200;
    }
    static const QString addFilters = QStringLiteral("addFilters?id=");
    try {
        if (Action.startsWith(addFilters))
            return AddFilters(Action.mid(addFilters.size()), Answer);
    } catch (const Exception &e) {
        Answer = ErrorAnswer(e.Message());
        return 500;
    }
    Answer = ErrorAnswer(QStringLiteral("Unknown action"));
    return 400;
}

int TNewerServer::AddFilters(const QString &GridId, QString &Answer)
{
    TStatement grid(db, "SELECT ksViewId, Context, Failure FROM ns_grid WHERE GridId = ?");
    grid.Bind(1, GridId);
    if (!grid.Step()) {
        Answer = ErrorAnswer(QStringLiteral("Mreža ne obstaja"));
        return 200;
    }
    if (!grid.Text(2).isEmpty()) {
        Answer = ErrorAnswer(grid.Text(2));
        return 200;
    }
    const qint64 viewId = grid.Int(0);
    const QSet<QString> present = ContextFields(grid.Text(1));
    TStatement specs(db, "SELECT FieldName, COALESCE(NULLIF(Caption, ''), DisplayLabel, FieldName) FROM ksViewSpec "
                         "WHERE ksViewId = ? AND IsFilter = '1' ORDER BY FOrder, ksViewSpecId");
    specs.Bind(1, viewId);
    QString fields;
    while (specs.Step()) {
        const QString name = specs.Text(0);
        if (present.contains(name.toLower()))
            continue;
        fields += QStringLiteral("<Field FieldName=\"") + Escaped(name) + QStringLiteral("\" Label=\"") +
                  Escaped(specs.Text(1)) + QStringLiteral("\"/>");
    }
    Answer = QStringLiteral("<Filters><Fields>") + fields + QStringLiteral("</Fields></Filters>");
    return 200;
}
