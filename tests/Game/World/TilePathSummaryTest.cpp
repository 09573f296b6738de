#include "Game/World/TilePathSummary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

using namespace Game;

namespace
{

struct SShares
{
    int iTile;
    int cShares;
};

// The tables of a small map, put in place of the game's for one test and given back after.
class TilePathSummaryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::swap(m_acSavedPlanned, g_acTilePlannedPaths);
        std::swap(m_anSavedSummary, g_anTilePathSummary);
    }
    void TearDown() override
    {
        std::swap(m_acSavedPlanned, g_acTilePlannedPaths);
        std::swap(m_anSavedSummary, g_anTilePathSummary);
    }

    std::vector<int> m_acSavedPlanned;
    std::vector<uint8_t> m_anSavedSummary;
};

// Every kind of summary a tile may hold beside its planned-path count.
constexpr uint8_t c_anSummaryKinds[] = {
    0,
    TPS_KNOWN,
    TPS_KNOWN | TPS_NO_OBJECTS,
    TPS_KNOWN | TPS_NO_FIELDS,
    TPS_KNOWN | TPS_NO_OBJECTS | TPS_NO_FIELDS | TPS_NO_BLOCKERS,
    TPS_KNOWN | TPS_NO_OBJECTS | TPS_NO_FIELDS | TPS_NO_BLOCKERS | TPS_NO_EXTRA_COSTS,
    TPS_KNOWN | TPS_STEEP | TPS_ROAD | TPS_NO_FIELDS | TPS_NO_EXTRA_COSTS,
};

TEST_F(TilePathSummaryTest, AdjustingEntriesAtOnceGivesWhatSingleAdjustmentsGive)
{
    // Counts that go to 0, stay above it, start above or at 0 and, where a fault took more than was
    // given, go below it; entries without shares and entries off the map change nothing.
    const int acBefore[] = {0, 1, 2, 3, -1};
    const int acShares[] = {0, 1, 2, 3};
    for (int nSign : {+1, -1})
        for (uint8_t nSummary : c_anSummaryKinds)
        {
            std::vector<int> acPlanned;
            std::vector<uint8_t> anSummary;
            std::vector<SShares> aEntries;
            for (int cBefore : acBefore)
                for (int cShares : acShares)
                {
                    aEntries.push_back({int(acPlanned.size()), cShares});
                    acPlanned.push_back(cBefore);
                    anSummary.push_back(nSummary);
                }
            // A tile that several entries share, and tiles off the map on either side.
            aEntries.push_back({1, 1});
            aEntries.push_back({1, 2});
            aEntries.push_back({int(acPlanned.size()), 1});
            aEntries.push_back({-1, 1});

            g_acTilePlannedPaths = acPlanned;
            g_anTilePathSummary = anSummary;
            for (const SShares& entry : aEntries)
                if (entry.cShares > 0)
                    AdjustTilePlannedPathCount(entry.iTile, nSign * entry.cShares);
            const std::vector<int> acExpected = g_acTilePlannedPaths;
            const std::vector<uint8_t> anExpected = g_anTilePathSummary;

            g_acTilePlannedPaths = acPlanned;
            g_anTilePathSummary = anSummary;
            AdjustTilePlannedPathCounts(aEntries.data(), int(aEntries.size()), nSign);
            EXPECT_EQ(g_acTilePlannedPaths, acExpected) << "sign " << nSign << ", summary " << int(nSummary);
            EXPECT_EQ(g_anTilePathSummary, anExpected) << "sign " << nSign << ", summary " << int(nSummary);
        }
}

TEST_F(TilePathSummaryTest, ATileFreedOfItsLastPlannedPathCostsNoMoreThanItsRoad)
{
    constexpr uint8_t c_nFree = TPS_KNOWN | TPS_NO_OBJECTS | TPS_NO_FIELDS | TPS_NO_BLOCKERS;
    g_acTilePlannedPaths = {0, 0};
    g_anTilePathSummary = {c_nFree | TPS_NO_EXTRA_COSTS, TPS_KNOWN | TPS_NO_FIELDS};
    const SShares aEntries[] = {{0, 2}, {1, 1}};
    AdjustTilePlannedPathCounts(aEntries, 2, +1);
    EXPECT_EQ(g_acTilePlannedPaths, (std::vector<int>{2, 1}));
    EXPECT_EQ(g_anTilePathSummary, (std::vector<uint8_t>{c_nFree, TPS_KNOWN | TPS_NO_FIELDS}));
    AdjustTilePlannedPathCounts(aEntries, 2, -1);
    EXPECT_EQ(g_acTilePlannedPaths, (std::vector<int>{0, 0}));
    // The tile with an object (no TPS_NO_OBJECTS) still has costs beyond its road.
    EXPECT_EQ(g_anTilePathSummary,
              (std::vector<uint8_t>{c_nFree | TPS_NO_EXTRA_COSTS, TPS_KNOWN | TPS_NO_FIELDS}));
}

} // namespace
