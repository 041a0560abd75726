/*
 * Builds the log-in dialog in code and drives it from first display to the user's choices. The
 * constructor creates the controls and connects their signals; the first FormShow then fills them,
 * either from the running session in ksDM when the log-in is repeated, or from the machine's
 * registry defaults, the command line and the profile list. The combo indexes serve as the form's
 * state: UpdateFieldVisibility and EnableControls read them, together with AdvancedAllowed,
 * ApplicationEnabled, RepeatedLogin and GetPwdForUser, to decide what is shown and what can be
 * edited. LocalizeCaptions rewrites the texts for the chosen language and must follow the filling,
 * because its subtitle depends on which fields are shown. FocusByRule and ResizeToContent then
 * settle the focus and the height after such changes.
 */
#include "Client/shell/PrijavForm.h"

#include "Client/ClientVersion.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kOptionTables.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kQtTranslations.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/session/TksDM.h"
#include "Client/session/kNetClientFiles.h"
#include "Client/shell/kConnectionProfiles.h"
#include "Client/shell/kStartup.h"
#include "Client/transport/TDCOMConnection.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/TNetDataSet.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/os/Registry.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/Colors.h"
#include "Platform/ui/DialogService.h"
#include "Platform/xml/XMLDocument.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

std::function<void(TPrijavaForm &Form)> LoginAddinOffers;
// A replacement source for the certificate list. The constructor copies it into
// InstalledCertificates, so a value set here affects only forms created afterwards; when it is
// empty, the form asks TNetClient instead.
std::function<QList<TCertificateEntry>(bool ShowAll)> TPrijavaForm::DefaultInstalledCertificates;

namespace {

// ResizeToContent adds this to the header and content heights. The advanced buttons are placed by
// hand at y 12 with height 25, so they end at 37 and fit within it.
constexpr int kFooterHeight = 46;
constexpr int kFormWidth = 470;

// The colours the colour box offers; the first is the window colour, which an empty value means.
const char *const kColorNames[] = {"clWindow", "clWhite", "clCream", "clMoneyGreen", "clSkyBlue", "clInfoBk",
                                   "clSilver", "clYellow", "clAqua", "clLime"};

// The header picture: a key over a screen, drawn for the screen's density.
QPixmap LoginPicture(int size)
{
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined contents, so it must be cleared before painting or the area
    // around the drawing would show garbage.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The coordinates below are written for a 48 by 48 square and scaled to the requested size: 60
    // gives a factor of 1.25, so the pen widths grow with the shapes.
    p.scale(size / 48.0, size / 48.0);
    p.setPen(QPen(QColor(0x44, 0x5c, 0x84), 1.5));
    p.setBrush(QColor(0xe8, 0xee, 0xf7));
    p.drawRoundedRect(QRectF(4.5, 6.5, 32, 24), 2, 2);
    p.drawLine(QPointF(20.5, 30.5), QPointF(20.5, 36.5));
    p.drawLine(QPointF(12.5, 37.5), QPointF(28.5, 37.5));
    p.setPen(QPen(QColor(0x8a, 0x5a, 0x12), 1.5));
    p.setBrush(QColor(0xf0, 0xb4, 0x3c));
    p.drawEllipse(QRectF(26.5, 22.5, 12, 12));
    p.drawRect(QRectF(36.5, 27, 9, 3));
    p.drawRect(QRectF(42, 30, 2.5, 4));
    return pixmap;
}

QLabel *NewLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    return label;
}

