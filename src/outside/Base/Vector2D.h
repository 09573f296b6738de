// 2D points, vectors and rectangles. TVector2D<int> is the tile point of paths and plotted shapes,
// CVector2D the float vector of world offsets and directions. Plain records: they relocate bytewise.
#pragma once

#include <cmath>

namespace Base
{

class CRandomNumberGenerator;

template <typename T> struct TVector2D
{
    T x = T();
    T y = T();

    constexpr TVector2D() = default;
    constexpr TVector2D(T xIn, T yIn) : x(xIn), y(yIn) {}

    constexpr TVector2D operator+(const TVector2D& v) const { return {x + v.x, y + v.y}; }
    constexpr TVector2D operator-(const TVector2D& v) const { return {x - v.x, y - v.y}; }
    constexpr TVector2D operator-() const { return {-x, -y}; }
    constexpr TVector2D operator*(T s) const { return {x * s, y * s}; }
    constexpr TVector2D operator/(T s) const { return {x / s, y / s}; }
    TVector2D& operator+=(const TVector2D& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    TVector2D& operator-=(const TVector2D& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    TVector2D& operator*=(T s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr bool operator==(const TVector2D& v) const { return x == v.x && y == v.y; }
    constexpr bool operator!=(const TVector2D& v) const { return !(*this == v); }

    constexpr T Dot(const TVector2D& v) const { return x * v.x + y * v.y; }
    constexpr T LengthSquared() const { return x * x + y * y; }
};

class CVector2D : public TVector2D<float>
{
public:
    constexpr CVector2D() = default;
    constexpr CVector2D(float xIn, float yIn) : TVector2D<float>(xIn, yIn) {}
    constexpr CVector2D(const TVector2D<float>& v) : TVector2D<float>(v) {}

    float Length() const { return std::sqrt(LengthSquared()); }
    float Distance(const CVector2D& v) const { return CVector2D(*this - v).Length(); }

    // Scales to length 1; a zero vector becomes NaN, so callers that may hold one use SafeNormalize.
    void Normalize() { *this = *this / Length(); }
    // Scales to length 1 and answers true; a zero (or non-finite) vector becomes (0, 0) and answers false.
    bool SafeNormalize();

    // The random forms draw only from the generator given, in a fixed order, so that every
    // client makes the same draws: points of the square [-1, 1)² (x first) are drawn until one
    // lies in the unit disc.
    // A unit vector in a uniformly drawn direction.
    static CVector2D RandomDirection(CRandomNumberGenerator& rng);
    // The draws of cDirections calls of RandomDirection, without working out the directions.
    static void SkipRandomDirections(int cDirections, CRandomNumberGenerator& rng);
    // An offset uniformly distributed over the disc of radius fRadius.
    static CVector2D RandomPosition(float fRadius, CRandomNumberGenerator& rng);
    // An offset whose x and y (drawn in that order) are RandomNormal() * fSpread.
    static CVector2D RandomNormalPosition(float fSpread, CRandomNumberGenerator& rng);
};

// A rectangle as left, top, right, bottom. Tile rectangles of the plotter treat right and
// bottom as exclusive; clip margins read each member as the width of a border strip.
template <typename T> struct TRect
{
    T left = T();
    T top = T();
    T right = T();
    T bottom = T();

    constexpr TRect() = default;
    constexpr TRect(T l, T t, T r, T b) : left(l), top(t), right(r), bottom(b) {}

    constexpr bool Contains(const TVector2D<T>& pt) const
    {
        return pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom;
    }
    constexpr bool operator==(const TRect& r) const
    {
        return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
    }
};

// The float rectangle of world values.
struct SRect : TRect<float>
{
    using TRect<float>::TRect;
};

} // namespace Base
