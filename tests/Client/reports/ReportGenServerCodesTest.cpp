// QR codes and barcodes of report markers drawn by the newer server through the managed library: the
// picture comes back as the hexadecimal text rvxml keeps pictures in.
#include "Client/reports/kReportGen.h"
#include "Client/session/TksDM.h"
#include "Client/session/kNetClientCalls.h"
#include "Client/transport/TNetClient.h"
#include "StandIn/NewerServer/NewerServerFront.h"
#include "tests/support/StandInSession.h"

#include <QImage>

namespace {

class ReportGenServerCodes : public StandInSessionTest
{
protected:
    void SetUp() override
    {
        StartServer();
        front = std::make_unique<TNewerServerFront>(*server);
        // Port 0 lets the system choose a free port; the number returned goes into the server URL
        // below.
        const int frontPort = front->Listen(QStringLiteral("127.0.0.1"), 0);
        ASSERT_GT(frontPort, 0);
        front->Start();
        TksDM &m = NewDataModule();
        m.CallNewSrv = m.CallNewSrvReq = true;
        m.ServerURL = QStringLiteral("http://127.0.0.1:%1/dvnet").arg(frontPort);
        m.SQLDatabaseName.clear();
        m.NetClient = std::make_unique<TNetClient>(nullptr, QStringLiteral(QUELLITH_DIR));
        if (m.ConnectNetClientEvents)
            m.ConnectNetClientEvents(*m.NetClient);
        // This factory is set outside the fixture and would outlast the test, so TearDown clears
        // it.
        SetShortLivedNetClientFactory([] { return std::make_unique<TNetClient>(nullptr, QStringLiteral(QUELLITH_DIR)); });
    }
    void TearDown() override
    {
        SetShortLivedNetClientFactory({});
        // The data module, which owns its network client, goes before the front it talks to is
        // stopped.
        dm.reset();
        front->Stop();
    }
    // Gives a null image when the bytes are not a readable PNG, which is what the tests check for.
    static QImage Picture(const QString &hex)
    {
        QImage image;
        image.loadFromData(QByteArray::fromHex(hex.toLatin1()), "PNG");
        return image;
    }
    std::unique_ptr<TNewerServerFront> front;
};

TEST_F(ReportGenServerCodes, QrCodeAndBarcodeMarkersAsHexOfTheServersPictures)
{
    const TLoginResult result = LogIn();
    ASSERT_TRUE(result.Ok) << result.ErrorText.toStdString();
    TkReportGenerator gen;
    // The value goes in as the text to encode and comes back, in the same variable, as the
    // picture.
    QString value = QStringLiteral("SI56 0201 0001 2345 678");
    gen.GetMarkerValue(nullptr, QStringLiteral("QRCode"), QStringLiteral("200;200;PNG"), value);
    // 89 50 4E 47 are the first four bytes of every PNG file.
    ASSERT_TRUE(value.startsWith(QStringLiteral("89504E47"))) << value.left(16).toStdString();
    EXPECT_EQ(value, value.toUpper());
    EXPECT_FALSE(Picture(value).isNull());
    bool asked = false;
    // Requests made before the marker, such as the log-in, may be in the record too, so the whole
    // list is searched. The barcode part clears the record first and can then look at request 0.
    for (const QString &r : front->Record().Requests)
        asked = asked || (r.contains(QStringLiteral("GetQrCodeBase64")) && r.contains(QStringLiteral("width=200")));
    EXPECT_TRUE(asked);

    // A barcode's type before the first ":"; options short of three parts take the defaults.
    front->ClearRecord();
    value = QStringLiteral("128B:ABC-123");
    // "128B:ABC-123" splits into codeType=128B and value=ABC-123. The options give only the width
    // of 300; the height of 300 and the PNG format in the request are the defaults.
    gen.GetMarkerValue(nullptr, QStringLiteral("barcode"), QStringLiteral("300"), value);
    EXPECT_FALSE(Picture(value).isNull());
    ASSERT_FALSE(front->Record().Requests.isEmpty());
    EXPECT_TRUE(front->Record().Requests.value(0).contains(QStringLiteral("codeType=128B&value=ABC-123&width=300&height=300&format=PNG")))
            << front->Record().Requests.value(0).toStdString();
}

} // namespace
