// Lower-case copies of names for the game's name look-ups (ASCII letters only, as the names are).
#pragma once

#include "base/CString.h"

namespace Game
{

template <class T> Base::TString<T> LowerCaseCopy(const Base::TString<T>& str)
{
    Base::TString<T> strLower = str;
    for (int i = 0; i < strLower.Length(); ++i)
    {
        const T ch = strLower.c_str()[i];
        if (ch >= T('A') && ch <= T('Z'))
            *strLower.GetWritable(i) = T(ch - T('A') + T('a'));
    }
    return strLower;
}

} // namespace Game
