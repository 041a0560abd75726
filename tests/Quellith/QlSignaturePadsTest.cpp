// Signature pads on the simulated pad: the models and their screens, the capture from the first button
// to the returned picture, and the StepOver driver's calls.

#include "Quellith/QlCom.h"
#include "Quellith/QlNetClient.h"
#include "Quellith/QlSignaturePads.h"
#include "QlTestCalls.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Two pages, as far as the pad's document loading looks.
const QByteArray kTwoPagePdf = "%PDF-1.4\n1 0 obj << /Type /Pages /Kids [2 0 R 3 0 R] >> endobj\n"
                               "2 0 obj << /Type /Page >> endobj\n3 0 obj << /Type /Page >> endobj\n%%EOF\n";

// Button ids count on over a pad's life: the calls read the same without them.
QStringList WithoutButtonIds(QStringList calls)
{
    // The pattern is tied to the start of the line, so "Button 12 at 0,760,1280,40" loses its 12
    // while the coordinates, and calls such as RemoveButtons, stay as they are.
    calls.replaceInStrings(QRegularExpression(QStringLiteral("^Button \\d+ ")), QStringLiteral("Button "));
    return calls;
}

// Takes the place of the page that a manager reports to and keeps its calls as text. The function
// from Sink points back to this object, so declare the page before the manager, as the tests do:
// it is then destroyed after it.
struct TPadPage
{
    QStringList Calls;
    TQlPageCall Sink()
    {
        return [this](const QString &f, const QVariantList &a) {
            QStringList parts;
            // Arguments of more than 20 characters are replaced by their length. A picture in
            // Base64 thus shows as "<n chars>", and an empty signature as nothing: "onSigned(0,)".
            for (const QVariant &v : a)
                parts << (v.toString().size() > 20 ? QStringLiteral("<%1 chars>").arg(v.toString().size()) : v.toString());
            Calls << f + QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
        };
    }
};

TEST(QlPadModels, PadTypesNameTheirModelAndConnection)
{
    struct TCase
    {
        int Type;
        TQlPadModel Model;
        const char *Name;
    };
    // The type number settles both the model and the way it is connected: 1 and 2 are the same
    // model over USB and serial.
    for (const TCase &c : {TCase{1, TQlPadModel::Sigma, "Sigma USB"}, TCase{2, TQlPadModel::Sigma, "Sigma Serial"},
                           TCase{6, TQlPadModel::Zeta, "Zeta Serial"}, TCase{11, TQlPadModel::Omega, "Omega USB"},
                           TCase{16, TQlPadModel::Gamma, "Gamma Serial"}, TCase{21, TQlPadModel::Delta, "Delta USB"},
                           TCase{23, TQlPadModel::Delta, "Delta IP"}, TCase{33, TQlPadModel::Alpha, "Alpha IP"}}) {
        EXPECT_EQ(QlPadModel(c.Type), c.Model) << c.Type;
        EXPECT_EQ(QlPadName(c.Type), QString::fromLatin1(c.Name)) << c.Type;
    }
    // For an unknown type the name is still a text that can be shown, while asking for the model
    // throws. Both texts are compared letter by letter, spelling included.
    EXPECT_EQ(QlPadName(7), QStringLiteral("Unkown pad type 7"));
    try {
        QlPadModel(7);
        ADD_FAILURE() << "type 7 taken";
    } catch (const EQlFailure &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("This pad type is not supported by this application!"));
    }
    TQlPadDevice d;
    const std::pair<int, const char *> connections[] = {{0, "HID"}, {1, "USB"}, {2, "COM4"}, {3, "10.0.0.9"}, {9, "Unkown connection type 9"}};
    // Port and address are filled in for each case, so the connection type alone decides which of
    // them appears: 2 gives COM4 and 3 gives the address.
    for (const auto &[type, name] : connections) {
        d.ConnectionType = type;
        d.ComPort = 4;
        d.IpAddress = QStringLiteral("10.0.0.9");
        EXPECT_EQ(QlPadConnectionName(d), QString::fromLatin1(name));
    }
}

// The mode stands for the number of points per second, and the time must be more than 0.2 seconds,
// not equal to it. At mode 2 the limit of 100 points means 500 per second: 100 points are exactly
// 0.2 and too short, 101 are 0.202 and count. Likewise 25 points at mode 0 mean 125 per second,
// and 50 at mode 1 mean 250.
TEST(QlPadModels, ASignatureCountsWhenItsWritingTimeExceedsAFifthOfASecond)
{
    struct TCase
    {
        int Points, Mode;
        bool Valid;
    };
    for (const TCase &c : {TCase{100, 2, false}, TCase{101, 2, true}, TCase{25, 0, false}, TCase{26, 0, true},
                           TCase{50, 1, false}, TCase{51, 1, true}, TCase{56, 3, false}, TCase{57, 3, true},
                           TCase{100, 9, false}, TCase{0, 2, false}})
        EXPECT_EQ(QlSignatureLongEnough(c.Points, c.Mode), c.Valid) << c.Points << " at mode " << c.Mode;
}