// Sets the object name and hands the same pointer back with its own type, so a control can be
// created, named and stored in a member in one expression.
template <class T> T *Named(T *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

void SetVisible(QWidget *w, bool visible) { w->setVisible(visible); }

void Bold(QWidget *w)
{
    // font() gives read access only, so a copy is changed and set back; the family and size stay
    // as they were.
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

} // namespace

// LoginRequestDoc is created in the initializer list, before BuildControls runs. LocalizeCaptions
// takes a null LoginRequestDoc as the sign that the controls are not there yet and returns at
// once, so creating it later would leave the captions unset.
TPrijavaForm::TPrijavaForm(QWidget *parent) : TWizardForm(parent), LoginRequestDoc(std::make_unique<TXMLDocument>())
{
    setObjectName(QStringLiteral("PrijavaForm"));
    setWindowTitle(QStringLiteral("Prijava v dv"));
    // No owner window: at the first log-in it is the program's only window, so it keeps its taskbar
    // entry (a tool window would have none on the desktops here).
    BuildControls();
    // FormCreate
    NumWrongPwd = 0;
    // Above 100 logical dots per inch the larger picture is used: 96 gives Image4 at 48 pixels,
    // 120 gives Image3 at 60. A form without a screen gets the smaller one.
    HeaderImageName = screen() && screen()->logicalDotsPerInch() > 100 ? QStringLiteral("Image3") : QStringLiteral("Image4");
    Image1->setPixmap(LoginPicture(HeaderImageName == QLatin1String("Image3") ? 60 : 48));
    LinkToProcess.clear();
    FlatBorders = UseFlatBorders();
    AdvancedPageControl->setCurrentWidget(ConnectionTab);
    NoAddinsDownGrade = false;
    ShowAllCerts = false;
    ProgramPath = QCoreApplication::applicationFilePath();
    const QStringList args = QCoreApplication::arguments();
    // The first argument is the program itself, so it is dropped. CommandLine starts as the same
    // list and is the one ScanCommandLine walks and FormShow prints when parameters are wrong.
    ProgramArguments = args.mid(1);
    CommandLine = ProgramArguments;
    // The fallback creates its own client for each call, so nothing stays open between two fills.
    // The table is declared after the client and is therefore destroyed before it. Exceptions pass
    // through to the callers of FillCertificateList, which report them.
    InstalledCertificates = DefaultInstalledCertificates ? DefaultInstalledCertificates : [](bool showAll) {
        QList<TCertificateEntry> list;
        TNetClient client(nullptr, QCoreApplication::applicationDirPath());
        std::unique_ptr<TNetDataSet> table = client.GetInstalledCertificates(showAll);
        for (table->First(); !table->Eof(); table->Next())
            list.append({table->FieldByName(QStringLiteral("Thumbprint"))->AsString(),
                         table->FieldByName(QStringLiteral("DisplayName"))->AsString()});
        return list;
    };
    // Only the width is decided here; the height follows from the content once ResizeToContent
    // runs.
    resize(kFormWidth, height());
}

// Undoes the links that objects outliving the form may hold to it. The message handler is released
// only if this form is still its parent, so another form that has taken the place in the meantime
// keeps it.
TPrijavaForm::~TPrijavaForm()
{
    if (ksDM)
        ksDM->LoginFormAskPassword = nullptr;
    if (AppMsgHandler && AppMsgHandler->GetParentForm() == this)
        AppMsgHandler->SetParentForm(nullptr, pfNone);
}

// Creates the whole control tree and connects the signals last. That order matters: adding the
// first item to a combo changes its index from -1 to 0, and a handler connected earlier would run
// while later controls are still unset pointers.
void TPrijavaForm::BuildControls()
{
    QWidget *area = ContentArea();
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(12, 8, 12, 4);
    column->setSpacing(4);

    auto *base = new QWidget(area);
    auto *grid = new QGridLayout(base);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(5);
    grid->setColumnMinimumWidth(0, 120);
    grid->setColumnStretch(1, 1);

    ApplicationL = NewLabel(base, QStringLiteral("ApplicationL"));
    ApplicationE = Named(new QComboBox(base), QStringLiteral("ApplicationE"));
    Bold(ApplicationE);
    {
        QPalette pal = ApplicationE->palette();
        // Both text roles are coloured because FormShow may make this combo editable, and which
        // role a style draws with can depend on that.
        pal.setColor(QPalette::Text, Qt::blue);
        pal.setColor(QPalette::ButtonText, Qt::blue);
        ApplicationE->setPalette(pal);
    }
    CommandPanel = Named(new QWidget(base), QStringLiteral("CommandPanel"));
    auto *commands = new QHBoxLayout(CommandPanel);
    commands->setContentsMargins(0, 0, 0, 0);
    commands->setSpacing(1);
    // Creates a flat icon button and appends it to the command row, so the buttons stand from left
    // to right in the order of the calls below.
    auto tool = [&](const QString &name, QStyle::StandardPixmap icon) {
        auto *b = Named(new QToolButton(CommandPanel), name);
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        commands->addWidget(b);
        return b;
    };
    DeleteBtn = tool(QStringLiteral("DeleteBtn"), QStyle::SP_TrashIcon);
    SetAsDefaultBtn = tool(QStringLiteral("SetAsDefaultBtn"), QStyle::SP_DialogApplyButton);
    SaveToRegistryBtn = tool(QStringLiteral("SaveToRegistryBtn"), QStyle::SP_DialogSaveButton);
    grid->addWidget(ApplicationL, 0, 0);
    grid->addWidget(ApplicationE, 0, 1);
    grid->addWidget(CommandPanel, 0, 2);

    ClientCertL = NewLabel(base, QStringLiteral("ClientCertL"));
    ClientCertE = Named(new QComboBox(base), QStringLiteral("ClientCertE"));
    Bold(ClientCertE);
    // A QLabel has no clicked signal; eventFilter turns a mouse release on this label into
    // CertDetailsLClick.
    ClientCertL->installEventFilter(this);
    CertDetailsL = NewLabel(base, QStringLiteral("CertDetailsL"));
    CertDetailsL->installEventFilter(this);
    CertDetailsL->hide();
    grid->addWidget(ClientCertL, 1, 0);
    grid->addWidget(ClientCertE, 1, 1, 1, 2);

    UsernameL = NewLabel(base, QStringLiteral("UsernameL"));
    UserNameE = Named(new QLineEdit(base), QStringLiteral("UserNameE"));
    Bold(UserNameE);
    grid->addWidget(UsernameL, 2, 0);
    grid->addWidget(UserNameE, 2, 1, 1, 2);

    PasswordL = NewLabel(base, QStringLiteral("PasswordL"));
    PasswordE = Named(new QLineEdit(base), QStringLiteral("PasswordE"));
    PasswordE->setEchoMode(QLineEdit::Password);
    Bold(PasswordE);
    auto *passwordRow = new QHBoxLayout;
    passwordRow->setSpacing(1);
    passwordRow->addWidget(PasswordE, 1);
    // The two buttons are alternatives: "abc" reveals the password and is offered while it is
    // masked, "***" masks it again. The field starts masked, so the second one starts hidden;
    // TogglePassword and UpdateFieldVisibility keep exactly one of them in use while the password
    // is shown.
    BtnUnlockGeslo = Named(new QToolButton(base), QStringLiteral("BtnUnlockGeslo"));
    BtnUnlockGeslo->setText(QStringLiteral("abc"));
    BtnLockGeslo = Named(new QToolButton(base), QStringLiteral("BtnLockGeslo"));
    BtnLockGeslo->setText(QStringLiteral("***"));
    BtnLockGeslo->hide();
    passwordRow->addWidget(BtnUnlockGeslo);
    passwordRow->addWidget(BtnLockGeslo);
    grid->addWidget(PasswordL, 3, 0);
    grid->addLayout(passwordRow, 3, 1, 1, 2);
    column->addWidget(base);

    MSGLabel = NewLabel(area, QStringLiteral("MSGLabel"));
    MSGLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    MSGLabel->setText(QStringLiteral("Poteka usklajevanje odjemalca in strežnika..."));
    MSGLabel->hide();
    column->addWidget(MSGLabel);

    // The advanced page.
    AdvancedPanel = Named(new QWidget(area), QStringLiteral("AdvancedPanel"));
    auto *advanced = new QVBoxLayout(AdvancedPanel);
    advanced->setContentsMargins(0, 0, 0, 0);
    AdvancedPageControl = Named(new QTabWidget(AdvancedPanel), QStringLiteral("AdvancedPageControl"));
    advanced->addWidget(AdvancedPageControl);
    ConnectionTab = Named(new QWidget, QStringLiteral("ConnectionTab"));
    BaseTab = Named(new QWidget, QStringLiteral("BaseTab"));
    AdvancedPageControl->addTab(ConnectionTab, QStringLiteral("Povezava"));
    AdvancedPageControl->addTab(BaseTab, QStringLiteral("Dodatno"));

    auto *c = new QGridLayout(ConnectionTab);
    c->setVerticalSpacing(4);
    c->setColumnMinimumWidth(0, 110);
    c->setColumnStretch(1, 1);
    int row = 0;
    ConnectionTypeL = NewLabel(ConnectionTab, QStringLiteral("ConnectionTypeL"));
    ConnectionTypeL->setText(QStringLiteral("Vrsta povezave"));
    ConnectionTypeE = Named(new QComboBox(ConnectionTab), QStringLiteral("ConnectionTypeE"));
    // The order is part of the logic: 0 DCOM, 1 HTTP, 2 HTTPS, 3 dvWeb, 4 DLL.
    // UpdateFieldVisibility, ApplyOption and FormShow compare these numbers, and FormShow also
    // looks up the session's type by these texts, so an entry inserted in the middle or renamed
    // breaks them.
    ConnectionTypeE->addItems({QStringLiteral("DCOM"), QStringLiteral("HTTP"), QStringLiteral("HTTPS"),
                               QStringLiteral("dvWeb"), QStringLiteral("DLL")});
    VersionTypeCombo = Named(new QComboBox(ConnectionTab), QStringLiteral("VersionTypeCombo"));
    // Indexes 0 to 3 are fixed meanings for ApplyOption and UpdateFieldVisibility (0 RAZVOJ, 1
    // TEST, 2 PRODUKCIJA, 3 STANDARD). Environments with other names are appended behind them, so
    // these four numbers stay valid.
    VersionTypeCombo->addItems({QStringLiteral("RAZVOJ"), QStringLiteral("TEST"), QStringLiteral("PRODUKCIJA"),
                                QStringLiteral("STANDARD")});
    // One line of the page: the label, then its fields side by side.
    auto addRow = [&](QLabel *label, std::initializer_list<std::pair<QWidget *, int>> fields) {
        auto *line = new QHBoxLayout;
        line->setSpacing(1);
        for (const auto &[field, stretch] : fields)
            line->addWidget(field, stretch);
        c->addWidget(label, row, 0);
        c->addLayout(line, row++, 1, 1, 2);
    };
    addRow(ConnectionTypeL, {{ConnectionTypeE, 1}, {VersionTypeCombo, 1}});
    LabelDCOM = NewLabel(ConnectionTab, QStringLiteral("LabelDCOM"));
    DCOMServerNameE = Named(new QLineEdit(ConnectionTab), QStringLiteral("DCOMServerNameE"));
    addRow(LabelDCOM, {{DCOMServerNameE, 1}});
    LabelHTTP = NewLabel(ConnectionTab, QStringLiteral("LabelHTTP"));
    LabelHTTP->setText(QStringLiteral("Naslov strežnika"));
    WEBServerUrlE = Named(new QLineEdit(ConnectionTab), QStringLiteral("WEBServerUrlE"));
    WEBServerSUrlE = Named(new QLineEdit(ConnectionTab), QStringLiteral("WEBServerSUrlE"));
    OpenInBrowserBtn = Named(new QToolButton(ConnectionTab), QStringLiteral("OpenInBrowserBtn"));
    OpenInBrowserBtn->setIcon(style()->standardIcon(QStyle::SP_DirLinkIcon));
    addRow(LabelHTTP, {{WEBServerUrlE, 1}, {WEBServerSUrlE, 1}, {OpenInBrowserBtn, 0}});
    ProxyL = NewLabel(ConnectionTab, QStringLiteral("ProxyL"));
    ProxyL->setText(QStringLiteral("Proxy"));
    ProxyTypeE = Named(new QComboBox(ConnectionTab), QStringLiteral("ProxyTypeE"));
    // Index 1 bypasses the proxy and index 2 uses the address in ProxyE; UpdateFieldVisibility
    // shows that address field only for index 2, and the command-line options set these same
    // numbers.
    ProxyTypeE->addItems({QStringLiteral("PRIVZETO"), QStringLiteral("ZAOBIDI"), QStringLiteral("UPORABI")});
    ProxyE = Named(new QLineEdit(ConnectionTab), QStringLiteral("ProxyE"));
    addRow(ProxyL, {{ProxyTypeE, 0}, {ProxyE, 1}});
    SQLServerNameL = NewLabel(ConnectionTab, QStringLiteral("SQLServerNameL"));
    SQLServerNameE = Named(new QLineEdit(ConnectionTab), QStringLiteral("SQLServerNameE"));
    ApplicationIdE = Named(new QLineEdit(ConnectionTab), QStringLiteral("ApplicationIdE"));
    addRow(SQLServerNameL, {{SQLServerNameE, 1}, {ApplicationIdE, 1}});
    SQLDatabaseNameL = NewLabel(ConnectionTab, QStringLiteral("SQLDatabaseNameL"));
    SQLDatabaseNameL->setText(QStringLiteral("Ime SQL baze"));
    SQLDatabaseNameE = Named(new QLineEdit(ConnectionTab), QStringLiteral("SQLDatabaseNameE"));
    addRow(SQLDatabaseNameL, {{SQLDatabaseNameE, 1}});
    // Six rows were added, so row is now 6: an empty row that takes up spare height and keeps the
    // fields together at the top.
    c->setRowStretch(row, 1);

    auto *b = new QGridLayout(BaseTab);
    b->setVerticalSpacing(3);
    b->setColumnStretch(1, 1);
    b->setColumnStretch(3, 1);
    // The pointers are passed by reference so that the members themselves are set. The name yields
    // both object names: "DebugMode" becomes DebugModeCB and DebugModeL.
    auto check = [&](QCheckBox *&box, QLabel *&label, const QString &name, int r, int col) {
        box = Named(new QCheckBox(BaseTab), name + QStringLiteral("CB"));
        label = NewLabel(BaseTab, name + QStringLiteral("L"));
        label->setBuddy(box);
        b->addWidget(box, r, col);
        b->addWidget(label, r, col + 1);
    };
    check(DigitalnoPotrdiloCB, DigitalnoPotrdiloL, QStringLiteral("DigitalnoPotrdilo"), 0, 0);
    // Only the label of this pair is used. CmbCert takes the check box's role on the same row
    // because there are three answers, not two.
    DigitalnoPotrdiloCB->hide();
    CmbCert = Named(new QComboBox(BaseTab), QStringLiteral("CmbCert"));
    // Index 0 logs in with user name and password, 1 with a certificate, 2 with a certificate and
    // a password. UsesCertificate and UpdateFieldVisibility rely on these numbers; the texts are
    // replaced in place by LocalizeCaptions.
    CmbCert->addItems({QStringLiteral("Ne"), QStringLiteral("Da"), QStringLiteral("Da + geslo")});
    b->addWidget(CmbCert, 0, 2, 1, 2, Qt::AlignLeft);
    check(UseWindowsUserCB, UseWindowsUserL, QStringLiteral("UseWindowsUser"), 1, 0);
    check(DebugModeCB, DebugModeL, QStringLiteral("DebugMode"), 2, 0);
    check(PosodobiChk, PosodobiL, QStringLiteral("Posodobi"), 3, 0);
    // The helper has just named this box PosodobiCB; the name is set again so that it matches the
    // member.
    PosodobiChk->setObjectName(QStringLiteral("PosodobiChk"));
    check(PrevajanjeCB, PrevajanjeL, QStringLiteral("Prevajanje"), 1, 2);
    check(DocumentImportDefaultCB, DocumentImportDefaultL, QStringLiteral("DocumentImportDefault"), 2, 2);
    check(DisableAddinsCB, DisableAddinsL, QStringLiteral("DisableAddins"), 3, 2);
    LanguageL = NewLabel(BaseTab, QStringLiteral("LanguageL"));
    LanguageE = Named(new QComboBox(BaseTab), QStringLiteral("LanguageE"));
    for (const auto &[code, caption] : LanguageChoices()) {
        if (QLatin1String(code) == QLatin1String("BIH"))
            break; // designed entries end with Croatian; the profile adds the rest
        // The caption is what the user sees, the code is stored as item data; SelectedLanguageCode
        // and the language option work with the code alone.
        LanguageE->addItem(QString::fromUtf16(caption), QString::fromLatin1(code));
    }
    DefaultColorL = NewLabel(BaseTab, QStringLiteral("DefaultColorL"));
    ColorBox = Named(new QComboBox(BaseTab), QStringLiteral("ColorBox"));
    for (const char *name : kColorNames) {
        QPixmap swatch(14, 14);
        swatch.fill(ColorToQColor(StringToColor(QString::fromLatin1(name))));
        // The list shows the name without its "cl" prefix, while the item data keeps it in full:
        // "clWhite" appears as "White". SetColorBoxValue searches the data, so both parts must be
        // filled.
        ColorBox->addItem(QIcon(swatch), QString::fromLatin1(name).mid(2), QString::fromLatin1(name));
    }
    b->addWidget(LanguageL, 4, 0, 1, 2);
    b->addWidget(LanguageE, 4, 2, 1, 2);
    b->addWidget(DefaultColorL, 5, 0, 1, 2);
    b->addWidget(ColorBox, 5, 2, 1, 2);
    b->setRowStretch(6, 1);
    column->addWidget(AdvancedPanel);
    AdvancedPanel->hide();
    column->addStretch(1);

    ClientVersionL = Named(new QLabel(FooterPanel), QStringLiteral("ClientVersionL"));
    ClientVersionL->setGeometry(8, 26, 150, 16);
    {
        QFont f = ClientVersionL->font();
        f.setPointSizeF(f.pointSizeF() * 0.85);
        ClientVersionL->setFont(f);
        QPalette pal = ClientVersionL->palette();
        pal.setColor(QPalette::WindowText, Qt::darkGray);
        ClientVersionL->setPalette(pal);
    }
    ShowAdvancedBtn = Named(new QPushButton(QStringLiteral("Dodatno >>"), FooterPanel), QStringLiteral("ShowAdvancedBtn"));
    HideAdvancedBtn = Named(new QPushButton(QStringLiteral("<< Dodatno"), FooterPanel), QStringLiteral("HideAdvancedBtn"));
    // Both buttons take the same place in the footer; the two click handlers make sure that just
    // one is shown.
    ShowAdvancedBtn->setGeometry(8, 12, 90, 25);
    HideAdvancedBtn->setGeometry(8, 12, 90, 25);
    // Push buttons in a dialog are auto-default unless told otherwise, so Enter could fold or
    // unfold the page instead of pressing the log-in button.
    ShowAdvancedBtn->setAutoDefault(false);
    HideAdvancedBtn->setAutoDefault(false);
    // The button covers x 8 to 98, so the version text is moved to its right; move changes the
    // position only and keeps the size.
    ClientVersionL->move(104, 17);
    HideAdvancedBtn->hide();
    PriorBtn->hide();

    // Events.
    connect(ShowAdvancedBtn, &QPushButton::clicked, this, [this] { ShowAdvancedBtnClick(); });
    connect(HideAdvancedBtn, &QPushButton::clicked, this, [this] { HideAdvancedBtnClick(); });
    connect(BtnLockGeslo, &QToolButton::clicked, this, [this] { TogglePassword(); });
    connect(BtnUnlockGeslo, &QToolButton::clicked, this, [this] { TogglePassword(); });
    connect(OpenInBrowserBtn, &QToolButton::clicked, this, [this] { OpenInBrowserBtnClick(); });
    connect(SaveToRegistryBtn, &QToolButton::clicked, this, [this] { SaveToRegistryBtnClick(); });
    connect(SetAsDefaultBtn, &QToolButton::clicked, this, [this] { SetAsDefaultBtnClick(); });
    connect(DeleteBtn, &QToolButton::clicked, this, [this] { DeleteBtnClick(); });
    // currentIndexChanged also fires when code sets the index, so the filling in FormShow passes
    // through here and the right fields appear without an extra call. It enables the save button
    // on the way as well; the EnableControls call after the filling has the last word on that.
    auto changed = [this] {
        UpdateFieldVisibility();
        SaveToRegistryBtn->setEnabled(true);
    };
    connect(ConnectionTypeE, &QComboBox::currentIndexChanged, this, changed);
    connect(ProxyTypeE, &QComboBox::currentIndexChanged, this, changed);
    connect(ColorBox, &QComboBox::currentIndexChanged, this, [this] { SaveToRegistryBtn->setEnabled(true); });
    // textEdited reports typing only. A setText from FormShow or ApplyOption does not count as a
    // change to be saved.
    connect(ProxyE, &QLineEdit::textEdited, this, [this] { SaveToRegistryBtn->setEnabled(true); });
    // activated fires for a user's choice only, so setting the language in code does not rewrite
    // the captions; code that does so must call LocalizeCaptions itself, as FormShow does.
    connect(LanguageE, &QComboBox::activated, this, [this] {
        LocalizeCaptions(SelectedLanguageCode());
        SaveToRegistryBtn->setEnabled(true);
    });
    connect(CmbCert, &QComboBox::currentIndexChanged, this, [this] { UpdateFieldVisibility(); });
    connect(AdvancedPageControl, &QTabWidget::currentChanged, this, [this] { LocalizeCaptions(SelectedLanguageCode()); });
    connect(ClientCertE, &QComboBox::currentIndexChanged, this, [this] { UpdateCertificateHint(); });
    // A profile picked from the list loads at once; a typed name loads when the combo is left.
    connect(ApplicationE, &QComboBox::activated, this, [this] {
        ApplicationEExit();
        FocusByRule(true);
    });
    ApplicationE->installEventFilter(this);
}

// Watches three controls. A mouse release on either certificate label is consumed here, while the
// focus events of ApplicationE are only observed and still go on to the base class.
bool TPrijavaForm::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == ClientCertL || watched == CertDetailsL) && event->type() == QEvent::MouseButtonRelease) {
        CertDetailsLClick();
        return true;
    }
    if (watched == ApplicationE) {
        if (event->type() == QEvent::FocusIn)
            Old_ApplicationE_ItemIndex = ApplicationE->currentIndex();
        else if (event->type() == QEvent::FocusOut)
            ApplicationEExit();
    }
    return TWizardForm::eventFilter(watched, event);
}

