#include "outside/Base/Random.h"

namespace Base
{

CRandomNumberGenerator g_randnumgen;

void CRandomNumberGenerator::SetSeed(uint64_t nSeed, uint64_t nStream)
{
    m_nInc = (nStream << 1) | 1;
    m_nState = 0;
    Next();
    m_nState += nSeed;
    Next();
}

void CRandomNumberGenerator::SetState(const SState& state)
{
    m_nState = state.nState;
    m_nInc = state.nInc | 1; // an even increment would shorten the period
}

float CRandomNumberGenerator::RandomNormal()
{
    // Both 16-bit halves of each output serve as one uniform: twelve for six draws.
    uint64_t nSum = 0;
    for (int i = 0; i < 6; ++i)
    {
        const uint32_t n = Next();
        nSum += (n & 0xFFFFu) + (n >> 16);
    }
    return static_cast<float>(static_cast<double>(nSum) * (1.0 / 65536.0) - 6.0);
}

float CRandomNumberGenerator::RandomNormal_Inverted()
{
    const double t = static_cast<double>(SumOfThree24()) / static_cast<double>(c_nThreeTimesTwoTo24);
    return static_cast<float>(t < 0.5 ? 2.0 * t : 2.0 * t - 2.0);
}

} // namespace Base
