// The wizards of the actions: one value, a memo.
#include "tools/WindowShot.h"

#include "Client/actions/TActionWizards.h"
#include "Client/session/TksDM.h"

namespace {

int InputWizardShot(const QString &language)
{
    TInputWizard w(nullptr);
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
        {"memo-wizard", nullptr, MemoWizardShot},
    };
}