// Loads the chosen profile once per change. Suppose 2 is remembered and the user picks 4: 4 is
// stored and loaded, and when FocusByRule then moves the focus away, the FocusOut event finds 4
// equal to 4 and does nothing. The index is stored before SelectProfile so that a focus change
// during loading cannot start a second load. An index of -1 names no entry and is ignored.
void TPrijavaForm::ApplicationEExit()
{
    ApplicationE->update();
    const int index = ApplicationE->currentIndex();
    if (index != Old_ApplicationE_ItemIndex && index != -1) {
        Old_ApplicationE_ItemIndex = index;
        SelectProfile(ApplicationE->currentText());
    }
}

int TPrijavaForm::ConnectionTypeIndex() const { return ConnectionTypeE->currentIndex(); }

QString TPrijavaForm::SelectedLanguageCode() const
{
    return LanguageE->currentIndex() >= 0 ? LanguageE->currentData().toString() : QString();
}

bool TPrijavaForm::UsesCertificate() const { return CmbCert->currentIndex() == 1 || CmbCert->currentIndex() == 2; }

// Tells whether a control has been explicitly hidden, which is not the opposite of isVisible():
// that also returns false while the dialog is not yet on screen or the control's tab is not the
// current one. The rules for focus and texts run in those states too, so they need this test. A
// control that has had neither show nor hide called on it counts as shown.
bool TPrijavaForm::Shown(const QWidget *control)
{
    return !(control->testAttribute(Qt::WA_WState_ExplicitShowHide) && control->testAttribute(Qt::WA_WState_Hidden));
}

