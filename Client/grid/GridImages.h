#pragma once

// Indexes of the glyphs in the data module's image lists (TksDMImageLists.cpp draws them).
enum TGFImage { gfCheckOff, gfCheckOn, gfSortUp, gfSortDown, gfTreePlus, gfTreeMinus, gfStatusDot, gfImageCount };
enum TFilterImage { fiDropDown, fiNegation, fiClear, fiImageCount };
enum TEditImage { eiLookup, eiCalendar, eiEdit, eiImageCount };
