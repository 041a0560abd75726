/*
 * Keeps the captions of the system dates and filter texts in the user's language, and translates
 * between a date token, its number and its caption. LocalizeSystemCaptions has to run first: it
 * fills SystemCaptions, from which the menu lists and the token-to-text lookup take their words.
 * The conversions between token and number read the constant table alone. A lookup that finds
 * nothing gives an empty text, or -1 for a number.
 */
#include "Client/session/TksDM.h"

namespace {

struct TCaptionEntry
{
    int Id;
    const char16_t *Default;
};

// Token, Number and CaptionId must each stay unique, since the lookups take the first row that
// fits. Moving a row changes the order of the menu but not the stored numbers.
struct TDateToken
{
    const char16_t *Token;
    int Number;
    int CaptionId;
    const char16_t *Caption;
};

// The date tokens in the order the filter menu lists them, with the numbers its menu items store.
const TDateToken DateTokens[] = {
        {u"§CTIME§", 1, 527, u"Ura"},
        {u"§CTIME_MIN§", 23, 528, u"Ura [min]"},
        {u"§CDAY§", 2, 518, u"Danes"},
        {u"§YDAY§", 26, 519, u"Včeraj"},
        {u"§NDAY§", 27, 520, u"Jutri"},
        {u"§CDAYTIME§", 3, 521, u"Sedaj"},
        {u"§CDAYTIME_MIN§", 24, 522, u"Sedaj [min]"},
        {u"§NEXTM§", 4, 523, u"Naslednji mesec"},
        {u"§BOCW§", 5, 529, u"Začetek tedna"},
        {u"§EOCW§", 6, 530, u"Konec tedna"},
        {u"§BOCM§", 7, 531, u"Začetek meseca"},
        {u"§EOCM§", 8, 532, u"Konec meseca"},
        {u"§BOCY§", 9, 533, u"Začetek leta"},
        {u"§BOCPY§", 35, 816, u"Začetek leta ali začetek predhodnega leta"},
        {u"§EOCY§", 10, 534, u"Konec leta"},
        {u"§BOCT§", 28, 535, u"Začetek trimesečja"},
        {u"§EOCT§", 29, 536, u"Konec trimesečja"},
        {u"§BOPW§", 11, 537, u"Začetek pretekl. tedna"},
        {u"§EOPW§", 12, 538, u"Konec pretekl. tedna"},
        {u"§BOPM§", 13, 539, u"Začetek pretekl. meseca"},
        {u"§EOPM§", 14, 540, u"Konec pretekl. meseca"},
        {u"§BOPY§", 15, 541, u"Začetek pretekl. leta"},
        {u"§EOPY§", 16, 542, u"Konec pretekl. leta"},
        {u"§BOPT§", 30, 543, u"Začetek preteklega trimesečja"},
        {u"§EOPT§", 31, 544, u"Konec preteklega trimesečja"},
        {u"§BONW§", 17, 545, u"Začetek nasl. tedna"},
        {u"§EONW§", 18, 546, u"Konec nasl. tedna"},
        {u"§BONM§", 19, 547, u"Začetek nasl. meseca"},
        {u"§EONM§", 20, 548, u"Konec nasl. meseca"},
        {u"§BONY§", 21, 549, u"Začetek nasl. leta"},
        {u"§EONY§", 22, 550, u"Konec nasl. leta"},
        {u"§BONT§", 32, 551, u"Začetek naslednjega trimesečja"},
        {u"§EONT§", 33, 552, u"Konec naslednjega trimesečja"},
};

// The log-in time has a number but no caption and no place in the list.
constexpr int LoginTimeNumber = 34;
const char16_t *const LoginTimeToken = u"§LOGINTIME§";

const TCaptionEntry UserCaptions[] = {
        {524, u"Uporabnik (ime in priimek)"},
        {1625, u"Uporabnik (uporabniško ime)"},
        {1556, u"Inicialke uporabnika (ime, priimek)"},
        {1557, u"Inicialke uporabnika (priimek, ime)"},
        {1105, u"Uporabnik (ime in priimek, vzdevek)"},
        {525, u"Uporabnik (email)"},
        {526, u"Trenutni uporabnik"},
};

const TCaptionEntry FilterCaptions[] = {
        {561, u"od"},          {562, u"do"},         {563, u"večje od"},
        {564, u"manjše od"},   {573, u"<Izpolnjeno>"}, {572, u"<Prazno>"},
        {604, u"<naknadno>"},  {723, u"Sistemski datum"}, {722, u"Sistemska nastavitev"},
};

} // namespace

