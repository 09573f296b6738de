/*
 * Converts between free angles, the eight tile directions and tile offsets. Angles are first
 * brought into one turn, then rounded to the nearest eighth, whose number is the TILE_DIR value.
 * Offsets take the same route through SDir2D, with a small table for adjacent tiles.
 */
#include "outside/Base/Direction.h"

#include <array>
#include <cmath>

namespace Base
{

namespace
{

constexpr float c_fEighthTurn = c_fPi / 4.0f;

// Indexed by TILE_DIR, so the order must follow the enum.
constexpr TVector2D<int> c_aSteps[CTileDir::TD_COUNT] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                                         {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

} // namespace

SDir2D::SDir2D(const TVector2D<float>& v)
    : m_fAngle(v.x == 0.0f && v.y == 0.0f ? 0.0f : static_cast<float>(std::atan2(double(v.y), double(v.x))))
{
}

SDir2D& SDir2D::Ensure2PiLimit()
{
    // fmod keeps the sign of the angle, so -pi/2 stays negative and needs a full turn added to
    // become 3pi/2.
    float f = std::fmod(m_fAngle, c_fTwoPi);
    if (f < 0.0f)
        f += c_fTwoPi;
    if (!(f < c_fTwoPi)) // the addition may round up to the limit itself
        f = 0.0f;
    m_fAngle = f;
    return *this;
}

SDir2D& SDir2D::EnsurePiLimit()
{
    Ensure2PiLimit();
    if (m_fAngle > c_fPi)
        m_fAngle -= c_fTwoPi;
    return *this;
}

bool SDir2D::IsNear(const SDir2D& other, float fTolerance) const
{
    SDir2D diff(m_fAngle - other.m_fAngle);
    // Without wrapping, 0.1 and 6.2 would seem 6.1 apart; wrapped, they differ by about 0.18.
    diff.EnsurePiLimit();
    return std::fabs(diff.m_fAngle) <= fTolerance;
}

CVector2D SDir2D::Vector2D() const
{
    const double f = m_fAngle;
    return {static_cast<float>(std::cos(f)), static_cast<float>(std::sin(f))};
}

CTileDir CTileDir::FromInt(int n)
{
    if (n < TD_EAST || n > TD_CENTER)
        return CTileDir(TD_INVALID);
    return CTileDir(static_cast<TILE_DIR>(n));
}

CTileDir::CTileDir(const SDir2D& dir)
{
    SDir2D d = dir;
    // Must come before Ensure2PiLimit, which turns NaN into 0 and would make it east.
    if (!std::isfinite(d.m_fAngle))
        return; // stays invalid
    d.Ensure2PiLimit();
    // An angle of 6.2 gives 7.89, rounds to 8, and the modulo brings it back to 0, east.
    const int n = static_cast<int>(std::floor(d.m_fAngle / c_fEighthTurn + 0.5f));
    m_td = static_cast<TILE_DIR>(n % TD_COUNT);
}

namespace
{

CTileDir DirOfOffset(const TVector2D<int>& delta)
{
    // A zero vector has angle 0 and would otherwise come out as east.
    if (delta.x == 0 && delta.y == 0)
        return CTileDir(CTileDir::TD_CENTER);
    return CTileDir(SDir2D(TVector2D<float>(float(delta.x), float(delta.y))));
}

} // namespace

CTileDir::CTileDir(const TVector2D<int>& delta)
{
    // Route searches and curves ask for steps to a neighbour many times a tick: those nine
    // answers are worked out once, by the same angle rounding.
    static const auto s_aNeighbours = []
    {
        std::array<CTileDir, 9> a{};
        // DirOfOffset goes through the angle constructor, so filling the table does not re-enter
        // this one while the static is being initialised.
        for (int i = 0; i < 9; ++i)
            a[size_t(i)] = DirOfOffset(TVector2D<int>(i % 3 - 1, i / 3 - 1));
        return a;
    }();
    // As unsigned, a negative sum becomes huge, so one comparison per axis tests -1 .. 1. Offset
    // (1, -1) reads entry 2, northeast.
    if (unsigned(delta.x + 1) < 3u && unsigned(delta.y + 1) < 3u)
        *this = s_aNeighbours[size_t((delta.y + 1) * 3 + delta.x + 1)];
    else
        *this = DirOfOffset(delta);
}

TVector2D<int> CTileDir::GetStep() const
{
    // The centre (8) and the invalid value (-1) lie outside the table.
    return IsDirection() ? c_aSteps[m_td] : TVector2D<int>();
}

SDir2D CTileDir::GetDir2D() const
{
    return IsDirection() ? SDir2D(static_cast<float>(m_td) * c_fEighthTurn) : SDir2D();
}

CTileDir CTileDir::Opposite() const
{
    // Northeast is 7, and 11 modulo 8 gives 3, southwest.
    return IsDirection() ? CTileDir(static_cast<TILE_DIR>((m_td + 4) % TD_COUNT)) : *this;
}

} // namespace Base
