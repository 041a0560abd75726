#pragma once

// Localisation ids the client adds to the server's table, from 100001 on. Their Slovenian and English
// texts stand in the localisation's own list (kLocalization.cpp), which answers for them whenever the
// session's table has no row of the id.
inline constexpr int kInvalidDurationTextId = 100001;   // "Neveljavno trajanje"
inline constexpr int kValueAboveMinimumTextId = 100002; // "Vrednost mora biti večja od %s1%."
inline constexpr int kInvalidNumberTextId = 100003;     // "Neveljavno število"
inline constexpr int kBarcodePrintTextId = 100030;      // "Izpiši črtno kodo (barcode)"
inline constexpr int kRefusedPageAddressTextId = 100281; // "Naslova \"%s1%\" ni mogoče odpreti."
inline constexpr int kConfirmLinkActivityTextId = 100282; // "Povezava želi izvesti aktivnost \"%s1%\". Jo izvedem?"
inline constexpr int kPathOutsideRootsTextId = 100411;  // "Pot "%s1%" ni v nobeni od map, ..."
inline constexpr int kConfirmOpenFileTextId = 100412;   // "Strežnik želi odpreti datoteko ..."
inline constexpr int kConfirmRunFileTextId = 100413;    // "Strežnik želi zagnati program ..."
inline constexpr int kConfirmFileCaptionTextId = 100414; // "Potrditev"
inline constexpr int kMoveFailedTextId = 100415;        // "Datoteke "%s1%" ni bilo moč premakniti v "%s2%"."
inline constexpr int kDatabaseNameRefusedTextId = 100540; // "Ime baze "%s1%" ni ime ene mape ..."
inline constexpr int kFileRootRefusedTextId = 100541;     // "Mape "%s1%" strežnik ne sme uporabljati ..."
inline constexpr int kConfirmFileRootTextId = 100542;     // "Strežnik želi za datoteke uporabljati mapo ..."
inline constexpr int kTempFolderRefusedTextId = 100543;   // "Začasne mape "%s1%" ni mogoče uporabiti: %s2%"
inline constexpr int kPageMessageRefusedTextId = 100400; // "Stran z drugega strežnika ne more upravljati programa."
inline constexpr int kVerifyXmlNotAvailableTextId = 100390; // "Preverjanje digitalno podpisanih dokumentov ..."
inline constexpr int kAddinListFailedTextId = 100393;       // "Seznama dodatkov ni bilo mogoče dobiti ..."
inline constexpr int kRequiredValueTextId = 100350;        // "Podatek \"%s1%\" je obvezen."
inline constexpr int kFilterItemSeparatorTextId = 100370; // "Vrednost ne sme vsebovati znaka \";\"."
inline constexpr int kConfirmOpenLinkTextId = 100601;    // "Besedilo \"%s1%\" ni spletni ali e-poštni naslov. Ga odprem?"
inline constexpr int kReportKindNotAvailableTextId = 100811; // "Ta vrsta poročila še ni na voljo."
inline constexpr int kPreviewWatermarkFailedTextId = 100812; // "Predogleda ni mogoče odpreti: vodnega žiga ..."
inline constexpr int kUserPhoneCaptionTextId = 100625;   // "Uporabnik (telefon)"
