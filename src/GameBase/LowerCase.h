// Lower-case copies of names for the game's name look-ups (ASCII letters only, as the names are).
#pragma once

#include "base/CString.h"

#include <cstdint>
#include <cstring>

namespace Game
{

namespace LowerCaseDetail
{

// Lower-cases the ASCII capitals among the characters packed in one 64-bit word, every lane at
// once: a lane gets 0x20 added when its value lies in 'A'..'Z', the others stay as they are.
template <class T> uint64_t LowerCaseLanes(uint64_t w)
{
    static_assert(sizeof(T) == 1 || sizeof(T) == 2, "lanes of 8 or 16 bits");
    constexpr int c_cBits = int(sizeof(T)) * 8;
    constexpr uint64_t c_nOnes = ~uint64_t(0) / ((uint64_t(1) << c_cBits) - 1);
    constexpr uint64_t c_nLaneTop = uint64_t(1) << (c_cBits - 1);
    constexpr uint64_t c_nTops = c_nOnes * c_nLaneTop;
    const uint64_t nLow = w & ~c_nTops;                              // each lane below its top bit
    const uint64_t nFromA = nLow + c_nOnes * (c_nLaneTop - 'A');     // top bit: lane >= 'A'
    const uint64_t nPastZ = nLow + c_nOnes * (c_nLaneTop - 'Z' - 1); // top bit: lane > 'Z'
    const uint64_t nCapitals = nFromA & ~nPastZ & ~w & c_nTops;
    return w + (nCapitals >> (c_cBits - 6)); // the top bit moved down to 0x20
}

} // namespace LowerCaseDetail

template <class T> Base::TString<T> LowerCaseCopy(const Base::TString<T>& str)
{
    // One pass: a writable pointer drops the cached length, so it is taken once and set again.
    Base::TString<T> strLower = str;
    const int cch = strLower.Length();
    if (cch == 0)
        return strLower;
    T* p = strLower.GetWritable(0);
    constexpr int c_cLanes = int(sizeof(uint64_t) / sizeof(T));
    int i = 0;
    for (; i + c_cLanes <= cch; i += c_cLanes)
    {
        uint64_t w;
        std::memcpy(&w, p + i, sizeof(w));
        w = LowerCaseDetail::LowerCaseLanes<T>(w);
        std::memcpy(p + i, &w, sizeof(w));
    }
    for (; i < cch; ++i)
        if (p[i] >= T('A') && p[i] <= T('Z'))
            p[i] = T(p[i] - T('A') + T('a'));
    strLower.SetLength(cch);
    return strLower;
}

} // namespace Game
