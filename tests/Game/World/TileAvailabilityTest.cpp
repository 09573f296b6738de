/*
 * Checks which map tiles accept which kinds of object, and with which refusal text, by building a
 * small world, arranging one obstacle and asking the availability rules. The outside questions the
 * rules ask (has the game started, is a start near, is a site detected, what obstructs) go through
 * global hooks, answered here from flags that a test sets before it asks. The fixture also edits
 * the global balance table, so it saves the entries it changes and puts them back. Tables of cases
 * rebuild the world before each case, and the remaining tests arrange theirs step by step.
 */
#include "Game/World/TileAvailability.h"
#include "GameBase/Balance.h"
#include "WorldTestSupport.h"

#include <functional>
#include <string>

using namespace Game;

namespace
{

// Stand-ins for the kinds the rules recognise by their casts; only the cast's presence matters.
class CTestResearchSite : public WorldTest::CTestObj
{
public:
    // The pointer is good for a null test and no more: the object behind it is not a
    // CResearchSite, so reading a member through it would be undefined. Both overloads are needed,
    // since a rule that holds a const object calls the const one.
    CResearchSite* CastToResearchSite() override { return reinterpret_cast<CResearchSite*>(this); }
    const CResearchSite* CastToResearchSite() const override
    {
        return reinterpret_cast<const CResearchSite*>(this);
    }
};

// Works as the research site above does: a non-null result from the cast is what makes a rule take
// the object for a warp gate, whatever MO_TYPE it was made with.
class CTestWarpGate : public WorldTest::CTestObj
{
public:
    CWarpGate* CastToWarpGate() override { return reinterpret_cast<CWarpGate*>(this); }
    const CWarpGate* CastToWarpGate() const override { return reinterpret_cast<const CWarpGate*>(this); }
};

// The hooks are plain function pointers and can carry no state of their own, so their answers live
// here. SetUp clears all three flags; a case raises what it needs afterwards.
bool s_bStarted = false;
bool s_bTooCloseToStart = false;
bool s_bDetected = false;
bool IsStarted()
{
    return s_bStarted;
}
bool TooClose(const STilePos&)
{
    return s_bTooCloseToStart;
}
bool Detected(CMapObj*, IGamePlayer*)
{
    return s_bDetected;
}
// Reports no obstruction whatever stands on the tile, so that a check goes on to the later rules,
// which name the object in the way.
MO_TYPE NoObstruction(CMapObj*, IGamePlayer*, CMapObj*)
{
    return MO_UNKNOWN;
}

// Turns each character into one char, which keeps ASCII texts such as the refusals intact;
// anything beyond that range would be cut down.
std::string Narrow(const Base::CString& s)
{
    std::string out;
    for (int i = 0; i < s.Length(); ++i)
        out += char(s.c_str()[i]);
    return out;
}

// The using declarations make these names public because the setup lambdas sit in test classes
// derived from this one and reach them through a TileAvailabilityTest&. C++ refuses protected
// access through a reference to the base.
class TileAvailabilityTest : public WorldTest::CWorldFixture
{
public:
    using CWorldFixture::m_pTeam1;
    using CWorldFixture::Ti;
    using CWorldFixture::Tile;

    void SetUp() override
    {
        CWorldFixture::SetUp();
        // The reset comes before the three hooks are set and so drops a pfnObstructionType that an
        // earlier case installed; that hook is then left as the reset gives it.
        ResetTileAvailabilityHooks();
        TileAvailabilityHooks().pfnIsGameStarted = &IsStarted;
        TileAvailabilityHooks().pfnIsTooCloseToStart = &TooClose;
        TileAvailabilityHooks().pfnIsSiteDetected = &Detected;
        s_bStarted = s_bTooCloseToStart = s_bDetected = false;
        m_savedRefinery = g_balance.GetStructure(MO_REFINERY).moSiteNeeded;
        // The copy must be taken before the next line empties the layout. With no extensions a
        // warehouse covers its main tile alone, and a case adds the footprint tiles it wants.
        m_savedLayout = g_balance.GetStructure(MO_WAREHOUSE).m_aExtensionLayout;
        g_balance.GetStructure(MO_WAREHOUSE).m_aExtensionLayout.RemoveAll();
        ExploreAll(m_pTeam1);
    }

