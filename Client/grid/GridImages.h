#pragma once

// Indexes of the glyphs in the data module's image lists (TksDMImageLists.cpp draws them).
enum TGFImage { gfCheckOff, gfCheckOn, gfSortUp, gfSortDown, gfTreePlus, gfTreeMinus, gfStatusDot, gfImageCount };
// The filter caption button's glyph: disabled, a value required, optional, changed and not applied yet.
enum TFilterImage { fiDisabled, fiRequired, fiOptional, fiChanged, fiImageCount };
enum TEditImage { eiLookup, eiCalendar, eiEdit, eiImageCount };
