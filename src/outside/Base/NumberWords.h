// Numbers as English words, for the texts the game shows: "three", "Second".
//
//   Base::IntToStr_WordForm(3, false);          // "three"
//   Base::IntToStr_OrdinalWordForm(2, true);    // "Second"
//
// Numbers without a word (below 0, above twenty) are written in digits ("21", "21st").
#pragma once

#include "base/CString.h"

namespace Base
{

// bCapital starts the word with a capital letter.
CString IntToStr_WordForm(int n, bool bCapital);
CString IntToStr_OrdinalWordForm(int n, bool bCapital);

} // namespace Base
