/*
 * Finds the text for an id in the wanted language, fills in its arguments, and replaces encoded
 * segments that carry such ids inside other text. LocalizeTextFrom chooses the source: an open
 * table first, then the client's own rows, then the built-in rows while no table is open, and
 * otherwise the caller's default. SetLocalizationSource stores the language and table LocalizeText
 * works with, under a lock. ResolveSegments takes each segment apart and passes its pieces to
 * LocalizeTextFrom, and LocalizeEncodedText expands the date, time and number markers afterwards.
 */
#include "Client/helpers/kLocalization.h"

#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kTextEscapes.h"
#include "Platform/rtl/NumberFormat.h"

#include <QHash>

#include <algorithm>
#include <mutex>

namespace {

// One row of the built-in arrays. The arrays are only the source: AddRows copies them into a hash,
// and lookups go there.
struct BuiltInRow
{
    int Id;
    const char16_t *Text;
};

// The texts shown before the session's table is loaded: log-in, wizard base, start-up and
// synchronisation. Ids 18 to 21 exist in English only.
const BuiltInRow EnglishRows[] = {
    {1, u"Connection to server..."},
    {2, u"Synchronizing client and server..."},
    {3, u"Username not entered."},
    {4, u"Certificate not selected."},
    {6, u"Parameters not entered properly: %s1%."},
    {7, u"Please type the name of application set."},
    {8, u"Set could not be saved. Check your registry permissions."},
    {9, u"Settings saved under %s1%."},
    {10, u"\"%s1%\" was set as default."},
    {11, u"Do you realy want to delete %s1%?"},
    {15, u"Log on to dv failed: %s1%"},
    {16, u"The system is trying to synchronize client and server.\r\nPlease close all dv programs and click \"Ok\"."},
    {17, u"Client and server could not be synchronized."},
    {18, u"Repeated log on to dv 'Version Client'"},
    {19, u"Repeated log on to dv 'Version Client'"},
    {20, u"Log on to dv 'Version Client'"},
    {21, u"Log on to dv 'Version Client'"},
    {22, u"Repeated log on to dv"},
    {23, u"Repeated log on to dv"},
    {24, u"Log on to dv"},
    {25, u"Log on to dv"},
    {26, u"Your session expired. Logon again to continue."},
    {27, u"Select your certificate and click \"Enter >\"."},
    {28, u"Enter your username and password and click \"Enter >\"."},
    {29, u"Username"},
    {30, u"Password"},
    {31, u"Certificate"},
    {32, u"Parameters"},
    {33, u"Connection"},
    {35, u"Log on with digital certificate"},
    {38, u"Currently logged user"},
    {39, u"Debug mode"},
    {40, u"Update local data"},
    {41, u"Translation"},
    {42, u"Language"},
    {43, u"Default color"},
    {46, u"Delete this set"},
    {47, u"Set as default set"},
    {48, u"Save this set"},
    {49, u"Advanced >"},
    {50, u"< Advanced"},
    {51, u"No connection"},
    {53, u"Enter >"},
    {61, u"Data not shown"},
    {63, u"Treeview"},
    {64, u"Editng treeview"},
    {65, u"Messages"},
    {66, u"On left"},
    {67, u"Hide"},
    {68, u"Up"},
    {69, u"Backward"},
    {70, u"Forward"},
    {71, u"Calculator"},
    {72, u"Check signature for digitally signed document"},
    {73, u"Change password"},
    {74, u"Debug mode"},
    {75, u"Get new local metadata"},
    {76, u"About form"},
    {77, u"Preview"},
    {78, u"Print"},
    {79, u"Generate/attach document"},
    {80, u"Send by e-mail"},
    {82, u"Below"},
    {83, u"Visibility for treeview and messages"},
    {84, u"Find"},
    {85, u"Refresh"},
    {87, u"Containes ..."},
    {88, u"Ends with ..."},
    {89, u"Equals ..."},
    {90, u"Starts with ..."},
    {91, u"Move up"},
    {92, u"Move down"},
    {93, u"Select"},
    {94, u"Select All"},
    {95, u"Deselect All"},
    {96, u"First"},
    {97, u"Prior"},
    {98, u"Next"},
    {99, u"Last"},
    {100, u"Insert"},
    {101, u"Delete"},
    {102, u"Edit"},
    {103, u"Confirm"},
    {104, u"Cancel"},
    {105, u"Refresh"},
    {108, u"Confirm"},
    {109, u"Close"},
    {110, u"Save"},
    {111, u"Export"},
    {112, u"Copy"},
    {113, u"Previous record"},
    {114, u"Next record"},
    {115, u"Open ..."},
    {116, u"New record"},
    {117, u"Duplicate record"},
    {118, u"Print"},
    {119, u"Preview"},
    {120, u"Generate document"},
    {121, u"Send by e-mail"},
    {122, u"Delete record"},
    {124, u"Ok"},
    {125, u"Delete"},
    {126, u"Cancel"},
    {127, u"Add"},
    {128, u"Remove"},
    {129, u"Select"},
    {176, u"Next >"},
    {177, u"< Back"},
    {178, u"Synchronizing client and server local data..."},
    {179, u"Synchronizing client and server system data..."},
    {243, u"DEFAULT;BYPASS;SET"},
    {441, u"Error"},
    {442, u"Message"},
    {443, u"Warning"},
    {444, u"Confirmation"},
    {644, u"Synchronization of file %s1% in progress ..."},
    {762, u"DEVELOPMENT;TEST;PRODUCTION;STANDARD"},
    {838, u"Application name cannot contain character %s1%."},
    {850, u"Default for importing documents"},
    {851, u"Installation in progress..."},
    {852, u"Installation completed successfully."},
    {862, u"Click here to view certificate properties"},
    {863, u"Do not install dv addins"},
    {1014, u"Additional Proxy Settings"},
    {1016, u"Use Proxy Authentication"},
    {1053, u"Additionally enter your user password and click \"Enter >\"."},
    {1055, u"Do you want to save the application for all users?"},
    {1605, u"Client could not be synchronized because you do not have sufficient rights in the folder.\r\nContact your IT department."},
    {1606, u"File %s1% could not be synchronized because you do not have sufficient rights in the folder.\r\nContact your IT department."},
    {1616, u"Open in browser"},
    {1630, u"No"},
    {1631, u"Yes"},
    {1632, u"Yes + password"},
};

// The texts of the ids the client adds: the server's table does not know them, so they are given here in
// Slovenian (the callers' defaults) and in English.
struct ClientTextRow
{
    // Must be one of the ids from kClientTextIds.h. The first row with an id is the one found, so
    // a second row with the same id would have no effect.
    int Id;
    // Used for the language "SVN" only.
    const char16_t *Slovenian;
    // Used for every other language that is not empty, Croatian and Serbian included, as these
    // rows have no further translations.
    const char16_t *English;
};
// Both texts of a row must use the same argument numbers, since the callers pass one list whatever
// the language. The order inside a text is free: the row for the signed XML document names %s2%
// before %s1%.
const ClientTextRow ClientTextRows[] = {
    {kInvalidDurationTextId, u"Neveljavno trajanje", u"Invalid duration"},
    {kValueAboveMinimumTextId, u"Vrednost mora biti večja od %s1%.", u"The value must be greater than %s1%."},
    {kInvalidNumberTextId, u"Neveljavno število", u"Invalid number"},
    {kBarcodePrintTextId, u"Izpiši črtno kodo (barcode)", u"Print as a barcode"},
    {kRefusedPageAddressTextId, u"Naslova \"%s1%\" ni mogoče odpreti.", u"The address \"%s1%\" cannot be opened."},
    {kConfirmLinkActivityTextId, u"Povezava želi izvesti aktivnost \"%s1%\". Jo izvedem?",
     u"The link wants to run the activity \"%s1%\". Run it?"},
    {kPathOutsideRootsTextId, u"Pot \"%s1%\" ni v nobeni od map, s katerimi sme strežnik delati. Zahteva je zavrnjena.",
     u"The path \"%s1%\" is in none of the folders the server may work with. The request was refused."},
    {kConfirmOpenFileTextId, u"Strežnik želi odpreti datoteko\n\"%s1%\"\nAli jo želite odpreti?",
     u"The server wants to open the file\n\"%s1%\"\nDo you want to open it?"},
    {kConfirmRunFileTextId, u"Strežnik želi zagnati program\n\"%s1%\"\nin počakati, da se konča. Ali ga želite zagnati?",
     u"The server wants to run the program\n\"%s1%\"\nand wait for it to end. Do you want to run it?"},
    {kConfirmFileCaptionTextId, u"Potrditev", u"Confirmation"},
    {kConfirmOpenLinkTextId, u"Besedilo \"%s1%\" ni spletni ali e-poštni naslov. Ga odprem?",
     u"The text \"%s1%\" is not a web or e-mail address. Open it?"},
    {kUserPhoneCaptionTextId, u"Uporabnik (telefon)", u"User (phone)"},
    {kFieldsItemTextId, u"<Polja>", u"<Fields>"},
    {kActivitiesCaptionTextId, u"Aktivnosti", u"Activities"},
    {kServerSignedXmlTextId, u"Strežnik je ob %s2% dal podpisati dokument XML %s1% s potrdilom seje.",
     u"At %s2% the server had the XML document %s1% signed with the session's certificate."},
    {kPictureCopyTextId, u"&Kopiraj", u"&Copy"},
    {kPictureCutTextId, u"&Izreži", u"Cu&t"},
    {kPicturePasteTextId, u"&Prilepi", u"&Paste"},
    {kPictureInsertTextId, u"Vstavi iz datoteke ...", u"Insert from file ..."},
    {kPictureSaveTextId, u"Shrani v datoteko ...", u"Save to file ..."},
    {kFileNotWrittenTextId, u"Datoteke \"%s1%\" ni bilo mogoče zapisati.", u"The file \"%s1%\" could not be written."},
    {kFileNotReadTextId, u"Datoteke \"%s1%\" ni bilo mogoče prebrati.", u"The file \"%s1%\" could not be read."},
    {kWordConversionNeedsOfficeTextId, u"Pretvorba predloge Word ni mogoča: LibreOffice (soffice) ni nameščen.",
     u"The Word template cannot be converted: LibreOffice (soffice) is not installed."},
    {kActionFailedTextId, u"Dejanje \"%s1%\" ni uspelo.", u"The action \"%s1%\" failed."},
    {kUnnamedActionFailedTextId, u"Dejanje ni uspelo.", u"The action failed."},
    {kFailureReasonTextId, u"Vzrok: %s1%", u"Reason: %s1%"},
    {kFailureAdviceTextId,
     u"Odpravite vzrok in poskusite znova. Če se napaka ponavlja, jo sporočite skrbniku sistema.",
     u"Remove the cause and try again. If the error persists, report it to your system administrator."},
    {kDiskFullTextId, u"Datoteke \"%s1%\" ni bilo mogoče zapisati: na disku ni več prostora.",
     u"The file \"%s1%\" could not be written: the disk is full."},
    {kFileWriteFailedTextId, u"Datoteke \"%s1%\" ni bilo mogoče zapisati: %s2%", u"The file \"%s1%\" could not be written: %s2%"},
    {kReplyCutTextId, u"Povezava s strežnikom se je prekinila po %s1% od %s2% bajtov odgovora.",
     u"The connection closed after %s1% of %s2% bytes of the reply."},
    {kInvalidDataPacketTextId, u"Neveljaven paket podatkov",
     u"Invalid data packet"},
    {kHostNotResolvedTextId, u"Imena ali naslova strežnika ni bilo mogoče razrešiti",
     u"The server name or address could not be resolved"},
    {kProxyNotResolvedTextId, u"Imena posredniškega strežnika ni bilo mogoče razrešiti",
     u"The proxy server name could not be resolved"},
    {kNoConnectionTextId, u"Povezave s strežnikom ni bilo mogoče vzpostaviti",
     u"A connection with the server could not be established"},
    {kTimedOutTextId, u"Strežnik v dovoljenem času ni odgovoril",
     u"The operation timed out"},
    {kCertNameTextId, u"Ime v potrdilu strežnika se ne ujema z njegovim naslovom",
     u"The certificate's CN name does not match the passed value"},
    {kCertDateTextId, u"Potrdilo strežnika še ni ali ni več veljavno",
     u"The date in the certificate is invalid or has expired"},
    {kCertIssuerTextId, u"Izdajatelj potrdila strežnika ni veljaven ali ni pravi",
     u"The certificate authority is invalid or incorrect"},
    {kSecureChannelTextId, u"Napaka v varnem kanalu do strežnika",
     u"An error occurred in the secure channel support"},
    {kConnectionBrokenTextId, u"Povezava s strežnikom se je nepričakovano prekinila",
     u"The connection with the server was terminated abnormally"},
    {kOutOfMemoryTextId, u"Zmanjkalo je pomnilnika",
     u"Out of memory"},
    {kRequestFailedTextId, u"Zahteva strežniku ni uspela",
     u"The request to the server failed"},
    {kRequestBusyTextId, u"Strežnik še obdeluje prejšnjo zahtevo (%s1%). Počakajte, da se konča, ali jo prekinite.",
     u"The server is still working on the previous request (%s1%). Wait for it to end or cancel it."},
    {kWaitingForServerTextId, u"Čakam na odgovor strežnika ...",
     u"Waiting for the server's answer ..."},
    {kWaitCancelTextId, u"Prekliči",
     u"Cancel"},
    {kNotCurrentTextId, u"Podatki niso osveženi: %s1%",
     u"The data is not current: %s1%"},
    {kReloadAfterConflictTextId,
     u"Vaše vrednosti so ostale v obrazcu. Osvežim zapis s podatki s strežnika? Vaše spremembe bodo pri tem izgubljene.",
     u"Your values are still in the form. Refresh the record with the server's data? Your changes will then be lost."},
    {kMoveFailedTextId, u"Datoteke \"%s1%\" ni bilo moč premakniti v \"%s2%\".",
     u"The file \"%s1%\" could not be moved to \"%s2%\"."},
    {kDatabaseNameRefusedTextId,
     u"Ime baze \"%s1%\" ni ime ene mape, zato datoteke te baze ne morejo imeti svoje mape. Zahteva je zavrnjena.",
     u"The database name \"%s1%\" is not the name of one folder, so the database's files cannot have a folder of "
     u"their own. The request was refused."},
    {kFileRootRefusedTextId,
     u"Mape \"%s1%\" strežnik ne sme uporabljati za datoteke: v njej so datoteke, ki jih program ali namizje "
     u"bere ob zagonu.",
     u"The server may not use the folder \"%s1%\" for files: it holds files the program or the desktop reads at "
     u"start-up."},
    {kConfirmFileRootTextId,
     u"Strežnik želi za datoteke uporabljati mapo\n\"%s1%\"\nki ni med dokumenti, podatki ali začasnimi "
     u"datotekami. Ali to dovolite?",
     u"The server wants to use the folder\n\"%s1%\"\nfor files, which is not among your documents, data or "
     u"temporary files. Do you allow it?"},
    {kTempFolderRefusedTextId, u"Začasne mape \"%s1%\" ni mogoče uporabiti: %s2%",
     u"The temporary folder \"%s1%\" cannot be used: %s2%"},
    {kPageMessageRefusedTextId, u"Stran z drugega strežnika ne more upravljati programa.",
     u"A page of another server cannot steer the program."},
    {kAddinListFailedTextId, u"Seznama dodatkov ni bilo mogoče dobiti s strežnika: %s1%",
     u"The list of add-ins could not be fetched from the server: %s1%"},
    {kRequiredValueTextId, u"Podatek \"%s1%\" je obvezen.", u"The value \"%s1%\" is required."},
    {kFilterItemSeparatorTextId, u"Vrednost ne sme vsebovati znaka \";\".", u"The value must not contain \";\"."},
    {kCollectorConnectionMissingTextId, u"Poročilo bere podatke iz zbirke, povezava do nje (SQLConnectionString) pa ni nastavljena.",
     u"The report reads its data from a database, but no connection to it (SQLConnectionString) is set."},
    {kPreviewWatermarkFailedTextId, u"Predogleda ni mogoče odpreti: vodnega žiga ni bilo mogoče dodati.",
     u"The preview cannot be opened: its watermark could not be added."},
};

// Gives null for an id that is not the client's own, which sends LocalizeTextFrom on to the
// built-in rows. The scan is linear. The row found is static, so the pointer stays valid.
const ClientTextRow *FindClientTextRow(int id)
{
    for (const ClientTextRow &r : ClientTextRows)
        if (r.Id == id)
            return &r;
    return nullptr;
}

// There is no fallback from here to the English rows: an id missing in this array, such as 18,
// leaves the caller's default text. A row added to the English array therefore needs a counterpart
// here.
const BuiltInRow CroatianRows[] = {
    {1, u"Povezivanje sa serverom..."},
    {2, u"Usklađivanje klijenta i servera"},
    {3, u"Korisničko ime nije vpisano"},
    {4, u"Certifikat nije odabran."},
    {6, u"Parametri nisu ispravno uneseni: %s1%."},
    {7, u"Molimo upišite naziv skupa aplikacije."},
    {8, u"Skup nije moguće spremiti. Provjerite dozvole u registru."},
    {9, u"Postavke spremljene pod %s1%."},
    {10, u"\"%s1%\" je postavljen kao zadani."},
    {11, u"Želite li zaista izbrisati %s1%?"},
    {15, u"Prijava u dv nije uspjela: %s1%"},
    {16, u"Sustav pokušava uskladiti klijenta i server.\r\nZatvorite sve dv programe i kliknite \"Ok\"."},
    {17, u"Klijenta i server nije bilo moguće uskladiti."},
    {22, u"Ponovna prijava u dv"},
    {23, u"Ponovna prijava u dv"},
    {24, u"Prijava u dv"},
    {25, u"Prijava u dv"},
    {26, u"Vaša sesija se je istekla. Prijavite se ponovno."},
    {27, u"Odaberite svoj certifikat i kliknite \"Ulaz >\"."},
    {28, u"Upišite korisničko ime i lozinku i kliknite \"Ulaz >\"."},
    {29, u"Korisničko ime"},
    {30, u"Lozinka"},
    {31, u"Certifikat"},
    {32, u"Parametri"},
    {33, u"Veza"},
    {35, u"Prijava s digitalnim certifikatom"},
    {38, u"Trenutno prijavljeni korisnik"},
    {39, u"Način otklanjanja pogrešaka"},
    {40, u"Ažuriraj lokalne podatke"},
    {41, u"Prijevod"},
    {42, u"Jezik"},
    {43, u"Zadana boja"},
    {46, u"Izbriši ovaj skup"},
    {47, u"Postavi kao zadani skup"},
    {48, u"Spremi ovaj skup"},
    {49, u"Napredno >"},
    {50, u"< Napredno"},
    {51, u"Nema veze"},
    {53, u"Ulaz >"},
    {61, u"Podaci nisu prikazani"},
    {63, u"Stablo"},
    {64, u"Uređivanje stabla"},
    {65, u"Poruke"},
    {66, u"Lijevo"},
    {67, u"Sakrij"},
    {68, u"Gore"},
    {69, u"Natrag"},
    {70, u"Naprijed"},
    {71, u"Kalkulator"},
    {72, u"Provjeri potpis digitalno potpisanog dokumenta"},
    {73, u"Promjena lozinke"},
    {74, u"Način otklanjanja pogrešaka"},
    {75, u"Dohvati nove lokalne metapodatke"},
    {76, u"O programu"},
    {77, u"Pregled"},
    {78, u"Ispis"},
    {79, u"Generiraj/priloži dokument"},
    {80, u"Pošalji e-poštom"},
    {82, u"Ispod"},
    {83, u"Vidljivost stabla i poruka"},
    {84, u"Traži"},
    {85, u"Osvježi"},
    {87, u"Sadrži ..."},
    {88, u"Završava s ..."},
    {89, u"Jednako ..."},
    {90, u"Počinje s ..."},
    {91, u"Pomakni gore"},
    {92, u"Pomakni dolje"},
    {93, u"Odaberi"},
    {94, u"Odaberi sve"},
    {95, u"Poništi odabir svih"},
    {96, u"Prvi"},
    {97, u"Prethodni"},
    {98, u"Sljedeći"},
    {99, u"Zadnji"},
    {100, u"Umetni"},
    {101, u"Izbriši"},
    {102, u"Uredi"},
    {103, u"Potvrdi"},
    {104, u"Odustani"},
    {105, u"Osvježi"},
    {108, u"Potvrdi"},
    {109, u"Zatvori"},
    {110, u"Spremi"},
    {111, u"Izvoz"},
    {112, u"Kopiraj"},
    {113, u"Prethodni zapis"},
    {114, u"Sljedeći zapis"},
    {115, u"Otvori ..."},
    {116, u"Novi zapis"},
    {117, u"Dupliciraj zapis"},
    {118, u"Ispis"},
    {119, u"Pregled"},
    {120, u"Generiraj dokument"},
    {121, u"Pošalji e-poštom"},
    {122, u"Izbriši zapis"},
    {124, u"Ok"},
    {125, u"Izbriši"},
    {126, u"Odustani"},
    {127, u"Dodaj"},
    {128, u"Ukloni"},
    {129, u"Odaberi"},
    {176, u"Dalje >"},
    {177, u"< Natrag"},
    {178, u"Usklađivanje lokalnih podataka klijenta i servera..."},
    {179, u"Usklađivanje sistemskih podataka klijenta i servera..."},
    {243, u"DEFAULT;BYPASS;UPOTREBI"},
    {441, u"Greška"},
    {442, u"Poruka"},
    {443, u"Opozorjenje"},
    {444, u"Potvrda"},
    {644, u"Usklađivanje datoteke %s1% u tijeku ..."},
    {762, u"RAZVOJ;TEST;PRODUKCIJA;STANDARD"},
    {838, u"Naziv aplikacije ne smije sadržavati znak %s1%."},
    {850, u"Zadano za uvoz dokumenata"},
    {851, u"Instalacija u tijeku..."},
    {852, u"Instalacija je uspješno završena."},
    {862, u"Kliknite ovdje za prikaz svojstava certifikata"},
    {863, u"Ne instaliraj dv dodatke"},
    {1014, u"Dodatne postavke proxyja"},
    {1016, u"Koristi autentikaciju proxyja"},
    {1053, u"Dodatno upišite svoju korisničku lozinku i kliknite \"Ulaz >\"."},
    {1055, u"Želite shraniti ovu aplikaciju za sve korisnike ovog računala?"},
    {1605, u"Klijenta nije moguće uskladiti jer nemate dovoljna prava u mapi.\r\nObratite se svom IT odjelu."},
    {1606, u"Datoteku %s1% nije moguće uskladiti jer nemate dovoljna prava u mapi.\r\nObratite se svom IT odjelu."},
    {1616, u"Otvori u pregledniku"},
    {1630, u"Ne"},
    {1631, u"Da"},
    {1632, u"Da + lozinka"},
};

// The Serbian table (also Bosnian and Macedonian) differs from the Croatian one in this row only.
const BuiltInRow SerbianRows[] = {
    {1055, u"Želite shraniti ovu aplikaciju za sve korisnike ovog kompjutera?"},
};

using TextTable = QHash<int, QString>;

// The array is taken by reference so that its length N is deduced and the loop covers all rows
// without a separate count or an end row.
template <size_t N>
void AddRows(TextTable &t, const BuiltInRow (&rows)[N])
{
    // insert replaces an entry with the same id, so rows added later win. The Serbian table
    // depends on this.
    for (const BuiltInRow &r : rows)
        t.insert(r.Id, QString::fromUtf16(r.Text));
}

const TextTable &English()
{
    // Built on first use. The language guarantees that a static local is initialised once even
    // when several threads arrive together, and the table is constant afterwards, so it can be
    // read without a lock.
    static const TextTable t = [] {
        TextTable r;
        AddRows(r, EnglishRows);
        return r;
    }();
    return t;
}

const TextTable &Croatian()
{
    // Built once on first use and then read without a lock, like the English table.
    static const TextTable t = [] {
        TextTable r;
        AddRows(r, CroatianRows);
        return r;
    }();
    return t;
}

const TextTable &Serbian()
{
    static const TextTable t = [] {
        TextTable r;
        // The Croatian rows have to go in first. The Serbian row 1055 then replaces the Croatian
        // one; in the other order the Croatian text would overwrite it again.
        AddRows(r, CroatianRows);
        AddRows(r, SerbianRows);
        return r;
    }();
    return t;
}

// Maps a language code to its built-in table. The codes are compared exactly, so a code in small
// letters is not recognised and ends at English like any other unknown one.
const TextTable *BuiltInTable(const QString &language)
{
    // Null means that no table is needed: the callers' default texts are already Slovenian, and an
    // empty language asks for no translation.
    if (language.isEmpty() || language == QLatin1String("SVN"))
        return nullptr;
    if (language == QLatin1String("HRV"))
        return &Croatian();
    if (language == QLatin1String("SRB") || language == QLatin1String("BIH") || language == QLatin1String("MKD"))
        return &Serbian();
    return &English();
}

// Guards the language and the table pointer together, so that a reader cannot get the language of
// one source with the table of another.
std::mutex sourceLock;
QString sourceLanguage;
// Not owned here. LocalizeText goes on using the pointer after it has released the lock, so the
// table must outlive the lookups already running, even once another source has been set.
const TLocalizationTable *sourceTable = nullptr;

// The four markers frame a segment: start, id, default marker, default text, then a parameter
// marker before each parameter, and the end marker. An example is
// /LCSD/644/LCCD/Text/LCPD/a.dll/LCED/, with id 644, default "Text" and one parameter.
const QLatin1String SegmentStart("/LCSD/");
const QLatin1String SegmentDefault("/LCCD/");
const QLatin1String SegmentParam("/LCPD/");
const QLatin1String SegmentEnd("/LCED/");

} // namespace