bool TPrijavaForm::AdvancedShown() const { return Shown(AdvancedPanel); }

// Reads the language from CurLanguage, so that must be set before the first text is fetched.
QString TPrijavaForm::Localize(int Id, const QString &Default)
{
    return LocalizeTextFrom(Id, Default, CurLanguage, nullptr);
}

QString TPrijavaForm::LocalizeWithArgs(int Id, const QString &Default, const QStringList &Args)
{
    return LocalizeTextFrom(Id, Default, CurLanguage, nullptr, Args);
}

// The first entry, or no selection, yields an empty string, the form in which the window colour is
// stored; other entries yield their full colour name.
QString TPrijavaForm::ColorBoxValue() const { return ColorBox->currentIndex() <= 0 ? QString() : ColorBox->currentData().toString(); }

void TPrijavaForm::SetColorBoxValue(const QString &value)
{
    // The window colour for an empty or unreadable value; a readable colour not listed gets an entry.
    TColor color = clWindow;
    // A value that is not a colour name is tried as a number. "$0080FFFF" is rewritten to
    // "0x0080FFFF" and, with base 0, read as 8454143; plain decimal text works as well. The 64-bit
    // read leaves room for negative values and for the full unsigned range before the cut to 32
    // bits, where -1 becomes 4294967295. If this fails too, the window colour remains.
    if (value.isEmpty() || !IdentToColor(value, color)) {
        bool ok = false;
        const QString text = value.startsWith(QLatin1Char('$')) ? QStringLiteral("0x") + value.mid(1) : value;
        const qlonglong number = text.toLongLong(&ok, 0);
        color = ok ? TColor(quint32(number)) : clWindow;
    }
    const QString name = ColorToString(color);
    // Looking up the name obtained from the colour, not the incoming text, makes a number and a
    // name for the same colour land on the same entry.
    int index = ColorBox->findData(name);
    if (index < 0) {
        QPixmap swatch(14, 14);
        swatch.fill(ColorToQColor(color));
        ColorBox->addItem(QIcon(swatch), name, name);
        index = ColorBox->count() - 1;
    }
    ColorBox->setCurrentIndex(index);
}

// Takes the untranslated environment name and selects the entry that shows it in the current
// language. A name not in the list is appended, so a session or profile with its own environment
// keeps it; the first four indexes do not move.
void TPrijavaForm::SelectEnvironment(const QString &nativeName)
{
    const QString shown = TranslateProjectName(nativeName, CurLanguage);
    int index = VersionTypeCombo->findText(shown, Qt::MatchExactly);
    if (index < 0) {
        VersionTypeCombo->addItem(shown);
        index = VersionTypeCombo->count() - 1;
    }
    VersionTypeCombo->setCurrentIndex(index);
}

QString TPrijavaForm::SelectedThumbprint() const
{
    // The item data has the form thumbprint=name, as FillCertificateList writes it. For
    // "AB12=Name" the part before the first "=" is "AB12"; without a selection the result is
    // empty.
    const QString value = ClientCertE->currentIndex() >= 0 ? ClientCertE->currentData().toString() : QString();
    return value.section(QLatin1Char('='), 0, 0);
}

// ---- FormShow -------------------------------------------------------------------------------------------

