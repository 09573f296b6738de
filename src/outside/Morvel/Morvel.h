// The terrain engine: the heightmap of the map, one float sample a tile.
//
//   Morvel::IMorvel* pMorvel = Morvel::CreateMorvel();
//   pMorvel->Init(pG3D);
//   Morvel::IHeightmap* pMap = pMorvel->CreateHeightmap(128, 128);
//   pMap->SetHeightAt(3, 4, 1.5f);  float f = pMap->GetHeightAt(3, 4);
//   pMap->Release();  delete pMorvel;
//
// Samples outside the map read 0 and are not written.
#pragma once

namespace Vidra
{
class IG3D;
}
namespace Base
{
class CRandomNumberGenerator;
}

namespace Morvel
{

struct SSampleRect
{
    int x0, y0, x1, y1; // inclusive
};

class IHeightmap
{
public:
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // Every sample to fHeight; the generator is for variants that add noise.
    virtual void InitHeights(float fHeight, Base::CRandomNumberGenerator& rng) = 0;
    virtual float GetHeightAt(int x, int y) const = 0;
    virtual void SetHeightAt(int x, int y, float fHeight) = 0;
    // The mean height of the samples of the rectangle that lie on the map (0 when none do).
    virtual float GetRectHeight(const SSampleRect& rect) const = 0;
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
