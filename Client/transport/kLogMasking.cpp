#include "Client/transport/kLogMasking.h"

#include <QRegularExpression>

namespace {

// The opening tag of a secret element, its name captured first and its attributes second.
const QString &SecretOpeningTag()
{
    static const QString tag = QStringLiteral(
            "<((?:Login)?Password|Certificate|SignCertificate|ApplicationCertificate|Proxy_Password|Proxy_Username|"
            "ProxyPassword)(\\s[^>]*)?>");
    return tag;
}

} // namespace

QString MaskSecretElements(const QString &text)
{
    // Cheap test first: most log lines hold no element at all.
    if (!text.contains(QLatin1Char('<')))
        return text;
    static const QRegularExpression secret(SecretOpeningTag() + QStringLiteral("(.*?)</\\1\\s*>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    QString out = text;
    out.replace(secret, QStringLiteral("<\\1\\2>***</\\1>"));
    return out;
}

QString ReplyExcerpt(const QString &text)
{
    QString head = MaskSecretElements(text.left(kReplyExcerptChars));
    // A secret element that the excerpt's end cuts has no closing tag to be masked by: it is left out, from
    // its opening tag on.
    static const QRegularExpression opening(SecretOpeningTag());
    for (auto it = opening.globalMatch(head); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString masked = QStringLiteral("***</") + m.captured(1) + QLatin1Char('>');
        if (!QStringView(head).sliced(m.capturedEnd()).startsWith(masked)) {
            head.truncate(m.capturedStart());
            break;
        }
    }
    if (text.size() > kReplyExcerptChars)
        head += QStringLiteral(" ... (%1 characters in all)").arg(text.size());
    return head;
}

QString ReplyExcerptUtf8(const QByteArray &utf8)
{
    // A character takes at most four bytes; one more character tells that the text goes on.
    constexpr qsizetype headBytes = 4 * (kReplyExcerptChars + 1);
    if (utf8.size() <= headBytes)
        return ReplyExcerpt(QString::fromUtf8(utf8));
    QString head = ReplyExcerpt(QString::fromUtf8(QByteArrayView(utf8).first(headBytes)).left(kReplyExcerptChars));
    // The length in characters as the text counts them: every byte that starts a sequence, twice for those
    // beyond the basic plane.
    qsizetype units = 0;
    for (const char c : utf8) {
        const auto b = quint8(c);
        units += (b & 0xC0) != 0x80;
        units += b >= 0xF0;
    }
    return head + QStringLiteral(" ... (%1 characters in all)").arg(units);
}