void TPrijavaForm::FormShow()
{
    // The base class runs at each showing, but the filling below happens only at the first one.
    // Otherwise hiding and showing the dialog again would wipe what the user has typed.
    TWizardForm::FormShow();
    if (shownOnce)
        return;
    shownOnce = true;
    // A failure here is reported and the log-in continues, unlike the .NET check below, which ends
    // the program.
    try {
        SyncEmbeddedNetClientFiles();
    } catch (const std::exception &e) {
        ShowErrorBox(QString::fromUtf8(e.what()));
    }
    if (!IsNet48Installed()) {
        ShowErrorBox(::DoLocalize(1097, QStringLiteral("Za delovanje morate imeti nameščen .Net Framework 4.8 ali več.")));
        TerminateApplication();
        return;
    }
    // Only the first log-in becomes the message handler's parent form; a repeated one leaves the
    // existing parent in place. The destructor undoes this.
    if (!RepeatedLogin && AppMsgHandler)
        AppMsgHandler->SetParentForm(this, pfLogin);
    // Step 5: the fields start empty.
    DCOMServerNameE->clear();
    WEBServerUrlE->clear();
    WEBServerSUrlE->clear();
    ConnectionTypeE->setCurrentIndex(0);
    LanguageE->setCurrentIndex(0);
    SQLServerNameE->clear();
    SQLDatabaseNameE->clear();
    ColorBox->setCurrentIndex(0);
    VersionTypeCombo->setCurrentIndex(0);
    ProxyTypeE->setCurrentIndex(0);
    ProxyE->clear();
    Proxy_Auth = false;
    Proxy_Username.clear();
    Proxy_Password.clear();
    ApplicationIdE->clear();
    // These start values must be set before the command line is read, because its options may turn
    // AdvancedAllowed on or ApplicationEnabled off and may fill OnlyServerType.
    AdvancedAllowed = false;
    ApplicationEnabled = true;
    OnlyServerType.clear();
    // Step 6.
    try {
        FillCertificateList();
    } catch (const std::exception &e) {
        ShowErrorBox(QStringLiteral("Error loading client certificates: ") + QString::fromUtf8(e.what()));
    }
    if (ClientCertE->count() == 1)
        ClientCertE->setCurrentIndex(0);
    UpdateCertificateHint();
    // Without a session object there is nothing to restore, so even a repeated log-in then takes
    // the path of a first one.
    if (RepeatedLogin && ksDM) {
        // Step 7: the values of the running session.
        TksDM &dm = *ksDM;
        // This makes the environment visible in a repeated log-in. It does not open the connection
        // fields for editing, since EnableControls also locks them whenever RepeatedLogin is set.
        AdvancedAllowed = true;
        SelectEnvironment(dm.ProjectName);
        DebugModeCB->setChecked(dm.DebugMode);
        // The stored number is forced into the combo's range: 5 becomes 2 and -1 becomes 0.
        CmbCert->setCurrentIndex(qBound(0, dm.CertLoginType, 2));
        const int language = LanguageE->findData(dm.Language);
        LanguageE->setCurrentIndex(language >= 0 ? language : 0);
        const int type = ConnectionTypeE->findText(dm.ConnectionType);
        // A type that is not in the list gives -1: nothing is selected, and the switch below
        // leaves the address fields empty.
        ConnectionTypeE->setCurrentIndex(type);
        // Each address goes into the field that UpdateFieldVisibility shows for that type. DCOM
        // and DLL share one field for computer name and library path; HTTP has its own, and HTTPS
        // and dvWeb share the secure one.
        switch (type) {
        case 0:
            DCOMServerNameE->setText(dm.DCOMConnection ? dm.DCOMConnection->ComputerName : QString());
            break;
        case 4:
            DCOMServerNameE->setText(dm.DCOMConnection ? dm.DCOMConnection->DllPath : QString());
            break;
        case 1:
            WEBServerUrlE->setText(dm.CallNewSrv ? dm.ServerURL : dm.WebConnection->URL());
            break;
        case 2:
        case 3:
            WEBServerSUrlE->setText(dm.CallNewSrv ? dm.ServerURL : dm.WebConnection->URL());
            break;
        default:
            break;
        }
        ProxyTypeE->setCurrentIndex(ProxyTypeIndex(dm.ProxyType));
        // The proxy values come back for every web type: the log-in uses them for all three.
        if (type >= 1 && type <= 3) {
            ProxyE->setText(dm.WebConnection->Proxy);
            Proxy_Username = dm.WebConnection->ProxyUserName;
            Proxy_Password = dm.WebConnection->ProxyPassword;
            // Whether the proxy needs a log-in is not taken from the session as such but derived
            // from a user name being present.
            Proxy_Auth = !Proxy_Username.isEmpty();
        }
        SQLServerNameE->setText(dm.SQLServerName);
        SQLDatabaseNameE->setText(dm.SQLDatabaseName);
        SetColorBoxValue(dm.DefaultColor.isValid() ? ColorToString(QColorToColor(dm.DefaultColor)) : QString());
        ApplicationIdE->setText(dm.ApplicationId);
        if (!dm.SelectedCertificateThumbprint.isEmpty()) {
            // The full thumbprint=subject text is tried first. If the subject differs from the
            // display name in the list, the loop falls back to the thumbprint alone and stops at
            // the first hit through its own condition.
            int index = ClientCertE->findData(dm.SelectedCertificateThumbprint + QLatin1Char('=') +
                                              dm.SelectedCertificateSubject);
            for (int i = 0; index < 0 && i < ClientCertE->count(); ++i)
                if (ClientCertE->itemData(i).toString().section(QLatin1Char('='), 0, 0) == dm.SelectedCertificateThumbprint)
                    index = i;
            if (index < 0) {
                QString line = QStringLiteral("Certificate NOT FOUND in ClientCertE!\r\nSearching for: Thumbprint=") +
                               dm.SelectedCertificateThumbprint + QStringLiteral("\r\n              Subject=") +
                               dm.SelectedCertificateSubject +
                               QStringLiteral("\r\nAvailable certificates in ClientCertE.Values:");
                for (int i = 0; i < ClientCertE->count(); ++i)
                    line += QStringLiteral("\r\n  [%1] ").arg(i) + ClientCertE->itemData(i).toString();
                dm._ClientLog(line, false, true);
            }
            // When nothing matched, the index is still -1 and the selection is removed on purpose,
            // so that another certificate does not stand there as if the session had used it. The
            // log entry above lists what was available.
            ClientCertE->setCurrentIndex(index);
            UpdateCertificateHint();
        }
        UserNameE->setText(dm.LoginUserName);
        EnableControls(true);
        // A repeated log-in belongs to the session already running, so the profile row is taken
        // away. UpdateFieldVisibility comes last because EnableControls also touches visibility.
        ApplicationE->hide();
        ApplicationL->hide();
        CommandPanel->hide();
        UpdateFieldVisibility();
    } else {
        // Step 8: machine defaults, the command line, the profile list.
        {
            // Machine defaults are read before the command line, so an option that sets the same
            // field wins. The inner block ends the registry object's life as soon as the values
            // are read.
            TRegistry machine(HKEY_LOCAL_MACHINE);
            if (machine.OpenKeyReadOnly(QLatin1String(ClientSettingsKey)))
                LoadConnectionProfile(machine, QString());
        }
        QStringList bad;
        ScanCommandLine(bad);
        // One option without its value is enough to stop the program. The message names the wrong
        // options and then lists the whole command line counted from 1, so the argument at index 0
        // appears as Param1.
        if (!bad.isEmpty()) {
            QString text = LocalizeWithArgs(6, QStringLiteral("Sledeči parametri niso pravilno vnešeni: %s1%."),
                                            {bad.join(QStringLiteral(", "))}) +
                           QStringLiteral("\r\n");
            for (int i = 0; i < CommandLine.size(); ++i)
                text += QStringLiteral("\r\nParam%1=").arg(i + 1) + CommandLine[i];
            ShowErrorBox(text);
            TerminateApplication();
            return;
        }
        QString name = DefaultApplication;
        FillProfileList(name, DefaultApplication.isEmpty(), OnlyServerType);
        EnableControls(true);
    }
    // Step 9.
    PosodobiChk->show();
    PosodobiL->show();
    // Has to follow both branches: the language comes from the filled LanguageE, and the subtitle
    // depends on whether the certificate field is shown.
    LocalizeCaptions(SelectedLanguageCode());
    // Typing a profile name is allowed only in advanced mode; otherwise the user can just pick
    // from the list.
    ApplicationE->setEditable(AdvancedAllowed);
    // Called for its effect, not because of a click: it puts the dialog into its folded starting
    // state, sets the focus and computes the first height.
    HideAdvancedBtnClick();
    // An exit option on the command line only requests the end, and the filling goes on after it.
    // Closing is queued so that done() runs from the event loop after this handler has returned,
    // not in the middle of showing the dialog.
    if (ApplicationTerminated())
        QMetaObject::invokeMethod(this, [this] { done(mrCancel); }, Qt::QueuedConnection);
}

void TPrijavaForm::FormActivate()
{
    TWizardForm::FormActivate();
    FocusByRule();
}

