// Conversions from world values (floats) to integers, the same on every machine.
//
//   Base::RoundToInt(2.5f) == 3, Base::RoundToInt(-2.5f) == -2   (halves round upward)
//   Base::CeilToInt(-0.5f) == 0
//
// A NaN argument asserts and then converts as the processor does (to INT_MIN), as does a
// value outside the int range.
#pragma once

#include "outside/Base/Assert.h"

#include <cmath>
#include <cstdint>

namespace Base
{

namespace Detail
{
// The result of the processor's truncating conversion, without undefined behaviour.
inline int TruncateToInt(double d)
{
    if (!(d > -2147483649.0 && d < 2147483648.0))
        return INT32_MIN;
    return int(d);
}
} // namespace Detail

inline float Ceil(float x)
{
    return std::ceil(x);
}

inline int CeilToInt(float x)
{
    BASE_ASSERT_TEXT(!std::isnan(x), "!_isnan((double)x)");
    return Detail::TruncateToInt(float(std::ceil(x)));
}

inline int CeilToInt(double x)
{
    BASE_ASSERT_TEXT(!std::isnan(x), "!_isnan(x)");
    return Detail::TruncateToInt(std::ceil(x));
}

inline int RoundToInt_Double(double x)
{
    BASE_ASSERT_TEXT(!std::isnan(x), "!_isnan(x)");
    return Detail::TruncateToInt(std::floor(x + 0.5));
}

// The sum is rounded to float before the floor, so 0.49999997f gives 1.
inline int RoundToInt(float x)
{
    BASE_ASSERT_TEXT(!std::isnan(x), "!_isnan((double)x)");
    volatile float fSum = x + 0.5f;
    return Detail::TruncateToInt(std::floor(float(fSum)));
}

// The second when it is greater than the first, else the first (also for unordered floats).
inline int Max(int a, int b)
{
    return b > a ? b : a;
}

inline float Max(float a, float b)
{
    return b > a ? b : a;
}

} // namespace Base