TEST(QlSignotecManager, EachModelPutsItsSigningAreaAndButtonsWhereTheTableSays)
{
    // The positions read left, top, width, height. For type 1 the buttons reach down to 9 + 33 =
    // 42, which keeps them above the signing area that begins at 50.
    struct TCase
    {
        int Type;
        const char *Area, *Cancel, *Retry, *Confirm;
    };
    for (const TCase &c : {TCase{1, "0,50,0,0", "12,9,85,33", "117,9,85,33", "222,9,85,33"},
                           TCase{5, "0,50,0,0", "12,9,85,33", "117,9,85,33", "222,9,85,33"},
                           TCase{11, "0,100,0,0", "24,18,170,66", "234,18,170,66", "444,18,170,66"},
                           TCase{15, "0,100,0,0", "24,18,170,66", "315,18,170,66", "605,18,170,66"},
                           TCase{21, "0,100,0,0", "150,18,170,66", "555,18,170,66", "960,18,170,66"},
                           TCase{31, "90,600,590,370", "30,30,80,80", "344,30,80,80", "658,30,80,80"}}) {
        auto pad = std::make_shared<TQlSimulatedPad>();
        pad->Type = c.Type;
        TPadPage page;
        TQlSignotecManager m(pad, page.Sink());
        m.OpenSignatureTab(QStringLiteral("onSigned"), QStringLiteral("onStart"));
        // Starts the capture directly, without a document or the start button, so the layout is
        // tested by itself.
        m.StartSignatureCapture();
        const QStringList calls = pad->Calls();
        EXPECT_TRUE(calls.contains(QStringLiteral("SigningArea ") + QLatin1String(c.Area))) << c.Type;
        // Button ids are given out while the pad runs, so the manager is asked for them; a fixed
        // number would tie the test to the order of creation.
        EXPECT_TRUE(calls.contains(QStringLiteral("Button %1 at ").arg(m.CancelButton()) + QLatin1String(c.Cancel))) << c.Type;
        EXPECT_TRUE(calls.contains(QStringLiteral("Button %1 at ").arg(m.RetryButton()) + QLatin1String(c.Retry))) << c.Type;
        EXPECT_TRUE(calls.contains(QStringLiteral("Button %1 at ").arg(m.ConfirmButton()) + QLatin1String(c.Confirm))) << c.Type;
        EXPECT_EQ(TQlSignotecManager::CaptureState(), TQlCaptureState::Capturing);
        // The capture state is static and so common to all managers. Closing has to bring it back
        // to Start, or the next case would begin in the state of this one.
        m.CloseSignatureTab();
        EXPECT_EQ(TQlSignotecManager::CaptureState(), TQlCaptureState::Start);
    }
}

TEST(QlSignotecManager, OpeningAPadThatIsStillHeldClosesAndReopensIt)
{
    auto pad = std::make_shared<TQlSimulatedPad>();
    // Makes the first attempt to open fail with -6. The manager must answer with a close and one
    // more attempt, in that order, and must not report the error.
    pad->OpenErrors = {-6};
    TPadPage page;
    TQlSignotecManager m(pad, page.Sink());
    EXPECT_EQ(m.OpenSignatureTab(QStringLiteral("onSigned"), QStringLiteral("onStart")), int(TQlPadModel::Delta));
    EXPECT_EQ(pad->Calls(), (QStringList{QStringLiteral("Open 0 -> -6"), QStringLiteral("Close 0"), QStringLiteral("Open 0 -> 0")}));
    pad->Devices = 0;
    try {
        m.OpenSignatureTab(QStringLiteral("onSigned"), QStringLiteral("onStart"));
        ADD_FAILURE() << "opened without a device";
    } catch (const EQlFailure &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No signature devices found."));
    }
    // The answer follows the number of devices at the moment of the call, so a pad that is plugged
    // in again is noticed without reopening.
    EXPECT_FALSE(m.CheckConnection());
    pad->Devices = 1;
    EXPECT_TRUE(m.CheckConnection());
    // An unsupported type is refused on opening, before there is a capture.
    pad->Type = 7;
    EXPECT_THROW(m.OpenSignatureTab(QString(), QString()), EQlFailure);
}