    // The balance table outlives the test, so its changed entries go back here. Just these two are
    // covered: a test that edits another entry, such as m_aDesigns, has to undo that itself.
    void TearDown() override
    {
        g_balance.GetStructure(MO_REFINERY).moSiteNeeded = m_savedRefinery;
        g_balance.GetStructure(MO_WAREHOUSE).m_aExtensionLayout = m_savedLayout;
        ResetTileAvailabilityHooks();
        CWorldFixture::TearDown();
    }

    // A count of 0 means unexplored and 1 means explored but not in sight at present, so this
    // opens the whole map to the team without placing a viewer.
    static void ExploreAll(IGameTeam* pTeam)
    {
        uint16_t* an = GetTeamVisionCounts(pTeam);
        for (int i = 0; i < g_cMapTileCount; ++i)
            an[i] = 1;
    }

    // T chooses which casts the object answers, while type is what it calls itself; a rule may
    // look at either, so a research site needs both to be given.
    template <class T = WorldTest::CTestObj> T* Put(MO_TYPE type, int x, int y)
    {
        return WorldTest::MakeObj<T>(type, Ti(x, y), m_pNeutralPlayer);
    }

    // Returns "ok" or the refusal text, so a case compares one string. On the way it holds the
    // rules to two promises: a text is given exactly when the tile is refused, and the answer is
    // the same when no text is asked for.
    std::string Check(MO_TYPE type, int x, int y, uint8_t bUndiscovered = 0)
    {
        Base::CString str;
        SIsAvailableForTypeParams params(type, m_pPlayer1);
        params.bIncludeUndiscoveredSites = bUndiscovered;
        params.pstrRefusal = &str;
        const bool b = IsAvailableForType(*Tile(x, y), params);
        // The string starts empty, so this also fails when an accepted check leaves behind a text
        // it wrote along the way.
        EXPECT_EQ(b, str.Length() == 0) << Narrow(str);
        // A caller that asks for no reason gets the same answer.
        SIsAvailableForTypeParams quiet(type, m_pPlayer1);
        quiet.bIncludeUndiscoveredSites = bUndiscovered;
        EXPECT_EQ(IsAvailableForType(*Tile(x, y), quiet), b) << "asked without a reason";
        return b ? "ok" : Narrow(str);
    }

