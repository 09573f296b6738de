// The seeded random number generator. Every draw the simulation makes comes from one of these,
// so the sequence is part of replays and of the map generator's output and must never change.
//
// Engine: PCG32 (XSH RR output, 64-bit LCG state, multiplier 6364136223846793005).
//   SetSeed(seed, stream): inc = (stream << 1) | 1; state = 0; step; state += seed; step.
//   Next(): old = state; state = old * mult + inc;
//           out = rotr32(uint32(((old >> 18) ^ old) >> 27), old >> 59).
//
// Derived forms (u24 = Next() >> 8, a 24-bit uniform integer):
//   Random(int n)       n > 0: uint32((uint64(Next()) * n) >> 32), in 0 .. n-1; n <= 0: 0, no draw.
//   Random(float f)     float(u24) * 2^-24 * f, one draw: [0, f) for f > 0, (f, 0] for f < 0.
//   RandomUniform()     Random(1.0f).
//   RandomNormal()      Irwin-Hall sum of twelve 16-bit uniforms, the low and high halves of six
//                       draws: float(double(lo_1 + hi_1 + .. + lo_6 + hi_6) * 2^-16 - 6),
//                       mean 0, variance 1, within [-6, 6).
//   RandomNormal(int n) n > 0: (uint64(u24_1 + u24_2 + u24_3) * n) / (3 * 2^24), three draws; a bell
//                       over 0 .. n-1 centred on n/2 with spread about n/6; n <= 0: 0, no draw.
//   RandomNormal_Inverted()
//                       t = (u24_1 + u24_2 + u24_3) / (3 * 2^24), three draws; 2t for t < 0.5 else
//                       2t - 2: a value in [-1, 1) whose density rises toward -1 and +1 (the bell
//                       turned inside out), for misses that land near their full distance.
// No form uses floating-point library functions, so every build on every machine draws alike.
#pragma once

#include <cstdint>

namespace Base
{

class CRandomNumberGenerator
{
public:
    static constexpr uint64_t c_nDefaultStream = 0xda3e39cb94b95bdbULL >> 1;

    explicit CRandomNumberGenerator(uint32_t nSeed = 0) { SetSeed(nSeed); }

    void SetSeed(uint64_t nSeed, uint64_t nStream = c_nDefaultStream);

    // The raw 32-bit output. The plain draws are inline: the map generator makes millions.
    uint32_t Next()
    {
        const uint64_t nOld = m_nState;
        m_nState = nOld * c_nMultiplier + m_nInc;
        const auto nXorShifted = static_cast<uint32_t>(((nOld >> 18) ^ nOld) >> 27);
        const auto nShift = static_cast<unsigned>(nOld >> 59);
        return (nXorShifted >> nShift) | (nXorShifted << ((32 - nShift) & 31));
    }

    int Random(int n)
    {
        if (n <= 0)
            return 0;
        return static_cast<int>((static_cast<uint64_t>(Next()) * static_cast<uint64_t>(n)) >> 32);
    }
    float Random(float f)
    {
        const float fUnit = static_cast<float>(Next24()) * (1.0f / 16777216.0f);
        return fUnit * f;
    }
    float RandomUniform() { return Random(1.0f); }
    float RandomNormal();
    int RandomNormal(int n)
    {
        if (n <= 0)
            return 0;
        return static_cast<int>((static_cast<uint64_t>(SumOfThree24()) * static_cast<uint64_t>(n)) /
                                c_nThreeTimesTwoTo24);
    }
    float RandomNormal_Inverted();

    // The whole state, for saves that must resume the sequence.
    struct SState
    {
        uint64_t nState;
        uint64_t nInc;
    };
    SState GetState() const { return {m_nState, m_nInc}; }
    void SetState(const SState& state);

    bool operator==(const CRandomNumberGenerator& other) const
    {
        return m_nState == other.m_nState && m_nInc == other.m_nInc;
    }

private:
    static constexpr uint64_t c_nMultiplier = 6364136223846793005ULL;
    static constexpr uint64_t c_nThreeTimesTwoTo24 = 3ULL << 24;

    uint32_t Next24() { return Next() >> 8; }
    uint32_t SumOfThree24()
    {
        uint32_t nSum = Next24();
        nSum += Next24();
        nSum += Next24();
        return nSum;
    }

    uint64_t m_nState = 0;
    uint64_t m_nInc = 1;
};

// The shared generator for everything outside the simulation (network choices, start-up seed).
extern CRandomNumberGenerator g_randnumgen;

} // namespace Base