TLocalizationTable::~TLocalizationTable() = default;

void SetLocalizationSource(const QString &language, const TLocalizationTable *table)
{
    // Both values change under one lock, so a lookup in another thread sees either the old pair or
    // the new one.
    std::lock_guard<std::mutex> lock(sourceLock);
    sourceLanguage = language;
    sourceTable = table;
}

QString LocalizationSourceLanguage()
{
    // The copy is made while the lock is held; reading the string unguarded would race with
    // SetLocalizationSource.
    std::lock_guard<std::mutex> lock(sourceLock);
    return sourceLanguage;
}

QString LocalizeText(int id, const QString &defaultText, const QStringList &arguments)
{
    QString language;
    const TLocalizationTable *table;
    {
        // The lock covers the copying only. The lookup runs without it, so a slow table does not
        // hold up other threads, and a table that itself asks for the source language does not
        // block on this non-recursive mutex.
        std::lock_guard<std::mutex> lock(sourceLock);
        language = sourceLanguage;
        table = sourceTable;
    }
    return LocalizeTextFrom(id, defaultText, language, table, arguments);
}

QString LocalizeTextFrom(int id, const QString &defaultText, const QString &language,
                         const TLocalizationTable *table, const QStringList &arguments)
{
    // The default stands unless one of the sources below has a text, so an unknown id still gives
    // something readable.
    QString result = defaultText;
    // An empty language switches translation off, and even an open table is not asked. The
    // arguments are still inserted.
    if (!language.isEmpty()) {
        QString value;
        // A null table and a closed one are treated alike: both let the built-in rows answer.
        const bool tableOpen = table && table->IsOpen();
        // An empty value in the table counts as no translation, so the search goes on instead of
        // showing a blank.
        if (tableOpen && table->LocateLocaleValue(id, value) && !value.isEmpty()) {
            result = value;
        } else if (const ClientTextRow *row = FindClientTextRow(id)) {
            // These rows answer whether or not the table is open, because the server's table does
            // not know their ids. If it does hold a text for one, that text has already won above.
            result = QString::fromUtf16(language == QLatin1String("SVN") ? row->Slovenian : row->English);
        } else if (!tableOpen) {
            // Reached only while no table is open. Once it is open, an id it lacks keeps the
            // default and does not mix in a built-in text. With "HRV" and no table, id 104 gives
            // "Odustani"; with an open table that lacks 104 the caller's text stays.
            if (const TextTable *builtIn = BuiltInTable(language)) {
                const auto it = builtIn->constFind(id);
                if (it != builtIn->constEnd())
                    result = *it;
            }
        }
    }
    // Done last and for every source, so default texts and translations use the same markers.
    return InsertTextArguments(result, arguments);
}