QString TksDM::SystemCaption(int LocalizationId) const
{
    for (const auto &[id, caption] : SystemCaptions)
        if (id == LocalizationId)
            return caption;
    return QString();
}

void TksDM::LocalizeSystemCaptions()
{
    // Without the clearing, a second call would add its captions behind the old ones, and
    // SystemCaption, which takes the first match, would go on giving the old ones.
    SystemCaptions.clear();
    auto add = [this](int id, const char16_t *text) { SystemCaptions.emplace_back(id, DoLocalize(id, QString::fromUtf16(text))); };
    for (const TCaptionEntry &c : UserCaptions)
        add(c.Id, c.Default);
    for (const TDateToken &t : DateTokens)
        add(t.CaptionId, t.Caption);
    for (const TCaptionEntry &c : FilterCaptions)
        add(c.Id, c.Default);
}

// Each list that is not null gets one row per token in the table's order, so lists that start out
// equally long can be matched by index. Names gets captions; Values gets tokens, or with
// NameAndValue rows such as "Danes=§CDAY§".
void TksDM::NapolniSistemskeDatume(QStringList *Values, QStringList *Names, bool NameAndValue, bool DoClear,
                                   bool AddEmptyRow)
{
    for (QStringList *list : {Values, Names}) {
        if (!list)
            continue;
        if (DoClear)
            list->clear();
        for (const TDateToken &t : DateTokens) {
            const QString caption = SystemCaption(t.CaptionId);
            if (list == Names)
                list->append(caption);
            else
                list->append(NameAndValue ? caption + QLatin1Char('=') + QString::fromUtf16(t.Token)
                                          : QString::fromUtf16(t.Token));
        }
        // Goes in front of everything, also of rows kept from before when DoClear is false.
        if (AddEmptyRow)
            list->prepend(QString());
    }
}

// For "§CDAY§+2" the search from position 1 skips the opening sign and finds the closing one at 5,
// which gives the token "§CDAY§", the offset "+2" and, with the default caption, "Danes+2".
QString TksDM::SistemskiDatum2Text(const QString &Value) const
{
    // An offset written after the token ("§CDAY§+2") shows after its caption as written.
    const qsizetype close = Value.indexOf(QChar(0x00A7), 1);
    const QString token = close > 0 ? Value.left(close + 1) : Value;
    const QString offset = close > 0 ? Value.mid(close + 1) : QString();
    for (const TDateToken &t : DateTokens)
        if (token == QStringView(t.Token)) {
            const QString caption = SystemCaption(t.CaptionId);
            return offset.isEmpty() ? caption : caption + offset;
        }
    return QString();
}

// The whole text must equal a token: "§CDAY§" gives 2, but "§CDAY§+2" gives -1 because the offset
// is not split off here.
int TksDM::SistemskiDatum2Int(const QString &Value)
{
    for (const TDateToken &t : DateTokens)
        if (Value == QStringView(t.Token))
            return t.Number;
    return -1;
}

QString TksDM::Int2SistemskiDatum(int Value)
{
    // 34 has no row in the table and so is answered before the search; 2 is found in the table and
    // gives "§CDAY§".
    if (Value == LoginTimeNumber)
        return QString::fromUtf16(LoginTimeToken);
    for (const TDateToken &t : DateTokens)
        if (Value == t.Number)
            return QString::fromUtf16(t.Token);
    return QString();
}
