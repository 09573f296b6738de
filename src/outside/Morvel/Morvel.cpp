#include "outside/Morvel/Morvel.h"

#include <cstddef>
#include <vector>

namespace Morvel
{

namespace
{

class CHeightmap final : public IHeightmap
{
public:
    CHeightmap(int cx, int cy)
        : m_cx(cx > 0 ? cx : 0), m_cy(cy > 0 ? cy : 0),
          m_afHeights(std::size_t(m_cx) * std::size_t(m_cy), 0.0f)
    {
    }
    int GetWidth() const override { return m_cx; }
    int GetHeight() const override { return m_cy; }
    void InitHeights(float fHeight, Base::CRandomNumberGenerator&) override
    {
        for (float& f : m_afHeights)
            f = fHeight;
    }
    float GetHeightAt(int x, int y) const override { return IsOnMap(x, y) ? m_afHeights[Index(x, y)] : 0.0f; }
    void SetHeightAt(int x, int y, float fHeight) override
    {
        if (IsOnMap(x, y))
            m_afHeights[Index(x, y)] = fHeight;
    }
    float GetRectHeight(const SSampleRect& rect) const override
    {
        double dSum = 0.0;
        int cSamples = 0;
        for (int y = rect.y0; y <= rect.y1; ++y)
            for (int x = rect.x0; x <= rect.x1; ++x)
                if (IsOnMap(x, y))
                {
                    dSum += m_afHeights[Index(x, y)];
                    ++cSamples;
                }
        return cSamples ? float(dSum / cSamples) : 0.0f;
    }
    void Release() override { delete this; }

private:
    bool IsOnMap(int x, int y) const { return unsigned(x) < unsigned(m_cx) && unsigned(y) < unsigned(m_cy); }
    std::size_t Index(int x, int y) const { return std::size_t(y) * std::size_t(m_cx) + std::size_t(x); }

    int m_cx;
    int m_cy;
    std::vector<float> m_afHeights;
};

class CMorvel final : public IMorvel
{
public:
    bool Init(Vidra::IG3D*) override { return true; }
    IHeightmap* CreateHeightmap(int cx, int cy) override { return new CHeightmap(cx, cy); }
};

} // namespace

IMorvel* CreateMorvel()
{
    return new CMorvel();
}

} // namespace Morvel