QString InsertTextArguments(const QString &text, const QStringList &arguments)
{
    QString r = text;
    for (qsizetype k = 0; k < arguments.size(); ++k) {
        // Markers count from 1 while the list counts from 0: the first argument replaces %s1%.
        // "File %s1%: %s2%" with a.txt and full becomes "File a.txt: full".
        const QString marker = QStringLiteral("%s") + QString::number(k + 1) + QLatin1Char('%');
        // The first occurrence is replaced, so a text should hold each marker once. An argument
        // whose marker is absent is ignored, and a marker without an argument stays in the text.
        const qsizetype at = r.indexOf(marker);
        if (at >= 0)
            r.replace(at, marker.size(), arguments.at(k));
    }
    return r;
}

bool FindBuiltInText(const QString &language, int id, QString &text)
{
    const TextTable *t = BuiltInTable(language);
    // Slovenian and the empty language have no table and so give false for every id. The text is
    // left untouched whenever the answer is false.
    if (!t)
        return false;
    // Looks at the built-in rows alone: neither the session's table nor the client's own rows are
    // consulted.
    const auto it = t->constFind(id);
    if (it == t->constEnd())
        return false;
    text = *it;
    return true;
}

QList<int> BuiltInTextIds(const QString &language)
{
    const TextTable *t = BuiltInTable(language);
    if (!t)
        return {};
    QList<int> ids = t->keys();
    // A hash gives its keys in no particular order; sorting makes the list the same on each call.
    std::sort(ids.begin(), ids.end());
    return ids;
}

