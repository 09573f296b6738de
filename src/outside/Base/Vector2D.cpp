#include "outside/Base/Vector2D.h"

#include "outside/Base/Random.h"

namespace Base
{

namespace
{

// A point of the closed unit disc, drawn by rejection from [-1, 1)², x first.
CVector2D RandomInUnitDisc(CRandomNumberGenerator& rng, bool bAllowCentre)
{
    for (;;)
    {
        const float x = rng.Random(2.0f) - 1.0f;
        const float y = rng.Random(2.0f) - 1.0f;
        const float fLengthSquared = x * x + y * y;
        if (fLengthSquared <= 1.0f && (bAllowCentre || fLengthSquared > 0.0f))
            return {x, y};
    }
}

} // namespace

bool CVector2D::SafeNormalize()
{
    const float fLength = Length();
    if (!(fLength > 0.0f) || !std::isfinite(fLength))
    {
        *this = CVector2D();
        return false;
    }
    *this = *this / fLength;
    return true;
}

CVector2D CVector2D::RandomDirection(CRandomNumberGenerator& rng)
{
    CVector2D v = RandomInUnitDisc(rng, false);
    v.Normalize();
    return v;
}

void CVector2D::SkipRandomDirections(int cDirections, CRandomNumberGenerator& rng)
{
    // Each direction draws points until one is kept, so the directions together draw points until
    // the last of them is kept; the points are counted without a branch that would follow the draws.
    int cKept = 0;
    while (cKept < cDirections)
    {
        const float x = rng.Random(2.0f) - 1.0f;
        const float y = rng.Random(2.0f) - 1.0f;
        const float fLengthSquared = x * x + y * y;
        cKept += int(fLengthSquared <= 1.0f) & int(fLengthSquared > 0.0f);
    }
}

CVector2D CVector2D::RandomPosition(float fRadius, CRandomNumberGenerator& rng)
{
    return RandomInUnitDisc(rng, true) * fRadius;
}

CVector2D CVector2D::RandomNormalPosition(float fSpread, CRandomNumberGenerator& rng)
{
    const float x = rng.RandomNormal() * fSpread;
    const float y = rng.RandomNormal() * fSpread;
    return {x, y};
}

} // namespace Base
