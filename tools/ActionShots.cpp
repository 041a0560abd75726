// The wizards of the actions: one value of several kinds (a date and time, a date, a lookup, files), a new
// invoice's first wizard input as the demo asks it, a choice, the counting machine and a memo.
#include "tools/WindowShot.h"

#include "Client/actions/TActionWizards.h"
#include "Client/actions/TInputWizard.h"
#include "Client/actions/TMachineInputWizard.h"
#include "Client/edit/TClientEdit.h"
#include "Client/session/TksDM.h"

#include <QDir>
#include <QFile>

namespace {

TStandInLogOn &ActionLogOn(const QString &language)
{
    static TStandInLogOn logOn;
    logOn.LogIn(ShotUser(language));
    return logOn;
}

// A new invoice of the demo: its wizard inputs ask the partner, then the issue date.
int NewInvoiceShot(const QString &language)
{
    ActionLogOn(language);
    RegisterActionWizards();
    // The form stays to the program's end: it must not outlive the application as a static would.
    auto *form = new TClientEdit();
    const IXMLBody body = form->Request.Body();
    body.Set_Master_ksViewId(30);
    body.Set_MasterViewPosition(-1);
    body.Set_MasterViewIsInsert(true);
    form->DoOnFormShow(form, false);
    return 0;
}

int DateWizardShot(const QString &language)
{
    TInputWizard w(nullptr);
    w.Sfk = 3;
    w.Wizard.Title = TText{u"Datum izdaje", u"Issue date"}.In(language);
    w.Wizard.SubTitle = TText{u"Vpišite datum izdaje računa.", u"Enter the invoice's issue date."}.In(language);
    w.FieldCaption = TText{u"Datum izdaje:", u"Issue date:"}.In(language);
    w.Value = QStringLiteral("20261217");
    return w.ShowModal();
}

int LookupWizardShot(const QString &language)
{
    ActionLogOn(language);
    TInputWizard w(nullptr);
    w.Sfk = 1001;
    w.Wizard.Title = TText{u"Partner računa", u"Invoice partner"}.In(language);
    w.Wizard.SubTitle = TText{u"Izberite partnerja, ki mu izstavljate račun.", u"Choose the partner the invoice is for."}
                                .In(language);
    w.FieldCaption = TText{u"Partner:", u"Partner:"}.In(language);
    w.Value = QStringLiteral("1");
    return w.ShowModal();
}

int FilesWizardShot(const QString &language)
{
    static QTemporaryDir dir;
    QStringList files;
    for (const char *name : {"racun-2026-0142.pdf", "dobavnica-0142.pdf"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        if (f.open(QIODevice::WriteOnly))
            f.write("%PDF-1.4\n");
        files << f.fileName();
    }
    TInputWizard w(nullptr);
    w.Sfk = 93;
    w.DisplayWidth = 50;
    w.Wizard.Title = TText{u"Priloge", u"Attachments"}.In(language);
    w.Wizard.SubTitle = TText{u"Izberite datoteke, ki jih priložite dokumentu.", u"Choose the files to attach to the document."}
                                .In(language);
    w.FieldCaption = TText{u"Datoteke:", u"Files:"}.In(language);
    w.Value = files.join(QLatin1Char(';'));
    w.EmptyOk = true;
    return w.ShowModal();
}

int SelectWizardShot(const QString &language)
{
    TSelectWizard w(nullptr);
    w.Wizard.Title = TText{u"Način dostave", u"Delivery"}.In(language);
    w.Wizard.SubTitle = TText{u"Izberite, kako bo blago dostavljeno.", u"Choose how the goods are delivered."}.In(language);
    w.PickList = TText{u"Osebni prevzem;Dostava s kurirjem;Pošta Slovenije;Lastni prevoz;Dostava na dom",
                       u"Pick-up;Courier;Post;Own transport;Home delivery"}
                         .In(language);
    w.PickValues = QStringLiteral("1;2;3;4;5");
    w.DefaultValue = QStringLiteral("2");
    return w.ShowModal();
}

int MachineWizardShot(const QString &)
{
    TMachineInputWizard w(nullptr);
    return w.ShowModal();
}

int InputWizardShot(const QString &language)
{
    TInputWizard w(nullptr);
    w.Sfk = 24;
    w.Wizard.Title = TText{u"Datum dobave", u"Delivery date"}.In(language);
    w.Wizard.SubTitle = TText{u"Vpišite datum, ko bo blago dobavljeno.\nDatum mora biti v tekočem letu.",
                              u"Enter the date the goods are delivered.\nThe date must be in the current year."}
                                .In(language);
    w.Wizard.PriorBtnEnabled = true;
    w.FieldCaption = TText{u"Datum dobave:", u"Delivery date:"}.In(language);
    w.Value = QStringLiteral("20261218 00:00");
    w.TextAfter = TText{u"(llllmmdd uu:mm)", u"(yyyymmdd hh:nn)"}.In(language);
    w.Description = TText{u"Račun 2026-0142 za Trgovino Čebelica d.d.", u"Invoice 2026-0142 for Trgovina Čebelica d.d."}
                            .In(language);
    return w.ShowModal();
}

int MemoWizardShot(const QString &language)
{
    TMemoWizard w(nullptr);
    w.Wizard.Title = TText{u"Povzetek knjiženja", u"Posting summary"}.In(language);
    w.Wizard.SubTitle = TText{u"Preverite povzetek in potrdite knjiženje.", u"Check the summary and confirm the posting."}
                                .In(language);
    w.Wizard.PriorBtnEnabled = true;
    w.Wizard.PriorCaption = ::DoLocalize(177, QStringLiteral("< Nazaj"));
    w.Wizard.NextCaption = ::DoLocalize(176, QStringLiteral("Naprej >"));
    w.MemoTakesSampleFont = true;
    w.Text = TText{u"Račun        Partner                      Znesek\r\n"
                   u"2026-0142    Trgovina Čebelica d.d.      1.250,00\r\n"
                   u"2026-0143    Mlin Kranj d.o.o.             384,20\r\n"
                   u"----------------------------------------------\r\n"
                   u"Skupaj                                   1.634,20",
                   u"Invoice      Partner                      Amount\r\n"
                   u"2026-0142    Trgovina Čebelica d.d.      1,250.00\r\n"
                   u"2026-0143    Mlin Kranj d.o.o.             384.20\r\n"
                   u"----------------------------------------------\r\n"
                   u"Total                                    1,634.20"}
                     .In(language);
    w.SaveVisible = w.PrintVisible = true;
    w.SaveCaption = ::DoLocalize(786, QStringLiteral("Shrani"));
    w.PrintCaption = ::DoLocalize(78, QStringLiteral("Natisni"));
    return w.ShowModal();
}

} // namespace

std::vector<TShot> ActionShots()
{
    return {
        {"input-wizard", nullptr, InputWizardShot},
        {"input-wizard-date", nullptr, DateWizardShot},
        {"input-wizard-new-invoice", nullptr, NewInvoiceShot},
        {"input-wizard-lookup", nullptr, LookupWizardShot},
        {"input-wizard-files", nullptr, FilesWizardShot},
        {"select-wizard", nullptr, SelectWizardShot},
        {"machine-wizard", nullptr, MachineWizardShot},
        {"memo-wizard", nullptr, MemoWizardShot},
    };
}
