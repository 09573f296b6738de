// Kinematics of a mover (header only): an acceleration and a top speed, and the fastest way to
// cross a distance from one speed to another with them.
//
//   Util::CKinematicSim sim(props);                  // acceleration per tick², top speed per tick
//   sim.InitWithFastestTransitTime(0.0f, 0.0f, 3.0f); // from rest to rest over 3 tiles
//   int ticks = int(sim.GetTransitTime());
//
// Accelerating and braking use the same rate. Speeds above the top speed count as the top speed;
// an end speed that cannot be reached within the distance is approached as far as it can be.
#pragma once

#include <cmath>

namespace Util
{

struct SKinematicProperties
{
    float fAcceleration = 0.0f;
    float fTopSpeed = 0.0f;

    bool operator==(const SKinematicProperties&) const = default;
};

class CKinematicSim
{
public:
    CKinematicSim() = default;
    explicit CKinematicSim(const SKinematicProperties& props) : m_props(props) {}

    void SetProperties(const SKinematicProperties& props) { m_props = props; }
    const SKinematicProperties& GetProperties() const { return m_props; }

    // Plans the fastest crossing of fDistance, entering at fStartSpeed and leaving at fEndSpeed.
    void InitWithFastestTransitTime(float fStartSpeed, float fEndSpeed, float fDistance);

    // Ticks of the planned crossing; 0 for no distance, a huge value for a mover that cannot move.
    float GetTransitTime() const { return m_fTransitTime; }
    // The highest speed the crossing reaches.
    float GetPeakSpeed() const { return m_fPeakSpeed; }

private:
    SKinematicProperties m_props;
    float m_fTransitTime = 0.0f;
    float m_fPeakSpeed = 0.0f;
};

inline void CKinematicSim::InitWithFastestTransitTime(float fStartSpeed, float fEndSpeed, float fDistance)
{
    // Worked in double, so that every build rounds once, at the end, the same way.
    const double a = m_props.fAcceleration;
    const double vMax = m_props.fTopSpeed > 0.0f ? m_props.fTopSpeed : 0.0;
    double v0 = fStartSpeed > 0.0f ? (fStartSpeed < vMax ? fStartSpeed : vMax) : 0.0;
    double v1 = fEndSpeed > 0.0f ? (fEndSpeed < vMax ? fEndSpeed : vMax) : 0.0;
    const double d = fDistance > 0.0f ? fDistance : 0.0;
    m_fPeakSpeed = float(v0);
    if (d == 0.0)
    {
        m_fTransitTime = 0.0f;
        return;
    }
    if (!(vMax > 0.0))
    {
        m_fTransitTime = 1.0e9f;
        return;
    }
    if (!(a > 0.0))
    {
        // No acceleration: the mover keeps its start speed (the top speed when it has none).
        const double v = v0 > 0.0 ? v0 : vMax;
        m_fPeakSpeed = float(v);
        m_fTransitTime = float(d / v);
        return;
    }

    // An end speed beyond reach within the distance is lowered or raised to what can be reached.
    const double v1Reach = std::sqrt(v0 * v0 + 2.0 * a * d);
    if (v1 > v1Reach)
        v1 = v1Reach;
    const double v0Brake = v0 * v0 - 2.0 * a * d;
    if (v0Brake > v1 * v1)
    {
        // Braking the whole way still leaves the mover faster than asked.
        v1 = std::sqrt(v0Brake);
        m_fTransitTime = float((v0 - v1) / a);
        return;
    }

    const double vPeak = std::sqrt((2.0 * a * d + v0 * v0 + v1 * v1) / 2.0);
    if (vPeak <= vMax)
    {
        m_fPeakSpeed = float(vPeak > v0 ? vPeak : v0);
        m_fTransitTime = float((vPeak - v0) / a + (vPeak - v1) / a);
        return;
    }
    const double dAccel = (vMax * vMax - v0 * v0) / (2.0 * a);
    const double dBrake = (vMax * vMax - v1 * v1) / (2.0 * a);
    const double dCruise = d - dAccel - dBrake;
    m_fPeakSpeed = float(vMax);
    m_fTransitTime = float((vMax - v0) / a + (vMax - v1) / a + dCruise / vMax);
}

} // namespace Util