// Walks the arguments from left to right, telling options from plain words. Debug switches are
// tested before the general table, an unknown option is passed over silently, and an option
// lacking its value is collected for FormShow to report. Where arguments set the same thing, the
// later one wins.
void TPrijavaForm::ScanCommandLine(QStringList &badOptions)
{
    using O = TCommandLineOption;
    for (int i = 0; i < CommandLine.size(); ++i) {
        const QString &argument = CommandLine[i];
        if (IsCommandLineOption(argument)) {
            const QByteArray text = SwitchText(argument);
            if (LoginMatchSwitch(text, LoginDebugSwitches(), int(LoginDebugSwitches().size()) - 1)) {
                DebugModeCB->setChecked(true);
                continue;
            }
            const O option = MatchCommandLineOption(argument);
            if (option == O::None)
                continue;
            if (!OptionTakesValue(option)) {
                ApplyOption(int(option), QString());
                continue;
            }
            // A value may not itself look like an option. This test also covers an option at the
            // end of the line, and its order matters: the size is checked before the next element
            // is read.
            if (i + 1 >= CommandLine.size() || IsCommandLineOption(CommandLine[i + 1])) {
                badOptions << QString::fromLatin1(text);
                continue;
            }
            // The value is consumed together with its option: for an option at index 2, ++i reads
            // index 3 and the loop continues at 4, so the value is not mistaken for a profile
            // name.
            ApplyOption(int(option), CommandLine[++i]);
        } else if ((argument.contains(QLatin1Char('\\')) || argument.contains(QLatin1Char('.'))) &&
                   QFileInfo(argument).isFile()) {
            // Forwarded by the start-up scan already.
        } else if (argument.contains(QLatin1Char(';'))) {
            // The first profile of the list becomes the default. value(0) returns an empty string
            // for an empty list, where direct indexing would be invalid.
            AllowedApplications = SplitProfileWord(argument);
            // A word of ";" and blanks names no profile: the registry's default is taken then.
            DefaultApplication = AllowedApplications.value(0);
        } else {
            // A plain word names a single profile and drops a list left by an earlier argument, so
            // the two members do not contradict each other.
            DefaultApplication = argument;
            AllowedApplications.clear();
        }
    }
}

// Turns one option into control values and flags. Working on the combos themselves lets their
// change handlers update the visibility; the indexes used here are those fixed in BuildControls.
// The option arrives as an int and is cast back to the enum.
void TPrijavaForm::ApplyOption(int optionValue, const QString &value)
{
    using O = TCommandLineOption;
    switch (O(optionValue)) {
    case O::User:
        // Two reserved words, compared with regard to case, stand for the Windows account: its
        // name is filled in and the matching box is ticked. Other text is taken as the user name
        // itself.
        if (value == QLatin1String("WINUSER") || value == QLatin1String("WINDOWSUSER")) {
            UserNameE->setText(GetWindowsUserName());
            UseWindowsUserCB->setChecked(true);
        } else {
            UserNameE->setText(value);
        }
        break;
    // Only the flag is set here; the fields open up when FormShow calls EnableControls after the
    // scan.
    case O::SuperUser: AdvancedAllowed = true; break;
    case O::Production: VersionTypeCombo->setCurrentIndex(2); break;
    case O::Development: VersionTypeCombo->setCurrentIndex(0); break;
    case O::DCOM: ConnectionTypeE->setCurrentIndex(0); break;
    case O::DLL: ConnectionTypeE->setCurrentIndex(4); break;
    case O::HTTP: ConnectionTypeE->setCurrentIndex(1); break;
    case O::HTTPS: ConnectionTypeE->setCurrentIndex(2); break;
    case O::Web: ConnectionTypeE->setCurrentIndex(3); break;
    case O::Exit: TerminateApplication(); break;
    case O::Language: {
        int index = -1;
        for (int i = 0; i < LanguageE->count() && index < 0; ++i)
            if (LanguageE->itemData(i).toString().compare(value, Qt::CaseInsensitive) == 0)
                index = i;
        // An unknown code falls back to the first language, so the combo does not end up without a
        // selection and the captions without a language code.
        LanguageE->setCurrentIndex(index >= 0 ? index : 0);
        break;
    }
    case O::Server: DCOMServerNameE->setText(value); break;
    case O::Link: LinkToProcess = value; break;
    case O::SecureServerURL: WEBServerSUrlE->setText(value); break;
    case O::Application: ApplicationIdE->setText(value); break;
    case O::ServerURL: WEBServerUrlE->setText(value); break;
    case O::Fixed:
        // Disabling the combo alone would not last, because EnableControls computes its state
        // anew; the flag is what keeps the profile locked.
        ApplicationEnabled = false;
        ApplicationE->setEnabled(false);
        break;
    case O::TLS: TLS = value; break;
    case O::ShowAllCerts:
        ShowAllCerts = true;
        try {
            // FormShow filled the list before reading the command line, with ShowAllCerts still
            // false, so it must be fetched again for the option to take effect.
            FillCertificateList();
        } catch (const std::exception &e) {
            ShowErrorBox(QStringLiteral("Error loading client certificates: ") + QString::fromUtf8(e.what()));
        }
        break;
    case O::NoAddinInstall: DisableAddinsCB->setChecked(true); break;
    case O::NoAddinDowngrade: NoAddinsDownGrade = true; break;
    case O::Database: SQLDatabaseNameE->setText(value); break;
    case O::DefaultColor: SetColorBoxValue(value); break;
    case O::DatabaseServer: SQLServerNameE->setText(value); break;
    case O::Project: {
        static const QStringList production{QStringLiteral("P"), QStringLiteral("PROD"), QStringLiteral("PRODUCTION"),
                                            QStringLiteral("PRODUKCIJA")};
        static const QStringList test{QStringLiteral("T"), QStringLiteral("TEST")};
        static const QStringList development{QStringLiteral("D"), QStringLiteral("DEV"), QStringLiteral("DEVELOP"),
                                             QStringLiteral("RAZVOJ")};
        static const QStringList standard{QStringLiteral("STAND"), QStringLiteral("STANDARD")};
        // Short and long spellings lead to the four fixed entries: "PROD" selects 2, "T" 1, "DEV"
        // 0 and "STAND" 3. The comparison heeds case. Other text is searched among the entries and
        // appended if absent, which lets an installation use an environment name of its own.
        if (production.contains(value))
            VersionTypeCombo->setCurrentIndex(2);
        else if (test.contains(value))
            VersionTypeCombo->setCurrentIndex(1);
        else if (development.contains(value))
            VersionTypeCombo->setCurrentIndex(0);
        else if (standard.contains(value))
            VersionTypeCombo->setCurrentIndex(3);
        else {
            int index = VersionTypeCombo->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (index < 0) {
                VersionTypeCombo->addItem(value);
                index = VersionTypeCombo->count() - 1;
            }
            VersionTypeCombo->setCurrentIndex(index);
        }
        break;
    }
    case O::Only: OnlyServerType = value; break;
    case O::Proxy:
        // Choosing index 2 makes the change handler show the address field that the next line
        // fills.
        ProxyTypeE->setCurrentIndex(2);
        ProxyE->setText(value);
        break;
    case O::NoProxy: ProxyTypeE->setCurrentIndex(1); break;
    default: break; // the certificate installs: passed over with their value
    }
}

// ---- visibility, enabling, texts ------------------------------------------------------------------------

