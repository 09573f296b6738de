// Lower-case copies of names for the game's name look-ups (ASCII letters only, as the names are).
#pragma once

#include "base/CString.h"

namespace Game
{

template <class T> Base::TString<T> LowerCaseCopy(const Base::TString<T>& str)
{
    // One pass: a writable pointer drops the cached length, so it is taken once and set again.
    Base::TString<T> strLower = str;
    const int cch = strLower.Length();
    if (cch == 0)
        return strLower;
    T* p = strLower.GetWritable(0);
    for (int i = 0; i < cch; ++i)
        if (p[i] >= T('A') && p[i] <= T('Z'))
            p[i] = T(p[i] - T('A') + T('a'));
    strLower.SetLength(cch);
    return strLower;
}

} // namespace Game
