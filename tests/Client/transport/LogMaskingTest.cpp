#include "Client/transport/kLogMasking.h"

#include <gtest/gtest.h>

TEST(LogMasking, SecretElementsLoseTheirText)
{
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {
            {"no element here", "no element here"},
            {"<Body><LoginPassword>s3cr3t</LoginPassword></Body>", "<Body><LoginPassword>***</LoginPassword></Body>"},
            {"<LoginPassword xml:space=\"preserve\">s3cr3t</LoginPassword >",
             "<LoginPassword xml:space=\"preserve\">***</LoginPassword>"},
            {"<Certificate>MIIB\r\nAAA</Certificate><Other>keep</Other>", "<Certificate>***</Certificate><Other>keep</Other>"},
            {"<Proxy_Password>p</Proxy_Password><Proxy_Username>u</Proxy_Username>",
             "<Proxy_Password>***</Proxy_Password><Proxy_Username>***</Proxy_Username>"},
            {"<LoginPassword/><LoginUsername>ana</LoginUsername>", "<LoginPassword/><LoginUsername>ana</LoginUsername>"},
            {"<CertificateFingerPrint>AB</CertificateFingerPrint>", "<CertificateFingerPrint>AB</CertificateFingerPrint>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MaskSecretElements(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}
