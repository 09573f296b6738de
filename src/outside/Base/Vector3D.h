// A float vector in three dimensions: the direction and offset type of 3D positions.
#pragma once

namespace Base
{

class CVector3D
{
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr CVector3D() = default;
    constexpr CVector3D(float xIn, float yIn, float zIn) : x(xIn), y(yIn), z(zIn) {}
    constexpr bool operator==(const CVector3D& v) const { return x == v.x && y == v.y && z == v.z; }
};

} // namespace Base
