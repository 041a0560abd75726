#pragma once

#include <QStringList>

class TClientEdit;

// The template items a rich-text template of the form's record may insert, each "caption=marker": leaf
// variables (pictures and system values), date and user macros, page numbering and page break, then, when
// the record names a view (its ksViewId), that view's data fields (for report definitions only), filters
// and tables with their layouts. A record without a ksViewId field gets the fixed items alone.
QStringList TemplateItemList(TClientEdit &Form);
