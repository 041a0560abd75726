#include "tools/dv_helpers_check/Commands.h"

#include "Platform/os/CodeSignature.h"
#include "Platform/rtl/Exception.h"

#include <QFile>

#include <cstdio>

// verify SIGNED OUT CERT.pem: checks a file signed by hand (openssl cms -sign -binary -nodetach) against
// the publisher certificate, and writes the signed content to OUT only when it is good.
int RunVerify(const QStringList &args)
{
    if (args.size() != 3)
        throw Exception(QStringLiteral("give SIGNED OUT CERT.pem."));
    QFile cert(args[2]);
    if (!cert.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("cannot read \"%1\": %2").arg(args[2], cert.errorString()));
    const TCodeSignatureResult r = VerifySignedFile(args[0], args[1], {cert.readAll()});
    std::printf("good: %s, %lld bytes, signed by %s\n", qPrintable(args[1]), qint64(r.Content.size()),
                qPrintable(r.SignerName));
    return 0;
}
