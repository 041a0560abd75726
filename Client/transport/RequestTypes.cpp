/*
 * Gives request type numbers their log captions and records which part of the client sends which
 * of them. RequestTypeCaption searches a constant table and falls back to a text with the number
 * in it; the other two functions return lists that are built on the first call and shared by later
 * callers. Nothing here checks the tables against each other, so a new type has to be entered by
 * hand in each one that should know it.
 */
#include "Client/transport/RequestTypes.h"


namespace {

// One row of the caption table. It holds only a number and a pointer to a literal, so the whole
// table can be constexpr and needs no set-up at program start.
struct Caption
{
    // The request type number, unique in the table; RequestTypeCaption would never reach a second
    // row with the same number.
    int type;
    // A UTF-16 literal, which keeps letters such as č and š whatever the 8-bit encoding. It must
    // end in a zero, because fromUtf16 is called without a length.
    const char16_t *text;
};

// Sorted by type; 103 and 143 share one caption.
constexpr Caption Captions[] = {
        {0, u"Instal user certificate on IIS"},
        {1, u"View tree"},
        {2, u"View master"},
        {3, u"View detail"},
        {4, u"View edit"},
        {5, u"Insert"},
        {6, u"Update"},
        {7, u"Delete master"},
        {8, u"Delete detail"},
        {9, u"Component Exit na editu"},
        {10, u"Component exit na detail editu"},
        {11, u"Izvedba Activityja na določenem objektu"},
        {12, u"Izvedba Activityja na detailu"},
        {13, u"Move operacija"},
        {14, u"Move operacija na detailu"},
        {15, u"View detail edit"},
        {16, u"Resort Master"},
        {17, u"Resort Detail"},
        {19, u"Funkcija \"Nastavi vsem ...\""},
        {20, u"Rename/Delete/Save/... layouts"},
        {21, u"Shranjevanje sprememb pogleda direktno v ViewSpec"},
        {23, u"Izvedba sqla pri SQL lookup komponenti"},
        {26, u"All IS tables"},
        {31, u"Prenese podatke vseh tabel, ki so naštete v ServerData"},
        {32, u"Prenese strukuto (prazno tabelo) vseh tabel, ki so naštete v ServerData"},
        {33, u"After delete detail edit"},
        {34, u"Print processor"},
        {35, u"Klic, ko končamo edit ali insert na detajlu edita"},
        {36, u"Update DB SQL"},
        {37, u"dobimo seznam imen vseh tabel v bazi"},
        {38, u"Copy operation"},
        {40, u"ustvari history tabelo in vse pripadajoče triggerje"},
        {41, u"pobriše triggerje za history če history tabele ni več"},
        {42, u"Component Exit na editu Heavy Duty"},
        {43, u"Component exit na detail editu Heavy Duty"},
        {49, u"posodobi indexe na vseh tabelah v bazi"},
        {50, u"prenese aplikacijsko digitalno potrdilo klientu"},
        {51, u"prenese aplikacijsko digitalno potrdilo klientu (opcijsko)"},
        {52, u"Execution request"},
        {54, u"IS VARIABLES"},
        {56, u"Disable Self Modif Triggers"},
        {57, u"All IS Tables Offline"},
        {101, u"Login"},
        {102, u"Izvedba Activityja na določenem gridu"},
        {103, u"Izvedba Activityja na gridu"},
        {104, u"Logout"},
        {105, u"Change password"},
        {106, u"Apply tables"},
        {107, u"Edit Grid Activity"},
        {108, u"Identity Insert ON"},
        {109, u"Identity Insert OFF"},
        {110, u"Port START"},
        {111, u"After Port Update Stucture"},
        {112, u"On Port End"},
        {113, u"On Port Quick End"},
        {114, u"Edit Master Grid Acitvity"},
        {115, u"Edit Detail Grid Activity"},
        {116, u"Get New Messages"},
        {117, u"Server Check Button Click"},
        {118, u"Server Check Detail Button Click"},
        {119, u"Generate Document"},
        {120, u"Attach document"},
        {121, u"IS Image Indexes"},
        {122, u"Server INFO"},
        {123, u"Save Master Layout"},
        {124, u"Save New Master Layout"},
        {125, u"Save Detail Layout"},
        {126, u"Save New Detail Layout"},
        {127, u"SQL Script"},
        {128, u"Apply with SQL"},
        {129, u"Paste Special"},
        {130, u"Get Certs by Username"},
        {131, u"View subdetail"},
        {132, u"Delete subdetail"},
        {133, u"Move operacija na subdetailu"},
        {134, u"Resort SubDetail"},
        {135, u"Save New SubDetual Layout"},
        {136, u"Save SubDetail Layout"},
        {137, u"Get Text File"},
        {138, u"Sync Offline Doc"},
        {139, u"Do Translate"},
        {140, u"Scrypt DATA"},
        {141, u"Save To Store"},
        {142, u"Refresh Calc Fields"},
        {143, u"Izvedba Activityja na gridu"},
        {144, u"View details of master grid"},
        {145, u"View details of detail grid"},
        {147, u"PageControl Change"},
        {148, u"Delete Layout"},
        {149, u"Rename Layout"},
        {150, u"Set As Start Layout"},
        {151, u"Save document"},
        {152, u"Text Template"},
        {153, u"Print Documents"},
        {154, u"Get document for PDF preview"},
        {157, u"Get unavailable calendar days"},
        {159, u"Get medatata for Quellith"},
        {162, u"Get edit tab data"},
        {164, u"Knjiženje odgovora Rendal"},
        {167, u"Continue mutli doc print"},
        {168, u"Test assembly internal url"},
        {169, u"Before port apply"},
        {170, u"After Port End"},
        {172, u"Import user certificate"},
        {174, u"On Port Complete"},
        {175, u"Print report to pdf"},
        {176, u"Print report to printer"},
        {180, u"External data update"},
};

} // namespace