TEST(QlSignotecManager, FromTheStartButtonToTheSignatureAndBackToTheDocumentOnCancel)
{
    auto pad = std::make_shared<TQlSimulatedPad>();
    TPadPage page;
    TQlSignotecManager m(pad, page.Sink());
    m.OpenSignatureTab(QStringLiteral("onSigned"), QStringLiteral("onStart"));
    // Drops the calls made by opening, so the list below starts with the loading of the document.
    pad->ClearCalls();
    m.LoadPdf(QString::fromLatin1(kTwoPagePdf.toBase64()));
    // The second page begins at 1810, the height of one page on the pad, and scrolling covers 2 x
    // 1810 = 3620. The start button is a strip across the bottom, from 760 to 800, and its text is
    // placed on the same rectangle.
    const QStringList loaded = {QStringLiteral("RemoveButtons"), QStringLiteral("LoadPdf 2 pages"),
                                QStringLiteral("PlacePage 1 at 0 zoom 1.0"), QStringLiteral("PlacePage 2 at 1810 zoom 1.0"),
                                QStringLiteral("PenScrolling on 3620"),
                                QStringLiteral("Text \"Podpiši\" Arial 40 bold #000000 at 0,760,1280,40"),
                                QStringLiteral("Button at 0,760,1280,40")};
    EXPECT_EQ(WithoutButtonIds(pad->Calls()), loaded);
    // The signer taps "Podpiši": the page hears of it and the capture starts.
    ASSERT_TRUE(pad->Press(m.StartSigningButton()));
    // The page is told with 0 and an empty second argument, and the capture is already running
    // when Press returns.
    EXPECT_EQ(page.Calls, QStringList{QStringLiteral("onStart(0,)")});
    EXPECT_TRUE(pad->SignatureInProgress());
    // Cancel on a Delta shows the document with its start button again.
    pad->ClearCalls();
    ASSERT_TRUE(pad->Press(m.CancelButton()));
    QStringList afterCancel = WithoutButtonIds(pad->Calls());
    afterCancel.removeFirst(); // the press
    // Other calls may come between the press and the reloading. The comparison therefore starts
    // one call before LoadPdf, at RemoveButtons, and from there the whole sequence must match the
    // first loading.
    EXPECT_EQ(afterCancel.mid(afterCancel.indexOf(QStringLiteral("LoadPdf 2 pages")) - 1), loaded);
    EXPECT_EQ(TQlSignotecManager::CaptureState(), TQlCaptureState::Start);
    // Too short, then long enough: the page gets an empty text, then the picture.
    struct TCase
    {
        int Points;
        bool Picture;
    };
    // One point on either side of the limit. Each round gives two calls, onStart and then
    // onSigned.
    for (const TCase &c : {TCase{100, false}, TCase{101, true}}) {
        page.Calls.clear();
        ASSERT_TRUE(pad->Press(m.StartSigningButton()));
        pad->SetPoints(c.Points);
        ASSERT_TRUE(pad->Press(m.ConfirmButton()));
        ASSERT_EQ(page.Calls.size(), 2);
        EXPECT_EQ(page.Calls[1], c.Picture ? page.Calls[1] : QStringLiteral("onSigned(0,)")) << c.Points;
        // A picture is longer than 20 characters and so shows as "<n chars>"; the "<" is what
        // tells it from the empty text of a signature that was too short.
        EXPECT_EQ(page.Calls[1].startsWith(QStringLiteral("onSigned(0,<")), c.Picture) << c.Points;
        // Puts the document and its start button back on the pad, which the next press needs.
        m.LoadPdf(QString::fromLatin1(kTwoPagePdf.toBase64()));
    }
    // The picture itself: a PNG of 300 dpi with ink on it.
    ASSERT_TRUE(pad->Press(m.StartSigningButton()));
    const QString signature = m.StopSignatureCapture();
    const QImage image = QImage::fromData(QByteArray::fromBase64(signature.toLatin1()), "PNG");
    ASSERT_FALSE(image.isNull());
    // PNG stores whole dots per metre: 300 dpi are 11811.02, kept as 11811, which comes back
    // slightly below 300. Hence the tolerance.
    EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, 300.0, 0.5);
    EXPECT_GT(image.width(), 0);
    // A press on an id that no button has is not taken.
    EXPECT_FALSE(pad->Press(77));
}

