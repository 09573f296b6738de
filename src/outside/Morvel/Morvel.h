// The terrain engine: the heightmap of the map, one float sample a tile.
//
//   Morvel::IMorvel* pMorvel = Morvel::CreateMorvel();
//   pMorvel->Init(pG3D);
//   Morvel::IHeightmap* pMap = pMorvel->CreateHeightmap(128, 128);
//   pMap->SetHeightAt(3, 4, 1.5f);  float f = pMap->GetHeightAt(3, 4);
//   pMap->StampPicture(10, 10, brush, 1, 0.0f);   // raises the ground under the brush
//   pMap->Release();  delete pMorvel;
//
// Samples outside the map read 0 and are not written; every shaping operation clips to the map.
// Heights are in thousandths of a tile's altitude unit (the game's altitude = height / 1000).
//
// How the shaping operations work (they are part of generated maps, so they never change):
// - StampPicture (and StampLifts, its lifts worked out once): a brush's grey level g (the mean of red, green and blue, 0 .. 255) lifts the
//   sample under it by g x c_fStampScale x s, where s is the strength, or 1 for a strength of 0.
//   Mode 1 adds the lift to the height; mode 2 raises the height to at least the lift. Other
//   modes stamp nothing. Either way stamping only raises the ground.
// - RaisePlateau: within the inner radius every sample rises to at least the height; between
//   the inner and the outer radius to at least the height scaled down linearly to 0 at the outer
//   radius. A noise above 0 varies each sample's target by up to that fraction, one draw a sample
//   in row order; a noise of 0 draws nothing.
// - BuildRamp: along the segment the height runs linearly from the height at its start to the
//   height at its end; every sample within half the width (itself running from the start width to
//   the end width) of the segment takes the ramp's height there. No draw is made.
// - FilterRect: nPasses passes of a box mean of radius trunc(fRadius) over the rectangle, each
//   sample then moving by fWeight of the way to its mean; a noise above 0 is not used.
// - AdjustHeights: samples at or above a fifth of the plateau height are lifted onto a plateau:
//   h' = plateau + (h - plateau / 5) / 4; lower samples are left, so the lifted ground ends in cliffs.
#pragma once

#include <cstddef>
#include <vector>

namespace Vidra
{
class IG3D;
}
namespace Base
{
class CRandomNumberGenerator;
}
namespace Imagra
{
class CPixmap;
}

namespace Morvel
{

// The lift of one grey level in a stamp of strength 1.
constexpr float c_fStampScale = 6.0f;

struct SSampleRect
{
    int x0, y0, x1, y1; // inclusive
};

// A brush's lifts at one strength, worked out once for a brush stamped many times: stamping them
// gives exactly what stamping the picture gives. The picture must outlive them.
class CStampLifts
{
public:
    CStampLifts() = default;
    CStampLifts(const Imagra::CPixmap& picture, float fStrength);

    int GetWidth() const { return m_cx; }
    int GetHeight() const { return m_cy; }
    const float* GetRow(int y) const { return m_afLifts.data() + std::size_t(y) * std::size_t(m_cx); }
    const Imagra::CPixmap* GetPicture() const { return m_pPicture; }
    float GetStrength() const { return m_fStrength; }

private:
    const Imagra::CPixmap* m_pPicture = nullptr;
    float m_fStrength = 0.0f;
    int m_cx = 0;
    int m_cy = 0;
    std::vector<float> m_afLifts;
};

class IHeightmap
{
public:
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // Every sample to fHeight; the generator is for variants that add noise.
    virtual void InitHeights(float fHeight, Base::CRandomNumberGenerator& rng) = 0;
    virtual float GetHeightAt(int x, int y) const = 0;
    // Row y's samples, GetWidth() of them, for readers of whole rows; null where the heightmap
    // keeps none (then GetHeightAt answers).
    virtual const float* GetRow(int) const { return nullptr; }
    virtual void SetHeightAt(int x, int y, float fHeight) = 0;
    // The mean height of the samples of the rectangle that lie on the map (0 when none do).
    virtual float GetRectHeight(const SSampleRect& rect) const = 0;
    // The picture's top-left pixel lands on sample (x, y).
    virtual void StampPicture(int x, int y, const Imagra::CPixmap& picture, int nMode, float fStrength) = 0;
    // The same stamp of the lifts' picture at their strength.
    virtual void StampLifts(int x, int y, const CStampLifts& lifts, int nMode)
    {
        if (lifts.GetPicture())
            StampPicture(x, y, *lifts.GetPicture(), nMode, lifts.GetStrength());
    }
    virtual void RaisePlateau(int x, int y, float fInnerRadius, float fOuterRadius, float fHeight, float fNoise,
                              Base::CRandomNumberGenerator& rng) = 0;
    virtual void BuildRamp(int x0, int y0, int x1, int y1, float fStartWidth, float fEndWidth,
                           Base::CRandomNumberGenerator& rng) = 0;
    virtual void FilterRect(const SSampleRect& rect, float fRadius, int nPasses, float fWeight, float fNoise) = 0;
    virtual void AdjustHeights(float fPlateauHeight) = 0;
    virtual void Release() = 0;

protected:
    ~IHeightmap() = default;
};

class IMorvel
{
public:
    virtual ~IMorvel() = default;
    virtual bool Init(Vidra::IG3D* pG3D) = 0;
    virtual IHeightmap* CreateHeightmap(int cx, int cy) = 0;
};

IMorvel* CreateMorvel();

} // namespace Morvel