namespace {

// Characters that nested translations may add to one text. Nesting is bounded in depth, but a translation
// holding its own segment several times would still multiply with every level.
constexpr qsizetype kMaxNestedOutput = qsizetype(1) << 20;

// nestedBudget counts down the characters that resolving inside translations (nested) writes, each once
// where it is first written.
QString ResolveSegments(const QString &text, const QString &language, const TLocalizationTable *table,
                        int nestedLevels, qsizetype &nestedBudget, bool nested)
{
    // Nested calls are made only with text that holds a start marker, so the early return below
    // has nothing to take from the budget.
    qsizetype at = text.indexOf(SegmentStart);
    if (at < 0)
        return text;
    QString out;
    // Start of the part of the text that has not been written to the output yet.
    qsizetype from = 0;
    // One pass: a resolved text is searched again only as a text of its own, so nesting is bounded.
    while (at >= 0) {
        const qsizetype idFrom = at + SegmentStart.size();
        // The first end marker after the start closes the segment.
        const qsizetype end = text.indexOf(SegmentEnd, idFrom);
        // An unfinished segment stops the pass. Everything from the last resolved segment on, this
        // start marker included, is then copied unchanged after the loop.
        if (end < 0)
            break;
        const qsizetype dflt = text.indexOf(SegmentDefault, idFrom);
        // A default marker beyond the end belongs to a later segment, so this one is malformed.
        // The pass stops and the rest stays as it was written.
        if (dflt < 0 || dflt > end)
            break;
        // Text that is not a number gives -1, which no built-in row uses, so the lookup there
        // finds nothing.
        const int id = StrToIntDef(text.mid(idFrom, dflt - idFrom), -1);
        const qsizetype bodyFrom = dflt + SegmentDefault.size();
        // The first piece is the default text and the others are the parameters in order.
        // Splitting keeps empty pieces and gives at least one, so taking the first is valid even
        // for an empty body.
        QStringList parts = text.mid(bodyFrom, end - bodyFrom).split(SegmentParam);
        const QString defaultText = parts.takeFirst();
        // Copies the plain text between the previous segment and this one.
        out += QStringView(text).mid(from, at - from);
        if (nested)
            nestedBudget -= at - from;
        // The parameters go into the translation here, before it is searched for further segments.
        // With English and no open table, /LCSD/644/LCCD/Text/LCPD/a.dll/LCED/ becomes
        // "Synchronization of file a.dll in progress ...".
        const QString translated = LocalizeTextFrom(id, defaultText, language, table, parts);
        // Goes deeper only while both levels and budget are left. Otherwise the translation is
        // written as it is, with its inner segments unresolved; with nestedLevels 0 this holds for
        // every translation.
        if (nestedLevels > 0 && nestedBudget > 0 && translated.contains(SegmentStart)) {
            // The nested call takes what it writes from the shared budget itself. Charging its
            // result here too would count the same characters once for each level.
            out += ResolveSegments(translated, language, table, nestedLevels - 1, nestedBudget, true);
        } else {
            out += translated;
            if (nested)
                nestedBudget -= translated.size();
        }
        // Continues behind the end marker in the source text, not in the output, so what a
        // translation brought in is not scanned by this loop.
        from = end + SegmentEnd.size();
        at = text.indexOf(SegmentStart, from);
    }
    // The tail after the last resolved segment, or after a break the malformed segment and all
    // that follows it.
    out += QStringView(text).mid(from);
    if (nested)
        nestedBudget -= text.size() - from;
    return out;
}

} // namespace

QString ResolveLocalizableSegments(const QString &text, const QString &language, const TLocalizationTable *table,
                                   int nestedLevels)
{
    // A fresh budget for each call, passed by reference so that all nested translations of the
    // text draw on the same amount. The text itself is not charged, as the last argument marks
    // this level as not nested.
    qsizetype nestedBudget = kMaxNestedOutput;
    return ResolveSegments(text, language, table, nestedLevels, nestedBudget, false);
}

QString LocalizeEncodedText(const QString &text, const QString &language, const TLocalizationTable *table,
                            int nestedLevels)
{
    // The segments come first, so that date, time and number markers brought in by a translation
    // or a parameter are expanded by the steps below too. In the other order those would stay in
    // the result.
    QString r = ResolveLocalizableSegments(text, language, table, nestedLevels);
    r = ExpandDateMarkers(r);
    r = ExpandTimeMarkers(r);
    r = ExpandFloatMarkers(r);
    // Runs on the text that the three expansions have left, so it has to stay last.
    return StripExtraMarkers(r);
}
