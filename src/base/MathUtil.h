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
#include <cstddef>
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

// Division of indexes by a fixed divisor as a multiply and a shift, for hot loops that turn a
// tile's index into its row: ExactReciprocalOf(n, c) is the ceiling of 2^32 / n, or 0 where it
// would not divide every index below c exactly. With 2^32 + e = m * n (e below n), i * m / 2^32
// is i / n plus i * e / (n * 2^32), which stays below the next whole quotient while i * n is at
// most 2^32.
//
//   const uint64_t m = Base::ExactReciprocalOf(cx, cTiles);   // 0: divide
//   const uint32_t y = m ? Base::DivideByReciprocal(i, m) : i / cx;
inline uint64_t ExactReciprocalOf(int n, size_t cIndexes)
{
    if (n <= 0 || uint64_t(cIndexes) * uint64_t(n) > (uint64_t(1) << 32))
        return 0;
    return ((uint64_t(1) << 32) + uint64_t(n) - 1) / uint64_t(n);
}

inline uint32_t DivideByReciprocal(uint32_t i, uint64_t nReciprocal)
{
    return uint32_t((uint64_t(i) * nReciprocal) >> 32);
}

} // namespace Base
