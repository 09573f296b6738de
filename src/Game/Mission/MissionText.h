// Small text helpers of mission reading.
#pragma once

#include "base/CString.h"

namespace Game
{

// ASCII letters lowercased; mission names and expressions are compared in lower case.
Base::CString LowerCaseText(const Base::CString& str);
// The text without one leading "local." or else one leading "global.".
Base::CString WithoutScopePrefix(const Base::CString& str);

} // namespace Game
