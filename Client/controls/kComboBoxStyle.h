#pragma once

// The combo styles: csDropDown an edit part with a list, csSimple an edit part only (no drop-down, what a
// read-only edit shows), csDropDownList a choice from the list only; a placing form may also give the
// owner-drawn styles. The data combos and the payment reference share them.
enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