QString RequestTypeCaption(int requestType)
{
    // A plain walk from the top, so the lookup does not depend on the rows being sorted; the order
    // only helps whoever reads or extends the table.
    for (const Caption &c : Captions)
        if (c.type == requestType)
            return QString::fromUtf16(c.text);
    // Reached for the gaps in the table as well as for numbers outside its range: 18 gives
    // "Request type (18)". Types 156, 158 and 165 end here too, although RequestTypeSenders lists
    // them.
    return QStringLiteral("Request type (%1)").arg(requestType);
}

const QList<TRequestTypeSender> &RequestTypeSenders()
{
    // Built once, on the first call, and returned by reference, so callers share one list and need
    // not copy it. The numbers within a sender are not sorted, and a type may stand under several:
    // 34 is listed for the grid's record actions, the record edit form and printing. Code that
    // looks for the senders of a type must therefore go through the whole list and not stop at the
    // first hit.
    static const QList<TRequestTypeSender> senders = {
        {QStringLiteral("main window"), {1, 122, 137, 158, 172}},
        {QStringLiteral("login form and change-password wizard"), {101, 105}},
        {QStringLiteral("small edit form"), {168}},
        {QStringLiteral("grid frame, data"), {2, 3, 131, 116}},
        {QStringLiteral("grid frame, layouts"), {123, 124, 125, 126, 136, 135, 148, 149, 150}},
        {QStringLiteral("grid, record actions"),
         {7, 8, 132, 13, 14, 133, 129, 16, 17, 134, 19, 38, 102, 103, 107, 114, 115, 143, 119, 120, 151, 140, 153,
          157, 137, 34}},
        {QStringLiteral("record edit form"),
         {4, 5, 6, 141, 9, 10, 42, 43, 11, 12, 15, 35, 117, 118, 142, 147, 119, 120, 151, 34, 153, 162}},
        {QStringLiteral("data module"), {26, 104, 138, 139, 169, 4, 23, 102, 156, 130, 164}},
        {QStringLiteral("printing and documents"), {34, 152, 154, 159, 165, 167}},
    };
    return senders;
}

const QList<int> &RequestTypesNotSentByClient()
{
    // No number here also stands in RequestTypeSenders, and each one has a caption; a type that
    // the client starts to send has to move from this list to its sender. Types 50 and 51 have
    // captions but stand in neither list: they occur as types of a log-in reply.
    static const QList<int> types = {0,   20,  21,  31,  32,  33,  36,  37,  40,  41,  49,  52,  54,  56,  57,
                                     106, 108, 109, 110, 111, 112, 113, 121, 127, 128, 144, 145, 170, 174, 175,
                                     176, 180};
    return types;
}
