/*
 * Builds the script calls handed to an embedded page and decides which address it may load. Free
 * text reaches a script as a JSON string, and the form id as a parsed integer. An address counts
 * as web or as local file; a local one is resolved to its real path before it is compared with the
 * roots.
 */
#include "Client/helpers/kPageAddress.h"

#include "Platform/rtl/Exception.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A one-element array gives the JSON string without hand-made escapes.
QString ScriptJsonString(const QString &text)
{
    QByteArray quoted = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Cuts the array's brackets: ["abc"] becomes "abc", quotes kept.
    return QString::fromUtf8(quoted.mid(1, quoted.size() - 2));
}

} // namespace

QString FormLoadingScript(const QString &formId, const QString &text)
{
    bool ok = false;
    const qlonglong id = formId.trimmed().toLongLong(&ok);
    if (!ok)
        throw Exception(QStringLiteral("The form id \"%1\" is not a number.").arg(formId));
    // The text is filled in last, so a "%1" inside it is not taken for a placeholder.
    return QStringLiteral("loadForm(%1,%2)").arg(id).arg(ScriptJsonString(text));
}

QString FormRefreshScript(const QString &text)
{
    return QStringLiteral("refreshData(%1)").arg(ScriptJsonString(text));
}

QUrl LoadablePageAddress(const QString &address, const QStringList &roots)
{
    const QString trimmed = address.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && url.isValid() && !url.host().isEmpty())
        return url;
    QString path;
    if (scheme == QLatin1String("file"))
        path = url.toLocalFile();
    else if (QDir::isAbsolutePath(trimmed))
        path = trimmed;
    if (path.isEmpty())
        return QUrl();
    // The real path, links resolved, so that ".." or a link cannot lead out of a root.
    const QString real = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist.
    if (real.isEmpty())
        return QUrl();
    for (const QString &root : roots) {
        const QString base = QFileInfo(root).canonicalFilePath();
        // The added slash keeps root /data/pages from matching /data/pages2/a.htm.
        if (!base.isEmpty() && real.startsWith(base + QLatin1Char('/')))
            return QUrl::fromLocalFile(real);
    }
    return QUrl();
}
