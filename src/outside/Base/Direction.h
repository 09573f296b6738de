// Directions on the map. Angles are radians measured from +x toward +y (y grows downward on the
// map, so a quarter turn points one row down). SDir2D is a free angle; CTileDir one of the eight
// steps to a neighbouring tile, or the centre.
#pragma once

#include "outside/Base/Vector2D.h"

namespace Base
{

constexpr float c_fPi = 3.14159265f;
constexpr float c_fTwoPi = 6.28318531f;

struct SDir2D
{
    float m_fAngle = 0.0f;

    constexpr SDir2D() = default;
    constexpr SDir2D(float fAngle) : m_fAngle(fAngle) {}
    // The direction of a vector; a zero vector gives 0.
    explicit SDir2D(const TVector2D<float>& v);

    constexpr operator float() const { return m_fAngle; }
    constexpr SDir2D operator+(float f) const { return SDir2D(m_fAngle + f); }
    constexpr SDir2D operator-(float f) const { return SDir2D(m_fAngle - f); }

    // The same direction brought into [0, 2pi).
    SDir2D& Ensure2PiLimit();
    // The same direction brought into (-pi, pi].
    SDir2D& EnsurePiLimit();
    // True when the two directions lie within fTolerance of each other, either way round.
    bool IsNear(const SDir2D& other, float fTolerance) const;
    // The unit vector (cos, sin) of the angle.
    CVector2D Vector2D() const;
};

class CTileDir
{
public:
    // Ordered by angle: each value is one eighth of a turn further than the one before.
    enum TILE_DIR
    {
        TD_INVALID = -1,
        TD_EAST = 0,   // (+1,  0)
        TD_SOUTHEAST,  // (+1, +1)
        TD_SOUTH,      // ( 0, +1)
        TD_SOUTHWEST,  // (-1, +1)
        TD_WEST,       // (-1,  0)
        TD_NORTHWEST,  // (-1, -1)
        TD_NORTH,      // ( 0, -1)
        TD_NORTHEAST,  // (+1, -1)
        TD_CENTER = 8, // ( 0,  0)
        TD_COUNT = 8
    };

    constexpr CTileDir() = default;
    constexpr CTileDir(TILE_DIR td) : m_td(td) {}
    // The value given, or TD_INVALID when it is not 0 .. 8.
    static CTileDir FromInt(int n);
    // The nearest of the eight directions to an angle (halfway angles round to the larger value).
    explicit CTileDir(const SDir2D& dir);
    // The direction of a tile offset: TD_CENTER for (0, 0), else the nearest of the eight.
    explicit CTileDir(const TVector2D<int>& delta);

    constexpr operator TILE_DIR() const { return m_td; }
    constexpr int ToInt() const { return m_td; }

    constexpr bool IsDirection() const { return m_td >= TD_EAST && m_td < TD_CENTER; }
    constexpr bool IsDirectionOrCenter() const { return m_td >= TD_EAST && m_td <= TD_CENTER; }

    // The unit step to the neighbouring tile; (0, 0) for the centre and an invalid direction.
    TVector2D<int> GetStep() const;
    // The angle of the direction (0 for the centre and an invalid direction).
    SDir2D GetDir2D() const;
    // The direction half a turn away; the centre and an invalid direction stay as they are.
    CTileDir Opposite() const;

private:
    TILE_DIR m_td = TD_INVALID;
};

} // namespace Base