void TPrijavaForm::UpdateFieldVisibility()
{
    // Derives the visibility of each dependent field from two numbers, T for the connection and C
    // for the certificate mode. With T 3 and C 2, for instance, the user sees the certificate
    // list, the password, the secure address and the application id, but neither user name nor SQL
    // fields. Calling it repeatedly does no harm, since it depends only on the current state.
    const int T = ConnectionTypeIndex();
    const int C = CmbCert->currentIndex();
    const bool certShown = C == 1 || C == 2;
    SetVisible(ClientCertE, certShown);
    SetVisible(ClientCertL, certShown);
    SetVisible(CertDetailsL, false);
    const bool userShown = !certShown;
    for (QWidget *w : {static_cast<QWidget *>(UserNameE), static_cast<QWidget *>(UsernameL),
                       static_cast<QWidget *>(UseWindowsUserCB), static_cast<QWidget *>(UseWindowsUserL)})
        SetVisible(w, userShown);
    // The password accompanies a user name or the third certificate mode; certificate mode 1 is
    // the only one without it.
    const bool passwordShown = userShown || C == 2;
    SetVisible(PasswordE, passwordShown);
    SetVisible(PasswordL, passwordShown);
    // The echo mode of the field is the single record of whether the password is masked; the two
    // buttons are derived from it, so showing the field again keeps the user's last choice.
    const bool masked = PasswordE->echoMode() == QLineEdit::Password;
    SetVisible(BtnUnlockGeslo, passwordShown && masked);
    SetVisible(BtnLockGeslo, passwordShown && !masked);
    SetVisible(DCOMServerNameE, T == 0 || T == 4);
    SetVisible(LabelDCOM, T == 0 || T == 4);
    // One edit field serves both types, so its label has to say which meaning applies.
    LabelDCOM->setText(T == 4 ? QStringLiteral("Server Dll Location") : QStringLiteral("Server Name"));
    SetVisible(WEBServerUrlE, T == 1);
    SetVisible(WEBServerSUrlE, T == 2 || T == 3);
    SetVisible(OpenInBrowserBtn, T == 2 || T == 3);
    const bool web = T >= 1 && T <= 3;
    SetVisible(LabelHTTP, web);
    SetVisible(ProxyTypeE, web);
    SetVisible(ProxyL, web);
    SetVisible(ProxyE, web && ProxyTypeE->currentIndex() == 2);
    SetVisible(VersionTypeCombo, AdvancedAllowed && T != 3);
    // The combo is hidden for dvWeb, so its value is fixed to STANDARD. VersionTypeCombo has no
    // change handler connected, so this does not call the method again.
    if (T == 3)
        VersionTypeCombo->setCurrentIndex(3);
    SetVisible(ApplicationIdE, T == 3);
    SetVisible(SQLServerNameE, T != 3);
    SetVisible(SQLDatabaseNameL, T != 3);
    SetVisible(SQLDatabaseNameE, T != 3);
    // The SQL server name and the application id share a row and a label. One of the two fields is
    // shown, and the caption changes with it.
    SQLServerNameL->setText(T == 3 ? QStringLiteral("Application") : QStringLiteral("SQL Server Name"));
    // Before the dialog is on screen the height is left alone; FormShow sets it at its end through
    // HideAdvancedBtnClick.
    if (isVisible())
        ResizeToContent();
}

void TPrijavaForm::EnableControls(bool Enable)
{
    // R marks a repeated log-in, V advanced rights, P a free choice of profile, and G that only
    // the password of a given user is wanted. With G set, just the first group below stays usable:
    // password, certificate label and buttons. At a first log-in without advanced rights the user
    // can change name, language and proxy, but not the server or the connection type.
    const bool R = RepeatedLogin, V = AdvancedAllowed, P = ApplicationEnabled, G = !GetPwdForUser.isEmpty();
    auto enable = [](std::initializer_list<QWidget *> controls, bool on) {
        for (QWidget *w : controls)
            w->setEnabled(on);
    };
    enable({PasswordE, PasswordL, ClientCertL, NextBtn, CancelBtn, ShowAdvancedBtn, HideAdvancedBtn}, Enable);
    enable({UsernameL, CertDetailsL}, Enable && !G);
    enable({ApplicationE}, Enable && P && !G);
    enable({UserNameE, ColorBox, LanguageE, ClientCertE, ProxyTypeE, ProxyE, PosodobiChk}, Enable && !R && !G);
    enable({DCOMServerNameE, WEBServerUrlE, WEBServerSUrlE, ConnectionTypeE, SQLServerNameE, SQLDatabaseNameE,
            VersionTypeCombo, ApplicationIdE, DebugModeCB, CmbCert, SetAsDefaultBtn, DeleteBtn},
           Enable && V && !R && !G);
    enable({SaveToRegistryBtn, DisableAddinsCB, PrevajanjeCB, DocumentImportDefaultCB}, Enable && P && !R && !G);
    enable({UseWindowsUserCB}, Enable && P && V && !R && !G);
    // The web application has no environment of its own choice (UpdateFieldVisibility hides it there).
    VersionTypeCombo->setVisible(V && ConnectionTypeIndex() != 3);
    // The password field is forced into view even if the certificate mode had hidden it, because
    // it is the only thing asked for. LocalizeCaptions applies the same subtitle, so a change of
    // language keeps it.
    if (G) {
        PasswordL->show();
        PasswordE->show();
        SubtitleM->setPlainText(Localize(1053, QStringLiteral("Vpišite še vaše geslo in kliknite gumb \"Vstopi >\".")));
        if (isVisible())
            UpdateHeaderHeight();
    }
}

void TPrijavaForm::LocalizeCaptions() { LocalizeCaptions(CurLanguage); }

void TPrijavaForm::LocalizeCaptions(const QString &LanguageCode)
{
    if (!LoginRequestDoc)
        return; // the base's constructor: the form's controls do not exist yet
    // Must come before the texts below, since Localize reads CurLanguage and not the parameter.
    CurLanguage = LanguageCode;
    FallbackLanguage = LanguageCode;
    UseQtTranslationsFor(LanguageCode);
    // The built-in translations end with the short program name; the title names dvAppName instead.
    auto withName = [this](int id, const QString &def) {
        // Cuts the two letters but keeps the blank: "Prijava v dv" becomes "Prijava v ", and
        // dvAppName follows. The default text already ends with the blank, so nothing is cut from
        // it.
        QString text = Localize(id, def);
        if (text.endsWith(QLatin1String(" dv")))
            text.chop(2);
        return text + dvAppName;
    };
    setWindowTitle(RepeatedLogin ? Localize(22, QStringLiteral("Ponovna prijava"))
                                 : withName(24, QStringLiteral("Prijava v ")));
    Title->setText(RepeatedLogin ? withName(23, QStringLiteral("Ponovna prijava v "))
                                 : withName(25, QStringLiteral("Prijava v ")));
    if (RepeatedLogin)
        SubtitleM->setPlainText(Localize(26, QStringLiteral("Vaša seja je potekla. Če želite nadaljevati z delom, se "
                                                            "morate znova prijaviti.")));
    else if (Shown(ClientCertE))
        SubtitleM->setPlainText(Localize(27, QStringLiteral("Izberite vaše digitalno potrdilo in kliknite gumb \"Vstopi >\".")));
    else
        SubtitleM->setPlainText(Localize(28, QStringLiteral("Vpišite uporabniško ime in geslo in kliknite gumb \"Vstopi >\".")));
    // Comes after the choice above in order to override it: a request for the password alone
    // matters more than the log-in method.
    if (!GetPwdForUser.isEmpty())
        SubtitleM->setPlainText(Localize(1053, QStringLiteral("Vpišite še vaše geslo in kliknite gumb \"Vstopi >\".")));
    ApplicationL->setText(QStringLiteral("Profil"));
    UsernameL->setText(Localize(29, QStringLiteral("Uporabniško ime")));
    PasswordL->setText(Localize(30, QStringLiteral("Geslo")));
    ClientCertL->setText(Localize(31, QStringLiteral("Digitalno potrdilo")));
    ClientCertL->setToolTip(Localize(862, QStringLiteral("Kliknite tukaj za podrobnosti digitalnega potrdila")));
    AdvancedPageControl->setTabText(AdvancedPageControl->indexOf(BaseTab), Localize(32, QStringLiteral("Parametri")));
    AdvancedPageControl->setTabText(AdvancedPageControl->indexOf(ConnectionTab), Localize(33, QStringLiteral("Povezava")));
    DigitalnoPotrdiloL->setText(Localize(35, QStringLiteral("Prijava z digitalnim potrdilom")));
    UseWindowsUserL->setText(Localize(38, QStringLiteral("Trenutno prijavljeni uporabnik")));
    DisableAddinsL->setText(Localize(863, QStringLiteral("Ne nameščaj dv dodatkov")));
    DocumentImportDefaultL->setText(Localize(850, QStringLiteral("Privzeti za import dokumentov")));
    DebugModeL->setText(Localize(39, QStringLiteral("\"Debug\" način")));
    PosodobiL->setText(Localize(40, QStringLiteral("Posodobi")));
    PrevajanjeL->setText(Localize(41, QStringLiteral("Prevajanje")));
    LanguageL->setText(Localize(42, QStringLiteral("Jezik")));
    DefaultColorL->setText(Localize(43, QStringLiteral("Privzeta barva")));
    DeleteBtn->setToolTip(Localize(46, QStringLiteral("Briši nastavitve")));
    SetAsDefaultBtn->setToolTip(Localize(47, QStringLiteral("Nastavi privzete nastavitve")));
    SaveToRegistryBtn->setToolTip(Localize(48, QStringLiteral("Shrani nastavitve")));
    ShowAdvancedBtn->setText(Localize(49, QStringLiteral("Dodatno >")));
    HideAdvancedBtn->setText(Localize(50, QStringLiteral("< Dodatno")));
    OpenInBrowserBtn->setToolTip(Localize(1616, QStringLiteral("Odpri v brskalniku")));
    PriorBtn->setText(Localize(177, QStringLiteral("< Nazaj")));
    NextBtn->setText(Localize(53, QStringLiteral("Vstopi  >")));
    CancelBtn->setText(Localize(126, QStringLiteral("Prekliči")));
    // Renames entries in place and leaves their indexes alone. Signals are blocked so that a mere
    // translation does not pass for a change by the user. The loop stops at the shorter of the two
    // lists, so appended entries keep their text and a translation with too few parts does no
    // damage.
    auto setItems = [](QComboBox *combo, const QStringList &items) {
        const int index = combo->currentIndex();
        const QSignalBlocker block(combo);
        for (int i = 0; i < items.size() && i < combo->count(); ++i)
            combo->setItemText(i, items[i]);
        combo->setCurrentIndex(index);
    };
    setItems(ProxyTypeE, Localize(243, QStringLiteral("PRIVZETO;ZAOBIDI;UPORABI")).split(QLatin1Char(';')));
    {
        // The text must be read before the entries are renamed. It is then turned back into its
        // native name and selected again in the new language, which also finds or adds the
        // translated form of an environment outside the four fixed ones.
        const QString old = VersionTypeCombo->currentText();
        setItems(VersionTypeCombo, Localize(762, QStringLiteral("RAZVOJ;TEST;PRODUKCIJA;STANDARD")).split(QLatin1Char(';')));
        if (!old.isEmpty())
            SelectEnvironment(NativeProjectName(old));
    }
    setItems(CmbCert, {Localize(1630, QStringLiteral("Ne")), Localize(1631, QStringLiteral("Da")),
                       Localize(1632, QStringLiteral("Da + geslo"))});
    const bool wide = LanguageCode == QLatin1String("USA") || LanguageCode == QLatin1String("ARB") ||
                      LanguageCode == QLatin1String("PRT");
    CmbCert->setFixedWidth(wide ? 104 : 89);
    // The running program's own version: the one its file carries, without reading the file.
    const QString fileVersion = ClientVersion::Version();
    // With a system version the text reads like "ver. 5 (1.2)", the part in brackets being the
    // program's own version; without one, only the bracketed part follows "ver.".
    ClientVersionL->setText(SystemVersion.isEmpty() ? QStringLiteral("ver. (") + fileVersion + QLatin1Char(')')
                                                    : QStringLiteral("ver. ") + SystemVersion + QStringLiteral(" (") +
                                                              fileVersion + QLatin1Char(')'));
    // The label lies in no layout, so it has to be resized by hand whenever its text changes
    // length.
    ClientVersionL->adjustSize();
    if (isVisible())
        UpdateHeaderHeight();
}