TEST(QlSignotecManager, CancelOnASigmaReportsAnEmptySignatureAndOnOtherModelsIsRefused)
{
    // Type 1 tells the page of the cancel with an empty signature; type 11 tells it nothing. Both
    // end the signature on the pad. No onStart appears, as the capture was not begun with the
    // start button.
    for (const int type : {1, 11}) {
        auto pad = std::make_shared<TQlSimulatedPad>();
        pad->Type = type;
        TPadPage page;
        TQlSignotecManager m(pad, page.Sink());
        m.OpenSignatureTab(QStringLiteral("onSigned"), QStringLiteral("onStart"));
        m.StartSignatureCapture();
        ASSERT_TRUE(pad->Press(m.CancelButton()));
        EXPECT_EQ(page.Calls, type == 1 ? QStringList{QStringLiteral("onSigned(0,)")} : QStringList()) << type;
        EXPECT_FALSE(pad->SignatureInProgress());
    }
}

// The driver's state is shared by the process: the pad and the certificate function are put in
// here and must be taken out at the end. The certificate is fetched for the first capture and then
// kept.
TEST(QlStepOver, TheDriverGetsItsValuesTheCertificateOnceAndGivesThePicture)
{
    auto pad = std::make_shared<TQlSimulatedPad>();
    int certificateFetches = 0;
    TQlStepOver &s = TQlStepOver::Instance();
    s.Use(pad, [&certificateFetches] {
        ++certificateFetches;
        return QStringLiteral("<cert/>");
    });
    s.StartCapture();
    EXPECT_TRUE(s.Initialised());
    EXPECT_EQ(pad->Calls(), (QStringList{QStringLiteral("Initialise"), QStringLiteral("Value 59=1"),
                                         QStringLiteral("StringValue 3=<cert/>"),
                                         QStringLiteral("StartCapture cert \"\" settings empty check 1 search 1 window 0 read 1 save 1")}));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("signature_image.png"));
    EXPECT_TRUE(s.StopCapture(300, 100, path));
    // Stopping also shuts the driver down, which is why the second capture begins with Initialise
    // again.
    EXPECT_FALSE(s.Initialised());
    const QImage image(path);
    EXPECT_EQ(image.size(), QSize(300, 100));
    // The next capture starts the driver again with the settings it left.
    pad->ClearCalls();
    s.StartCapture();
    EXPECT_EQ(pad->Calls().at(0), QStringLiteral("Initialise"));
    // The first capture had empty settings; these are the ones the pad left behind when it ended,
    // handed back to it.
    EXPECT_EQ(pad->Calls().at(3), QStringLiteral("StartCapture cert \"\" settings pad=simulated;rate=500 check 1 search 1 window 0 read 1 save 1"));
    EXPECT_EQ(certificateFetches, 1);
    EXPECT_FALSE(s.StopCaptureBytes().isEmpty());
    pad->ClearCalls();
    EXPECT_TRUE(s.IsConnected());
    EXPECT_EQ(pad->Calls(), (QStringList{QStringLiteral("Value 59=1"), QStringLiteral("Value 60=1"), QStringLiteral("Value 61=1"),
                                         QStringLiteral("Value 67=1"), QStringLiteral("EnumerateFirstPad 127")}));
    // A missing pad is an answer of false when asking for the connection, but an exception when
    // starting a capture. Stopping when nothing was started gives false.
    pad->StepOverPresent = false;
    EXPECT_FALSE(s.IsConnected());
    EXPECT_THROW(s.StartCapture(), EQlFailure);
    EXPECT_FALSE(s.StopCapture(0, 0, path + QStringLiteral(".none")));
    // Removes the function that refers to this test's local counter, so the shared object cannot
    // call it after the test.
    s.Use(nullptr, nullptr);
}

TEST(QlStepOver, TheClientInterfaceSavesThePictureToATemporaryFileOfTheSession)
{
    auto pad = std::make_shared<TQlSimulatedPad>();
    TQlStepOver::Instance().Use(pad, [] { return QString(); });
    // Not deleted by hand: the object counts its references, and Release at the end gives up the
    // one held here.
    auto *client = new TQlNetClient;
    IQlDispatch *d = static_cast<INetClient *>(client);
    QlTestValue(d, NetClientDisp::StartCaptureOnStepOverSiganurePad, {});
    // Width and height of 0 ask for the default size, which is 1000 by 320 as checked below.
    const QString path = QlTestValue(d, NetClientDisp::StopCaptureOnStepOverSiganurePad, {0, 0}).ToString();
    EXPECT_TRUE(path.contains(QStringLiteral("/_Sorvel/"))) << path.toStdString();
    EXPECT_TRUE(path.contains(QStringLiteral("signature_image"))) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral(".png"))) << path.toStdString();
    EXPECT_EQ(QImage(path).size(), QSize(1000, 320));
    // The client leaves the file for its caller, so the test removes it, after the picture's size
    // has been read from it.
    QFile::remove(path);
    static_cast<INetClient *>(client)->Release();
    TQlStepOver::Instance().Use(nullptr, nullptr);
}

} // namespace