    MO_TYPE m_savedRefinery = MO_UNKNOWN;
    Base::TStack<SExtensionLayout> m_savedLayout;
};

TEST_F(TileAvailabilityTest, RefusalTexts)
{
    struct SCase
    {
        const char* pszName;
        // Takes the fixture as an argument so that members such as m_pTeam1 are read when the case
        // runs, after the world has been rebuilt, and not when the table is made.
        std::function<void(TileAvailabilityTest&)> setup;
        MO_TYPE type;
        int x, y;
        const char* pszExpected;
        uint8_t bUndiscovered = 0;
    };
    const SCase aCases[] = {
        {"plain building", [](TileAvailabilityTest&) {}, MO_WAREHOUSE, 10, 10, "ok"},
        {"unexplored building",
         [](TileAvailabilityTest& t) { GetTeamVisionCounts(t.m_pTeam1)[Ti(10, 10).i] = 0; }, MO_WAREHOUSE, 10,
         10, "Area is not explored"},
        {"unexplored road",
         [](TileAvailabilityTest& t) { GetTeamVisionCounts(t.m_pTeam1)[Ti(10, 10).i] = 0; }, MO_ROAD, 10, 10,
         "ok"},
        {"wall at x = 1", [](TileAvailabilityTest&) {}, MO_WALL, 1, 10, "ok"},
        {"hut at x = 2", [](TileAvailabilityTest&) {}, MO_HUT, 2, 10, "Too close to edge of map"},
        {"building at x = 1", [](TileAvailabilityTest&) {}, MO_WAREHOUSE, 1, 10, "Too close to edge of map"},
        {"building at max x - 1", [](TileAvailabilityTest&) {}, MO_WAREHOUSE, 30, 10,
         "Too close to edge of map"},
        {"steep ring", [](TileAvailabilityTest&) { Tile(11, 11)->SetFlatness(0.5f); }, MO_WAREHOUSE, 10, 10,
         "Terrain is too steep there"},
        {"steep beyond one ring", [](TileAvailabilityTest&) { Tile(12, 12)->SetFlatness(0.5f); },
         MO_WAREHOUSE, 10, 10, "ok"},
        {"gate below 0.87", [](TileAvailabilityTest&) { Tile(10, 10)->SetFlatness(0.86f); }, MO_GATE, 10, 10,
         "Terrain is too steep there"},
        {"gate at 0.88", [](TileAvailabilityTest&) { Tile(10, 10)->SetFlatness(0.88f); }, MO_GATE, 10, 10,
         "ok"},
        {"no site after start",
         [](TileAvailabilityTest&)
         {
             s_bStarted = true;
             g_balance.GetStructure(MO_REFINERY).moSiteNeeded = MO_GAS_SITE;
         },
         MO_REFINERY, 10, 10, "You can only build Refinery on a Gas Site"},
        {"wall next to building", [](TileAvailabilityTest& t) { t.Put(MO_WAREHOUSE, 11, 10); }, MO_WALL, 10,
         10, "Location is obstructed"},
        {"wall next to gate", [](TileAvailabilityTest& t) { t.Put(MO_GATE, 11, 10); }, MO_WALL, 10, 10, "ok"},
        {"wall on gate", [](TileAvailabilityTest& t) { t.Put(MO_GATE, 10, 10); }, MO_WALL, 10, 10,
         "A gate is in the way"},
        {"building on wall, obstruction off",
         [](TileAvailabilityTest& t)
         {
             // Without this a general obstruction answer could end the check first, and the text
             // naming the wall would not be reached.
             TileAvailabilityHooks().pfnObstructionType = &NoObstruction;
             t.Put(MO_WALL, 10, 10);
         },
         MO_WAREHOUSE, 10, 10, "A wall is in the way"},
        {"building on building, obstruction off",
         [](TileAvailabilityTest& t)
         {
             TileAvailabilityHooks().pfnObstructionType = &NoObstruction;
             t.Put(MO_REFINERY, 10, 10);
         },
         MO_WAREHOUSE, 10, 10, "A building is in the way"},
        {"building on a footprint tile",
         [](TileAvailabilityTest& t)
         {
             // The offset counts from the main tile: {1, 0} from (10, 10) covers (11, 10), which
             // is where the refinery goes.
             g_balance.GetStructure(MO_WAREHOUSE).m_aExtensionLayout.Add(SExtensionLayout{1, 0, 0.5f});
             TileAvailabilityHooks().pfnObstructionType = &NoObstruction;
             t.Put(MO_REFINERY, 11, 10);
         },
         MO_WAREHOUSE, 10, 10, "A building is in the way"},
        {"steep main tile and a building on a footprint tile",
         [](TileAvailabilityTest& t)
         {
             // Both tiles have a reason to refuse. The expected text is that of the main tile, so
             // its rules must speak before those of the footprint.
             g_balance.GetStructure(MO_WAREHOUSE).m_aExtensionLayout.Add(SExtensionLayout{1, 0, 0.5f});
             Tile(10, 10)->SetFlatness(0.5f);
             t.Put(MO_REFINERY, 11, 10);
         },
         MO_WAREHOUSE, 10, 10, "Terrain is too steep there"},
        {"road over a building", [](TileAvailabilityTest& t) { t.Put(MO_WAREHOUSE, 10, 10); }, MO_ROAD, 10, 10,
         "ok"},
        {"pipe over a building", [](TileAvailabilityTest& t) { t.Put(MO_WAREHOUSE, 10, 10); }, MO_PIPE, 10, 10,
         "ok"},
        {"same type", [](TileAvailabilityTest& t) { t.Put(MO_ROAD, 10, 10); }, MO_ROAD, 10, 10, "ok"},
        {"pipe on pipe", [](TileAvailabilityTest& t) { t.Put(MO_PIPE, 10, 10); }, MO_PIPE, 10, 10, "ok"},
        {"wall on wall", [](TileAvailabilityTest& t) { t.Put(MO_WALL, 10, 10); }, MO_WALL, 10, 10,
         "Wall is already there."},
        {"warp gate two rings away",
         [](TileAvailabilityTest& t) { t.Put<CTestWarpGate>(MO_WARP_GATE, 12, 10); }, MO_WALL, 10, 10,
         "Too close to warp gate"},
        {"warp gate three rings away",
         [](TileAvailabilityTest& t) { t.Put<CTestWarpGate>(MO_WARP_GATE, 13, 10); }, MO_WALL, 10, 10, "ok"},
        {"factory at a blocked west tile",
         [](TileAvailabilityTest& t)
         {
             // The entry only has to exist; its address is that of a bool and must not be read as
             // a CDesign. Neither SetUp nor TearDown touches m_aDesigns, so the loop below empties
             // it after each case.
             g_balance.GetStructure(MO_WAREHOUSE).m_aDesigns.Add(reinterpret_cast<CDesign*>(&s_bStarted));
             TileAvailabilityHooks().pfnObstructionType = &NoObstruction;
             t.Put(MO_TYPE(19), 9, 10);
         },
         MO_WAREHOUSE, 10, 10, "Location next to planned position is blocked"},
        {"site near a start", [](TileAvailabilityTest&) { s_bTooCloseToStart = true; }, MO_GAS_SITE, 10, 10,
         "Too close to a player's starting position"},
        {"pile near a start after the start",
         [](TileAvailabilityTest&)
         {
             // The hook still answers that a start is too close, yet the pile is accepted: once
             // the game has started that distance no longer counts for it.
             s_bTooCloseToStart = true;
             s_bStarted = true;
         },
         MO_GRUNK_RESOURCE, 10, 10, "ok"},
        {"pile near a research site before the start",
         [](TileAvailabilityTest& t) { t.Put<CTestResearchSite>(MO_PRECIOUS_METAL_SITE, 12, 10); },
         MO_GRUNK_RESOURCE, 10, 10, "Cannot build too close to Precious Metal Site"},
        {"pile near a detected research site after the start",
         [](TileAvailabilityTest& t)
         {
             s_bStarted = true;
             s_bDetected = true;
             t.Put<CTestResearchSite>(MO_PRECIOUS_METAL_SITE, 12, 10);
         },
         MO_GRUNK_RESOURCE, 10, 10, "ok"},
        {"site near a research site before the start",
         [](TileAvailabilityTest& t) { t.Put<CTestResearchSite>(MO_PRECIOUS_METAL_SITE, 13, 10); },
         MO_GAS_SITE, 10, 10, "Too close to Precious Metal Site"},
        {"undiscovered research site, included",
         [](TileAvailabilityTest& t)
         {
             // s_bDetected stays false, so the player has not found the site. The trailing 1 of
             // this case asks for such sites to be reported; the next case has the same world
             // without it and gets "ok".
             s_bStarted = true;
             t.Put<CTestResearchSite>(MO_PRECIOUS_METAL_SITE, 12, 10);
         },
         MO_WAREHOUSE, 10, 10, "I think an undiscovered Precious Metal Site is near there", 1},
        {"undiscovered research site, ignored after the start",
         [](TileAvailabilityTest& t)
         {
             s_bStarted = true;
             t.Put<CTestResearchSite>(MO_PRECIOUS_METAL_SITE, 12, 10);
         },
         MO_WAREHOUSE, 10, 10, "ok"},
        {"detected research site",
         [](TileAvailabilityTest& t)
         {
             s_bStarted = true;
             s_bDetected = true;
             t.Put<CTestResearchSite>(MO_PRECIOUS_METAL_SITE, 12, 10);
         },
         MO_WAREHOUSE, 10, 10, "Cannot build too close to Precious Metal Site"},
        // Two footprint tiles, east and south of the main tile: a site counts when it is within
        // reach of any one tile, not merely inside the square around them all.
        {"detected research site near a footprint tile only",
         [](TileAvailabilityTest& t)
         {
             // The footprint is (10, 10), (13, 10) and (10, 13). The site at (15, 10) is five
             // tiles from the main tile but two from (13, 10), which is enough to refuse.
             s_bStarted = true;
             s_bDetected = true;
             g_balance.GetStructure(MO_WAREHOUSE).m_aExtensionLayout.Add(SExtensionLayout{3, 0, 0.5f});
             g_balance.GetStructure(MO_WAREHOUSE).m_aExtensionLayout.Add(SExtensionLayout{0, 3, 0.5f});
             t.Put<CTestResearchSite>(MO_PRECIOUS_METAL_SITE, 15, 10);
         },
         MO_WAREHOUSE, 10, 10, "Cannot build too close to Precious Metal Site"},
        {"detected research site beside the footprint, out of every tile's reach",
         [](TileAvailabilityTest& t)
         {
             // The same footprint, with the site at (15, 15): it is two columns from (13, 10) but
             // five rows, and the reverse from (10, 13). A square around the whole footprint,
             // widened by two, would wrongly take it in.
             s_bStarted = true;
             s_bDetected = true;
             g_balance.GetStructure(MO_WAREHOUSE).m_aExtensionLayout.Add(SExtensionLayout{3, 0, 0.5f});
             g_balance.GetStructure(MO_WAREHOUSE).m_aExtensionLayout.Add(SExtensionLayout{0, 3, 0.5f});
             t.Put<CTestResearchSite>(MO_PRECIOUS_METAL_SITE, 15, 15);
         },
         MO_WAREHOUSE, 10, 10, "ok"},
        {"site over another site",
         [](TileAvailabilityTest& t)
         {
             s_bStarted = true;
             TileAvailabilityHooks().pfnObstructionType = &NoObstruction;
             t.Put(MO_HUT, 10, 10);
         },
         MO_GAS_SITE, 10, 10, "Gas Site cannot be placed over Hut"},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        // The framework has already called SetUp, so each round first takes down the world that
        // stands and then builds a new one. Calls stay paired, the last world being left to the
        // framework, and no case sees the objects, flags or layouts of another.
        TearDown();
        SetUp();
        c.setup(*this);
        EXPECT_EQ(Check(c.type, c.x, c.y, c.bUndiscovered), c.pszExpected);
        g_balance.GetStructure(MO_WAREHOUSE).m_aDesigns.RemoveAll();
    }
}

// No hut stands on the tile and the game has not started, so the needed site type alone decides:
// with MO_HUT a flatness of 0.2 is accepted, with MO_GAS_SITE the same tile is refused.
TEST_F(TileAvailabilityTest, BuildingOnHutSiteIgnoresSteepness)
{
    g_balance.GetStructure(MO_REFINERY).moSiteNeeded = MO_HUT;
    Tile(10, 10)->SetFlatness(0.2f);
    EXPECT_EQ(Check(MO_REFINERY, 10, 10), "ok");
    g_balance.GetStructure(MO_REFINERY).moSiteNeeded = MO_GAS_SITE;
    EXPECT_EQ(Check(MO_REFINERY, 10, 10), "Terrain is too steep there");
}

// A structure that must stand on a site is not obstructed by that site, only by others.
TEST_F(TileAvailabilityTest, TheSiteABuildingNeedsDoesNotObstructIt)
{
    s_bStarted = true;
    s_bDetected = true;
    g_balance.GetStructure(MO_REFINERY).moSiteNeeded = MO_GAS_SITE;
    Put<CTestResearchSite>(MO_GAS_SITE, 10, 10);
    EXPECT_EQ(Check(MO_REFINERY, 10, 10), "ok");
    // The gas site is still in place, so the new refusal can come only from this warehouse, one
    // ring away on the diagonal.
    Put(MO_WAREHOUSE, 11, 11);
    EXPECT_EQ(Check(MO_REFINERY, 10, 10), "Location is obstructed");
}

// The rules skip the gate walk while the map has held no gate: the first gate to arrive counts.
TEST_F(TileAvailabilityTest, AGateArrivingAfterAnAcceptedCheckRefusesTheNext)
{
    // This check has to run before the gate is placed: it is the one that could leave behind a
    // remembered answer that the map holds no gate.
    EXPECT_EQ(Check(MO_WALL, 10, 10), "ok");
    Put<CTestWarpGate>(MO_WARP_GATE, 11, 12);
    EXPECT_EQ(Check(MO_WALL, 10, 10), "Too close to warp gate");
}

TEST_F(TileAvailabilityTest, FootprintOffMapAndRefusedTiles)
{
    // From x = 28 the two extensions fall on 29 and 32, and the last column is 31, so the second
    // one leaves the map.
    g_balance.GetStructure(MO_WAREHOUSE).m_aExtensionLayout.Add(SExtensionLayout{1, 0, 0.5f});
    g_balance.GetStructure(MO_WAREHOUSE).m_aExtensionLayout.Add(SExtensionLayout{4, 0, 0.5f});
    Base::CString str;
    Base::TStack<STileIndex> aRefused;
    SIsAvailableForTypeParams params(MO_WAREHOUSE, m_pPlayer1);
    params.pstrRefusal = &str;
    params.paRefusedTiles = &aRefused;
    EXPECT_FALSE(IsAvailableForType(*Tile(28, 10), params));
    EXPECT_EQ(Narrow(str), "Off Map");
    EXPECT_EQ(aRefused.Count(), 0); // the main tile is accepted

    // Collecting goes on past the first refusal: the main tile and one footprint tile are steep.
    g_balance.GetStructure(MO_WAREHOUSE).m_aExtensionLayout.RemoveLast();
    // One steep tile refuses both: (5, 5) lies in the ring around the main tile (5, 6) and in the
    // ring around the footprint tile (6, 6).
    Tile(5, 5)->SetFlatness(0.5f);
    EXPECT_FALSE(IsAvailableForType(*Tile(5, 6), params));
    // Stops the test on a wrong count, as the next lines index two entries.
    ASSERT_EQ(aRefused.Count(), 2);
    EXPECT_EQ(aRefused[0].i, Ti(5, 6).i);
    EXPECT_EQ(aRefused[1].i, Ti(6, 6).i);
    // A second check starts from an empty list.
    EXPECT_TRUE(IsAvailableForType(*Tile(20, 20), params));
    EXPECT_EQ(aRefused.Count(), 0);
}

// The site plan routes ask a pipe's few rules directly: they answer as the whole sequence does,
// for a player that may build pipes and a ground builder.
TEST_F(TileAvailabilityTest, APipesOwnRulesAnswerAsTheWholeSequence)
{
    struct SCase
    {
        const char* pszName;
        std::function<void(TileAvailabilityTest&)> setup;
        int x, y;
        bool bOpen;
    };
    // Taken from the map itself so that the edge cases keep their distance from the border if its
    // size changes. The two outermost rows and columns are closed to a pipe; xLast - 2 is the
    // first open column from the east.
    const int xLast = g_nMapMaxTileX;
    const int yLast = g_nMapMaxTileY;
    const SCase aCases[] = {
        {"plain", [](TileAvailabilityTest&) {}, 10, 10, true},
        {"edge ring west", [](TileAvailabilityTest&) {}, 1, 10, false},
        {"map edge north", [](TileAvailabilityTest&) {}, 10, 0, false},
        {"edge ring east", [](TileAvailabilityTest&) {}, xLast - 1, 10, false},
        {"edge ring south", [](TileAvailabilityTest&) {}, 10, yLast - 1, false},
        {"inside the ring", [](TileAvailabilityTest&) {}, xLast - 2, yLast - 2, true},
        {"steep", [](TileAvailabilityTest&) { Tile(10, 10)->SetFlatness(0.5f); }, 10, 10, false},
        {"steep under a road",
         [](TileAvailabilityTest&)
         {
             // Steepness is judged on the pipe's own tile, and a road there lifts it. The next
             // case, with the steep tile beside, is open without a road.
             Tile(10, 10)->SetFlatness(0.5f);
             Tile(10, 10)->SetTileFlag(TF_ROAD);
         },
         10, 10, true},
        {"steep beside", [](TileAvailabilityTest&) { Tile(11, 11)->SetFlatness(0.5f); }, 10, 10, true},
        {"a building on the tile", [](TileAvailabilityTest& t) { t.Put(MO_WAREHOUSE, 10, 10); }, 10, 10, true},
        {"unexplored", [](TileAvailabilityTest& t) { GetTeamVisionCounts(t.m_pTeam1)[Ti(10, 10).i] = 0; }, 10, 10,
         true},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        TearDown();
        SetUp();
        c.setup(*this);
        SIsAvailableForTypeParams params(MO_PIPE, m_pPlayer1);
        // IsOpenForGroundPipe is given no player, so the full sequence has to leave its player
        // check out for the two answers to be comparable.
        params.bSkipPlayerCheck = 1;
        EXPECT_EQ(IsAvailableForType(*Tile(c.x, c.y), params), c.bOpen);
        EXPECT_EQ(IsOpenForGroundPipe(*Tile(c.x, c.y), STilePos(c.x, c.y)), c.bOpen);
    }
}

// The warehouse stands three rings away. Check fails if an accepted tile comes back with any text,
// so "ok" here also shows that nothing noted during the search remains.
TEST_F(TileAvailabilityTest, SuccessClearsANoteAfterTheStart)
{
    s_bStarted = true;
    Put(MO_WAREHOUSE, 13, 13);
    EXPECT_EQ(Check(MO_GAS_SITE, 10, 10), "ok");
}

TEST_F(TileAvailabilityTest, MapGenerationPredicates)
{
    EXPECT_FALSE(IsAvailableForPile(*Tile(2, 10)));
    EXPECT_FALSE(IsAvailableForPile(*Tile(10, 29)));
    // SetUp explored the map for m_pTeam1 alone. These predicates take no player, so the neutral
    // team's counts are opened too before a tile is expected to pass.
    ExploreAll(g_pNeutralTeam);
    EXPECT_TRUE(IsAvailableForPile(*Tile(3, 10)));
    EXPECT_TRUE(IsAvailableForSite(*Tile(10, 10)));
    // The gun is searched within 4 rings only.
    Put(MO_SUPER_GUN, 14, 10);
    // The gun at x = 14 is four tiles from x = 10 and refuses it, but five from x = 9, just past
    // the search.
    EXPECT_FALSE(IsAvailableAwayFromSuperGun(*Tile(10, 10)));
    EXPECT_TRUE(IsAvailableAwayFromSuperGun(*Tile(9, 10)));
    EXPECT_TRUE(IsAvailableAwayFromSuperGun(*Tile(10, 20)));
    // The radius is inclusive: a distance of exactly 3 passes and 4 does not. Adding the extension
    // puts a footprint tile at (11, 10), three from x = 14, and the same question then succeeds.
    EXPECT_TRUE(IsFootprintWithinRadius(MO_WAREHOUSE, 10, 10, 13, 10, 3.0f));
    EXPECT_FALSE(IsFootprintWithinRadius(MO_WAREHOUSE, 10, 10, 14, 10, 3.0f));
    g_balance.GetStructure(MO_WAREHOUSE).m_aExtensionLayout.Add(SExtensionLayout{1, 0, 0.5f});
    EXPECT_TRUE(IsFootprintWithinRadius(MO_WAREHOUSE, 10, 10, 14, 10, 3.0f));
}

} // namespace
