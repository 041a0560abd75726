#pragma once

// The date and user markers a rich-text template may hold, with the localisation id and Slovenian default
// of each caption (-1: the marker has no caption of the server's own).

struct TMacro
{
    const char16_t *Marker;
    int Id;
    const char16_t *Caption;
};

inline constexpr TMacro DateMacros[] = {
        {u"§CTIME§", 527, u"Ura"},
        {u"§CDAY§", 518, u"Danes"},
        {u"§YDAY§", 519, u"Včeraj"},
        {u"§NDAY§", 520, u"Jutri"},
        {u"§CDAYTIME§", 521, u"Sedaj"},
        {u"§NEXTM§", 523, u"Naslednji mesec"},
        {u"§BOCW§", 529, u"Začetek tedna"},
        {u"§EOCW§", 530, u"Konec tedna"},
        {u"§BOCM§", 531, u"Začetek meseca"},
        {u"§EOCM§", 532, u"Konec meseca"},
        {u"§BOCY§", 533, u"Začetek leta"},
        {u"§BOCPY§", 816, u"Začetek leta ali začetek predhodnega leta"},
        {u"§EOCY§", 534, u"Konec leta"},
        {u"§BOPW§", 537, u"Začetek pretekl. tedna"},
        {u"§EOPW§", 538, u"Konec pretekl. tedna"},
        {u"§BOPM§", 539, u"Začetek pretekl. meseca"},
        {u"§EOPM§", 540, u"Konec pretekl. meseca"},
        {u"§BOPY§", 541, u"Začetek pretekl. leta"},
        {u"§EOPY§", 542, u"Konec pretekl. leta"},
        {u"§BONW§", 545, u"Začetek nasl. tedna"},
        {u"§EONW§", 546, u"Konec nasl. tedna"},
        {u"§BONM§", 547, u"Začetek nasl. meseca"},
        {u"§EONM§", 548, u"Konec nasl. meseca"},
        {u"§BONY§", 549, u"Začetek nasl. leta"},
        {u"§EONY§", 550, u"Konec nasl. leta"},
};

// The phone macro has no caption of the server's own: the template items show the category alone, the
// field picker a text of the client's.
inline constexpr TMacro UserMacros[] = {
        {u"§CUSRNAME§", 524, u"Uporabnik (ime in priimek)"},
        {u"§CUSRUSERNAME§", 1625, u"Uporabnik (uporabniško ime)"},
        {u"§CUSRINITIALS§", 1556, u"Inicialke uporabnika (ime, priimek)"},
        {u"§CUSRINITIALSLF§", 1557, u"Inicialke uporabnika (priimek, ime)"},
        {u"§FULLCUSRNAME§", 1105, u"Uporabnik (ime in priimek, vzdevek)"},
        {u"§CUSREMAIL§", 525, u"Uporabnik (email)"},
        {u"§CUSRPHONE§", -1, u""},
        {u"§CUSR§", 526, u"Trenutni uporabnik"},
};