// ---- focus, advanced page, password, certificates -------------------------------------------------------

void TPrijavaForm::FocusByRule(bool closeUp)
{
    // Picks the field the user most likely needs next. A request for a password goes first; after
    // a profile is picked (closeUp) the focus goes to the user name or the certificate, even if a
    // name is already there. Otherwise an empty user name comes before the password, and the
    // certificate list is used when no user name is asked for.
    if (!GetPwdForUser.isEmpty()) {
        SafeSetFocus(PasswordE);
        return;
    }
    const bool userShown = Shown(UserNameE);
    if (closeUp) {
        SafeSetFocus(userShown ? static_cast<QWidget *>(UserNameE) : ClientCertE);
        return;
    }
    if (userShown)
        SafeSetFocus(UserNameE->text().isEmpty() ? UserNameE : PasswordE);
    else if (Shown(ClientCertE))
        SafeSetFocus(ClientCertE);
}

void TPrijavaForm::ResizeToContent()
{
    // Showing or hiding fields only marks the layout as outdated. Activating it first makes the
    // size hint below count the controls as they are now, not as they were.
    ContentArea()->layout()->activate();
    const int content = ContentArea()->layout()->sizeHint().height();
    // The width stays as the user left it. With a header of 60 and a content of 200 the height
    // becomes 60 + 200 + 46 = 306.
    resize(width(), HeaderPanel->height() + content + kFooterHeight);
}

void TPrijavaForm::ShowAdvancedBtnClick()
{
    BottomLine->hide();
    ShowAdvancedBtn->hide();
    // The panel must be shown before the resize, or its height would be missing from the sum.
    AdvancedPanel->show();
    ResizeToContent();
    FocusByRule();
    HideAdvancedBtn->show();
}

void TPrijavaForm::HideAdvancedBtnClick()
{
    BottomLine->show();
    // The focus leaves the advanced page before the page is hidden; otherwise Qt would pass it on
    // to some other control of its own choosing. The resize comes last, when the panel no longer
    // counts.
    FocusByRule();
    AdvancedPanel->hide();
    HideAdvancedBtn->hide();
    ShowAdvancedBtn->show();
    ResizeToContent();
}

void TPrijavaForm::TogglePassword()
{
    // The state is read once before it changes. If the field was masked, it becomes readable and
    // the "***" button replaces "abc"; if not, the reverse happens.
    const bool masked = PasswordE->echoMode() == QLineEdit::Password;
    PasswordE->setEchoMode(masked ? QLineEdit::Normal : QLineEdit::Password);
    BtnLockGeslo->setVisible(masked);
    BtnUnlockGeslo->setVisible(!masked);
}

void TPrijavaForm::OpenInBrowserBtnClick()
{
    // Uses the secure address field because UpdateFieldVisibility offers this button only for
    // HTTPS and dvWeb. An application id "ABC" adds "/?AppId=ABC" to the address.
    QString address = WEBServerSUrlE->text().trimmed();
    if (!ApplicationIdE->text().isEmpty())
        address += QStringLiteral("/?AppId=") + ApplicationIdE->text();
    // Only a web address opens: any other scheme could start a program.
    const QUrl url(address);
    // The scheme is compared without regard to case. An address typed without a scheme is refused
    // as well, since it matches neither of the two.
    if (!url.isValid() || (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 &&
                           url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)) {
        ShowInfoBox(QStringLiteral("\"%1\" is not a web address (http or https).").arg(address));
        return;
    }
    if (!QDesktopServices::openUrl(url))
        ShowErrorBox(QStringLiteral("The browser could not open \"%1\".").arg(address));
}

void TPrijavaForm::CertDetailsLClick()
{
    // The click comes from a label, which is not disabled by an empty list, so the selection has
    // to be checked here before a certificate is looked up.
    if (!Shown(ClientCertE) || ClientCertE->count() == 0 || ClientCertE->currentIndex() < 0)
        return;
    TNetClient client(nullptr, QCoreApplication::applicationDirPath());
    client.ShowCertificate(SelectedThumbprint());
}

void TPrijavaForm::FillCertificateList()
{
    // Clearing first means that a failing source leaves an empty list, not an outdated one. The
    // exception itself is left to the callers, which both show it.
    ClientCertE->clear();
    if (!InstalledCertificates)
        return;
    // Thumbprint and name are joined into one item value with "=". SelectedThumbprint,
    // UpdateCertificateHint and the search in FormShow all split it at the first "=", so the
    // thumbprint must come first.
    for (const TCertificateEntry &entry : InstalledCertificates(ShowAllCerts))
        ClientCertE->addItem(entry.DisplayName, entry.Thumbprint + QLatin1Char('=') + entry.DisplayName);
}

void TPrijavaForm::UpdateCertificateHint()
{
    const int index = ClientCertE->currentIndex();
    // Takes everything after the first "=", so a name that contains the sign itself stays whole:
    // "AB12=CN=Name" gives "CN=Name". Without a selection the old hint is removed.
    if (index >= 0 && index < ClientCertE->count())
        ClientCertE->setToolTip(ClientCertE->itemData(index).toString().section(QLatin1Char('='), 1));
    else
        ClientCertE->setToolTip(QString());
}
