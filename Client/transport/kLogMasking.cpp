#include "Client/transport/kLogMasking.h"

#include <QRegularExpression>

QString MaskSecretElements(const QString &text)
{
    // Cheap test first: most log lines hold no element at all.
    if (!text.contains(QLatin1Char('<')))
        return text;
    static const QRegularExpression secret(
            QStringLiteral("<((?:Login)?Password|Certificate|SignCertificate|ApplicationCertificate|Proxy_Password|"
                           "Proxy_Username|ProxyPassword)(\\s[^>]*)?>(.*?)</\\1\\s*>"),
            QRegularExpression::DotMatchesEverythingOption);
    QString out = text;
    out.replace(secret, QStringLiteral("<\\1\\2>***</\\1>"));
    return out;
}
