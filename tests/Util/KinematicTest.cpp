// Fastest crossings of a distance with an acceleration and a top speed.
#include "outside/Util/Kinematic.h"

#include <gtest/gtest.h>

TEST(Kinematic, FastestTransitTimes)
{
    struct
    {
        float fAccel, fTop, fStart, fEnd, fDistance;
        float fTicks, fPeak;
    } const aCases[] = {
        {1.0f, 10.0f, 0.0f, 0.0f, 4.0f, 4.0f, 2.0f},              // a triangle: up to 2, down again
        {1.0f, 1.0f, 0.0f, 0.0f, 3.0f, 4.0f, 1.0f},               // 1 up, 2 cruising, 1 down
        {1.0f, 1.0f, 1.0f, 1.0f, 3.0f, 3.0f, 1.0f},               // cruising all the way
        {2.0f, 10.0f, 0.0f, 10.0f, 1.0f, 1.0f, 2.0f},             // the end speed is out of reach
        {1.0f, 10.0f, 4.0f, 0.0f, 2.0f, 4.0f - 3.4641016f, 4.0f}, // braking cannot stop in time
        {0.0f, 0.5f, 0.0f, 0.0f, 2.0f, 4.0f, 0.5f},               // no acceleration: the top speed
        {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},               // no distance
        {1.0f, 1.0f, 5.0f, 0.0f, 3.0f, 3.5f, 1.0f},               // a start above the top speed counts as it
    };
    for (const auto& c : aCases)
    {
        Util::CKinematicSim sim(Util::SKinematicProperties{c.fAccel, c.fTop});
        sim.InitWithFastestTransitTime(c.fStart, c.fEnd, c.fDistance);
        EXPECT_NEAR(sim.GetTransitTime(), c.fTicks, 1e-5f) << c.fAccel << " " << c.fTop << " " << c.fDistance;
        EXPECT_NEAR(sim.GetPeakSpeed(), c.fPeak, 1e-5f);
    }
}

TEST(Kinematic, AMoverThatCannotMoveNeverArrives)
{
    Util::CKinematicSim sim(Util::SKinematicProperties{1.0f, 0.0f});
    sim.InitWithFastestTransitTime(0.0f, 0.0f, 1.0f);
    EXPECT_GE(sim.GetTransitTime(), 1.0e9f);
}
