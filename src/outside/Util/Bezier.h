// Plane curves: the cubic Bézier curve and its twin with a cached table of cumulative arc length.
// The game reads them inside the simulation (the super gun's arc and scatter curve), so every
// formula is here, in the header, and computes in single precision the same way everywhere.
//
//   Util::CCubicBezier2D c(P0, P1, P2, P3);
//   float t = c.FindTGivenX(10.0f, 0.01f);    // c.GetY(t) is the height at x = 10
//
// With control points P0..P3 and 0 <= t <= 1, u = 1 − t:
//   x(t)  = u³·P0.x + 3u²t·P1.x + 3ut²·P2.x + t³·P3.x          (y likewise)
//   x'(t) = 3u²·(P1.x − P0.x) + 6ut·(P2.x − P1.x) + 3t²·(P3.x − P2.x)
//   speed = |(x'(t), y'(t))|
#pragma once

#include "outside/Base/Vector2D.h"

#include <cmath>

namespace Util
{

class ICurveBase
{
public:
    virtual ~ICurveBase() = default;

    virtual float GetX(float t) const = 0;
    virtual float GetY(float t) const = 0;
    virtual float GetDX(float t) const = 0;
    virtual float GetDY(float t) const = 0;

    float GetSpeed(float t) const { return std::sqrt(GetDX(t) * GetDX(t) + GetDY(t) * GetDY(t)); }

    // The parameter in [0, 1] where x(t) is within fTolerance of x, by bisection; the curve's x
    // must rise with t (as the game's curves do). An x outside the curve's range gives the nearer
    // end; at most 64 halvings, so a tolerance of 0 still ends.
    float FindTGivenX(float x, float fTolerance) const
    {
        float lo = 0.0f, hi = 1.0f;
        if (x <= GetX(lo))
            return lo;
        if (x >= GetX(hi))
            return hi;
        float t = 0.5f;
        for (int i = 0; i < 64; ++i)
        {
            t = 0.5f * (lo + hi);
            const float xt = GetX(t);
            if (std::fabs(xt - x) <= fTolerance)
                break;
            if (xt < x)
                lo = t;
            else
                hi = t;
        }
        return t;
    }
};

class CCubicBezier2D : public ICurveBase
{
public:
    CCubicBezier2D() = default;
    CCubicBezier2D(const Base::CVector2D& p0, const Base::CVector2D& p1, const Base::CVector2D& p2,
                   const Base::CVector2D& p3)
    {
        Set(p0, p1, p2, p3);
    }

    virtual void Set(const Base::CVector2D& p0, const Base::CVector2D& p1, const Base::CVector2D& p2,
                     const Base::CVector2D& p3)
    {
        m_ap[0] = p0;
        m_ap[1] = p1;
        m_ap[2] = p2;
        m_ap[3] = p3;
    }
    const Base::CVector2D& GetPoint(int i) const { return m_ap[i]; }

    float GetX(float t) const override { return Bernstein(t, m_ap[0].x, m_ap[1].x, m_ap[2].x, m_ap[3].x); }
    float GetY(float t) const override { return Bernstein(t, m_ap[0].y, m_ap[1].y, m_ap[2].y, m_ap[3].y); }
    float GetDX(float t) const override { return Derivative(t, m_ap[0].x, m_ap[1].x, m_ap[2].x, m_ap[3].x); }
    float GetDY(float t) const override { return Derivative(t, m_ap[0].y, m_ap[1].y, m_ap[2].y, m_ap[3].y); }

    static float Bernstein(float t, float a, float b, float c, float d)
    {
        const float u = 1.0f - t;
        return u * u * u * a + 3.0f * u * u * t * b + 3.0f * u * t * t * c + t * t * t * d;
    }
    static float Derivative(float t, float a, float b, float c, float d)
    {
        const float u = 1.0f - t;
        return 3.0f * u * u * (b - a) + 6.0f * u * t * (c - b) + 3.0f * t * t * (d - c);
    }

private:
    Base::CVector2D m_ap[4];
};

// A cubic Bézier curve with its arc length sampled at cSamples + 1 evenly spaced parameters
// (chords between the sample points), so a length along the curve turns into a parameter.
class CCachedCubicBezier2D : public CCubicBezier2D
{
public:
    static constexpr int c_cMaxSamples = 32;

    explicit CCachedCubicBezier2D(int cSamples = 10) : m_cSamples(Clamp(cSamples)) {}

    void Set(const Base::CVector2D& p0, const Base::CVector2D& p1, const Base::CVector2D& p2,
             const Base::CVector2D& p3) override
    {
        CCubicBezier2D::Set(p0, p1, p2, p3);
        m_afLength[0] = 0.0f;
        float xPrev = GetX(0.0f), yPrev = GetY(0.0f);
        for (int i = 1; i <= m_cSamples; ++i)
        {
            const float t = float(i) / float(m_cSamples);
            const float x = GetX(t), y = GetY(t);
            m_afLength[i] =
                m_afLength[i - 1] + std::sqrt((x - xPrev) * (x - xPrev) + (y - yPrev) * (y - yPrev));
            xPrev = x;
            yPrev = y;
        }
    }

    float GetLength() const { return m_afLength[m_cSamples]; }

    // The parameter at the length along the curve, linear between the samples; 0 and 1 beyond
    // the ends.
    float FindTGivenLength(float fLength) const
    {
        if (!(fLength > 0.0f))
            return 0.0f;
        if (fLength >= GetLength())
            return 1.0f;
        int i = 1;
        while (i < m_cSamples && m_afLength[i] < fLength)
            ++i;
        const float l0 = m_afLength[i - 1], l1 = m_afLength[i];
        const float f = l1 > l0 ? (fLength - l0) / (l1 - l0) : 0.0f;
        return (float(i - 1) + f) / float(m_cSamples);
    }

private:
    static int Clamp(int c) { return c < 1 ? 1 : (c > c_cMaxSamples ? c_cMaxSamples : c); }

    int m_cSamples;
    float m_afLength[c_cMaxSamples + 1] = {};
};

} // namespace Util
