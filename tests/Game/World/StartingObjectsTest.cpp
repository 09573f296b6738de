#include "Game/World/StartingObjects.h"
#include "Game/Combat/Attacker.h"
#include "Game/Structures/Building.h"
#include "Game/Game.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/Placement.h"
#include "Game/World/TileAvailability.h"
#include "GameBase/Balance.h"
#include "GameBase/DefaultDesigns.h"
#include "WorldTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

using namespace Game;

namespace
{

// What the starting-object steps asked of the other parts of the game, per player id.
struct SRecord
{
    std::map<int, std::multiset<int>> aBuildings;
    std::map<int, std::vector<STilePos>> aBuildingTiles;
    std::map<int, int> acUnits;
    std::map<int, int> acResources;
    std::map<int, int> acFlags;
    std::map<int, int> acGoals;
    std::map<int, int> acBalls;
    int cUntargetable = 0;
    std::vector<std::pair<int, int>> aNetworkAdds;
};
SRecord s_record;
CMapObj* (*s_pfnDefaultCreateBuilding)(const SBuildingParams&) = nullptr;
CMapObj* (*s_pfnDefaultCreateUnit)(IGamePlayer*, CDesign*, STileIndex) = nullptr;

CMapObj* RecordBuilding(const SBuildingParams& params)
{
    CMapObj* pObj = s_pfnDefaultCreateBuilding(params);
    if (pObj)
    {
        // Real buildings of the player, standing on their pipes.
        EXPECT_NE(pObj->CastToBuilding(), nullptr) << params.type;
        EXPECT_EQ(pObj->GetGamePlayer(), params.pPlayer);
        EXPECT_NE(pObj->GetTile()->FindMapObjInList(MO_PIPE, false), nullptr);
        s_record.aBuildings[params.pPlayer->GetId()].insert(params.type);
        s_record.aBuildingTiles[params.pPlayer->GetId()].push_back(pObj->GetTilePos());
    }
    return pObj;
}
CMapObj* RecordUnit(IGamePlayer* pPlayer, CDesign* pDesign, STileIndex ti)
{
    ++s_record.acUnits[pPlayer->GetId()];
    return s_pfnDefaultCreateUnit(pPlayer, pDesign, ti);
}
void RecordResources(IGamePlayer* pPlayer)
{
    ++s_record.acResources[pPlayer->GetId()];
}
void RecordTargetable(CMapObj*, bool bTargetable, bool bDamageable)
{
    if (!bTargetable && !bDamageable)
        ++s_record.cUntargetable;
}
bool RecordNetworkAdd(CMapObj*, int resType, int nAmount)
{
    s_record.aNetworkAdds.push_back({resType, nAmount});
    return true;
}
void RecordFlag(STileIndex, IGamePlayer* pPlayer)
{
    ++s_record.acFlags[pPlayer->GetId()];
}
void RecordGoal(STileIndex, IGamePlayer* pPlayer)
{
    ++s_record.acGoals[pPlayer->GetId()];
}
void RecordBall(IGamePlayer* pPlayer)
{
    ++s_record.acBalls[pPlayer->GetId()];
}
float ScoreById(IGamePlayer* pPlayer)
{
    return float(pPlayer->GetId());
}
// Scores 2, 3 and 5; the first player's team keeps the second player's team in its list.
float SpreadScore(IGamePlayer* pPlayer)
{
    static const float s_afScores[4] = {0.0f, 2.0f, 3.0f, 5.0f};
    return s_afScores[pPlayer->GetId()];
}
void SecondTeamListed(IGameTeam* pTeam, Base::TStack<IGameTeam*>& aTeams)
{
    aTeams.RemoveAll();
    if (pTeam->GetTeamNumber() == 1)
        aTeams.Add(CTeam::LookUpTeamByNumber(2));
}

class StartingObjectsTest : public WorldTest::CWorldFixture
{
protected:
    int MapSide() const override { return 64; }

    void SetUp() override
    {
        m_savedSettings = g_gsGameSettings;
        g_gsGameSettings.aPlayers.RemoveAll();
        g_gsGameSettings.aPlayers.AddMultiple(3, SGameSettings::SPlayer());
        CWorldFixture::SetUp();
        m_pTeam3 = CTeam::Create(3);
        m_pPlayer3 = m_pTeam3->CreatePlayer(RT_MACHINE, Base::CString(u"Three"), false, 3);
        ResetTileAvailabilityHooks();
        ResetOrographHooks();
        SOrographHooks& hooks = OrographHooks();
        s_pfnDefaultCreateBuilding = hooks.pfnCreateBuilding;
        s_pfnDefaultCreateUnit = hooks.pfnCreateUnit;
        hooks.pfnCreateBuilding = &RecordBuilding;
        hooks.pfnCreateUnit = &RecordUnit;
        hooks.pfnGiveStartingResources = &RecordResources;
        hooks.pfnSetTargetable = &RecordTargetable;
        hooks.pfnAddToAssetNetwork = &RecordNetworkAdd;
        hooks.pfnCreateFlag = &RecordFlag;
        hooks.pfnCreateFootballGoal = &RecordGoal;
        hooks.pfnCreateFootball = &RecordBall;
        hooks.pfnGetPlayerScore = &ScoreById;
        s_record = SRecord();

        m_saved = SSavedBalance{g_balance.nDisposalInitialCount, g_balance.nWindmillInitialCount,
                                g_balance.nRefineryInitialCount, g_balance.nCapturedHutInitialCount,
                                g_balance.nDumptrucksAtStart,    g_balance.nThrallsAtStart,
                                g_balance.nHumanGrunkStartGame,  g_balance.nHumanGasStartGame,
                                g_balance.fImplosionFactor};
        g_balance.nDisposalInitialCount = 2;
        g_balance.nWindmillInitialCount = 2;
        g_balance.nRefineryInitialCount = 3;
        g_balance.nCapturedHutInitialCount = 2;
        g_balance.nDumptrucksAtStart = 2;
        g_balance.nThrallsAtStart = 3;
        g_balance.nHumanGrunkStartGame = 100;
        g_balance.nHumanGasStartGame = 10;
        for (int t = MO_STRUCTURE_START; t <= MO_STRUCTURE_END; ++t)
            m_anPower[t] = g_balance.GetStructure(MO_TYPE(t)).m_aPowerRequirement;

        // The Super Gun is a tower, armed from its built-in design.
        if (!g_pdesignSuperGunTower)
        {
            BuildDefaultDesigns();
            m_bOwnDesigns = true;
        }
        TheOrograph().Clear();
        TheOrograph().OnGameCreated();
        CGame::RandNumGen().SetSeed(77);
        SetStart(m_pPlayer1, STilePos(16, 16));
        SetStart(m_pPlayer2, STilePos(48, 16));
        SetStart(m_pPlayer3, STilePos(32, 48));
    }

    void TearDown() override
    {
        TheOrograph().Clear();
        ResetOrographHooks();
        g_pfnFindNearestStartPlayer = nullptr;
        ResetTileAvailabilityHooks();
        g_balance.nDisposalInitialCount = m_saved.nDisposal;
        g_balance.nWindmillInitialCount = m_saved.nWindmill;
        g_balance.nRefineryInitialCount = m_saved.nRefinery;
        g_balance.nCapturedHutInitialCount = m_saved.nCapturedHut;
        g_balance.nDumptrucksAtStart = m_saved.nDumptrucks;
        g_balance.nThrallsAtStart = m_saved.nThralls;
        g_balance.nHumanGrunkStartGame = m_saved.nGrunk;
        g_balance.nHumanGasStartGame = m_saved.nGas;
        g_balance.fImplosionFactor = m_saved.fImplosion;
        for (int t = MO_STRUCTURE_START; t <= MO_STRUCTURE_END; ++t)
            g_balance.GetStructure(MO_TYPE(t)).m_aPowerRequirement = m_anPower[t];
        // The towers' scan queues let go of them, so they go with the map.
        DestroyAllMapObjs();
        CAttacker::OnGameDestroyed();
        CWorldFixture::TearDown();
        if (m_bOwnDesigns)
        {
            ReleaseDefaultDesigns();
            CGameObj::FlushGarbage();
        }
        g_gsGameSettings = m_savedSettings;
    }

    static void SetStart(CPlayer* pPlayer, const STilePos& tpos)
    {
        pPlayer->SetStartTile(STileIndex(tpos));
        pPlayer->SetStartDirection(0.0f);
        TheOrograph().SetPlayerPos(pPlayer, tpos);
    }

    struct SSavedBalance
    {
        int nDisposal, nWindmill, nRefinery, nCapturedHut, nDumptrucks, nThralls, nGrunk, nGas;
        float fImplosion;
    };
    SSavedBalance m_saved{};
    int m_anPower[MO_STRUCTURE_END + 1] = {};
    SGameSettings m_savedSettings;
    bool m_bOwnDesigns = false;
    CTeam* m_pTeam3 = nullptr;
    CPlayer* m_pPlayer3 = nullptr;
};

using TTypes = std::multiset<int>;

TEST_F(StartingObjectsTest, EveryRaceReceivesItsBaseForTheGameType)
{
    struct SCase
    {
        int nGameType;
        TTypes aHuman;
        TTypes aMutant;
        TTypes aMachine;
        int cHumanUnits;
        int cOtherUnits;
    };
    const TTypes aHumanBase = {MO_SALVAGE_YARD, MO_REFINERY, MO_REFINERY,
                               MO_REFINERY,     MO_WINDMILL, MO_WINDMILL};
    const TTypes aMutantBase = {MO_DISPOSAL, MO_DISPOSAL, MO_CAPTURED_HUT, MO_CAPTURED_HUT, MO_POWER_PLANT};
    const TTypes aMachineBase = {MO_RECYCLER, MO_CAPTURED_HUT, MO_CAPTURED_HUT, MO_GENERATOR};
    auto with = [](TTypes a, int type)
    {
        a.insert(type);
        return a;
    };
    const TTypes aHumanMode = {MO_GARAGE, MO_GARAGE, MO_ADVANCED_GARAGE, MO_HUMAN_TECH_CENTER};
    const TTypes aMutantMode = {MO_CHAMBER, MO_CHAMBER, MO_TEMPLE, MO_MUTANT_TECH_CENTER};
    const SCase aCases[] = {
        {SGameSettings::GT_NORMAL, aHumanBase, aMutantBase, aMachineBase, 2, 3},
        {SGameSettings::GT_SUPER_GUN, with(aHumanBase, MO_SUPER_GUN), with(aMutantBase, MO_SUPER_GUN),
         with(aMachineBase, MO_SUPER_GUN), 2, 3},
        // The modes have no base for the machine race.
        {SGameSettings::GT_CAPTURE_THE_FLAG, aHumanMode, aMutantMode, {}, 0, 0},
        {SGameSettings::GT_FOOTBALL, aHumanMode, aMutantMode, {}, 0, 0},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.nGameType);
        DestroyAllMapObjs();
        s_record = SRecord();
        m_asserts.Clear();
        g_gsGameSettings.core.nGameType = c.nGameType;
        g_gsGameSettings.SetCountOfSuperguns(1);
        TheOrograph().CreateStartingObjects();

        EXPECT_EQ(s_record.aBuildings[1], c.aHuman);
        EXPECT_EQ(s_record.aBuildings[2], c.aMutant);
        EXPECT_EQ(s_record.aBuildings[3], c.aMachine);
        EXPECT_EQ(s_record.acUnits[1], c.cHumanUnits);
        EXPECT_EQ(s_record.acUnits[2], c.cOtherUnits);
        EXPECT_EQ(s_record.acUnits[3], c.cOtherUnits);
        const bool bMode =
            c.nGameType == SGameSettings::GT_CAPTURE_THE_FLAG || c.nGameType == SGameSettings::GT_FOOTBALL;
        EXPECT_EQ(s_record.acResources[1], bMode ? 0 : 1);
        EXPECT_EQ(m_asserts.Saw("0"), bMode);
        EXPECT_EQ(s_record.cUntargetable, bMode ? 8 : 0);
        const int cFlags = c.nGameType == SGameSettings::GT_CAPTURE_THE_FLAG ? 1 : 0;
        const int cGoals = c.nGameType == SGameSettings::GT_FOOTBALL ? 1 : 0;
        EXPECT_EQ(s_record.acFlags[1] + s_record.acFlags[2], 2 * cFlags);
        EXPECT_EQ(s_record.acGoals[1] + s_record.acGoals[2], 2 * cGoals);
    }
    // Three players in the settings: one pass, the lowest score gets the ball.
    EXPECT_EQ(s_record.acBalls[1], 1);
    EXPECT_EQ(s_record.acBalls.size(), 1u);
}

TEST_F(StartingObjectsTest, HumanBaseLayout)
{
    g_gsGameSettings.core.nGameType = SGameSettings::GT_NORMAL;
    TheOrograph().CreateStartingObjects();
    // Facing direction 0 the salvage yard stands 5 tiles ahead, not 4: the start centre is (16.5, 16.5).
    ASSERT_FALSE(s_record.aBuildingTiles[1].empty());
    EXPECT_EQ(s_record.aBuildingTiles[1][0], STilePos(21, 16));
    // The machine's peons start on pipes.
    Base::TList<CMapObj> aUnits;
    CollectMapObjsOfType(MO_UNIT, aUnits);
    for (int i = 0; i < aUnits.Count(); ++i)
    {
        if (aUnits[i]->GetGamePlayer() == m_pPlayer3)
        {
            EXPECT_NE(aUnits[i]->GetTile()->FindMapObjInList(MO_PIPE, false), nullptr);
        }
    }
}

// The map generators lay the starting objects before they shape the terrain: a start unit farther
// out than its base's ground could end beyond a ridge. Over several draws of the generator, every
// human and mutant start unit stands on an open tile within 8 tiles of its start.
TEST_F(StartingObjectsTest, StartUnitsStandWithinEightTilesOfTheirStart)
{
    g_gsGameSettings.core.nGameType = SGameSettings::GT_NORMAL;
    for (int nSeed : {77, 1, 2, 3, 4})
    {
        SCOPED_TRACE(nSeed);
        DestroyAllMapObjs();
        CGame::RandNumGen().SetSeed(uint32_t(nSeed));
        TheOrograph().CreateStartingObjects();
        Base::TList<CMapObj> aUnits;
        CollectMapObjsOfType(MO_UNIT, aUnits);
        int cChecked = 0;
        for (int i = 0; i < aUnits.Count(); ++i)
        {
            const IGamePlayer* pOwner = aUnits[i]->GetGamePlayer();
            if (pOwner != m_pPlayer1 && pOwner != m_pPlayer2)
                continue;
            const SPos posStart = STileIndex::Unchecked(pOwner->GetStartTile()).ToPos();
            EXPECT_LE(aUnits[i]->GetTilePos().ToPos().Dist(posStart), 8.0f) << aUnits[i]->GetDescription().ToUTF8().c_str();
            ++cChecked;
        }
        EXPECT_EQ(cChecked, 5);
    }
}

TEST_F(StartingObjectsTest, AWarehouseOrPowerStructureWhoseTileIsTakenGoesOnTheNearestFreeTile)
{
    g_gsGameSettings.core.nGameType = SGameSettings::GT_NORMAL;
    // Walls on the human's Salvage Yard tile, the mutant's Power Plant tile and the machine's
    // Generator tile.
    const STilePos aTaken[] = {STilePos(21, 16), STilePos(48, 13), STilePos(32, 45)};
    for (const STilePos& tpos : aTaken)
        WorldTest::MakeObj<WorldTest::CTestObj>(MO_WALL, Ti(tpos.x, tpos.y), m_pNeutralPlayer);
    TheOrograph().CreateStartingObjects();
    const MO_TYPE aTypes[] = {MO_SALVAGE_YARD, MO_POWER_PLANT, MO_GENERATOR};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const std::vector<STilePos>& aTiles = s_record.aBuildingTiles[i + 1];
        const std::multiset<int>& aBuilt = s_record.aBuildings[i + 1];
        EXPECT_EQ(aBuilt.count(aTypes[i]), 1u);
        EXPECT_EQ(std::count(aTiles.begin(), aTiles.end(), aTaken[i]), 0);
    }
    // The first building is the human's Salvage Yard, next to its walled tile.
    ASSERT_FALSE(s_record.aBuildingTiles[1].empty());
    const STilePos tposYard = s_record.aBuildingTiles[1][0];
    EXPECT_LE(std::abs(tposYard.x - 21) + std::abs(tposYard.y - 16), 3);
}

// A first building of a row whose place is taken goes to the nearest free tile, which may lie off
// the pipe line laid for the row: it is joined to the warehouse by a line of its own, so that the
// start's structures share one network (a Refinery apart kept the start's grunk from the factories).
TEST_F(StartingObjectsTest, ARowsFirstBuildingPushedOffItsPlaceIsPipedToTheWarehouse)
{
    g_gsGameSettings.core.nGameType = SGameSettings::GT_NORMAL;
    g_balance.nRefineryInitialCount = 1;
    // Walls over the human's Refinery place (12, 16) and the pipe line's end behind it.
    for (int x = 9; x <= 13; ++x)
        for (int y = 15; y <= 17; ++y)
            WorldTest::MakeObj<WorldTest::CTestObj>(MO_WALL, Ti(x, y), m_pNeutralPlayer);
    TheOrograph().CreateStartingObjects();
    const CMapObj* pRefinery = Tile(12, 16)->FindMapObjInList(MO_REFINERY, false);
    EXPECT_EQ(pRefinery, nullptr);
    // The pipe tiles reached from the Salvage Yard's, neighbours in the eight directions.
    std::vector<bool> abReached(size_t(MapSide() * MapSide()), false);
    std::vector<STilePos> aOpen{STilePos(21, 16)};
    abReached[size_t(16 * MapSide() + 21)] = true;
    bool bRefineryReached = false;
    while (!aOpen.empty())
    {
        const STilePos tpos = aOpen.back();
        aOpen.pop_back();
        bRefineryReached = bRefineryReached || Tile(tpos.x, tpos.y)->FindMapObjInList(MO_REFINERY, false);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const STilePos t(tpos.x + dx, tpos.y + dy);
                if (!t.IsOnMap() || abReached[size_t(t.y * MapSide() + t.x)] ||
                    !Tile(t.x, t.y)->FindMapObjInList(MO_PIPE, false))
                    continue;
                abReached[size_t(t.y * MapSide() + t.x)] = true;
                aOpen.push_back(t);
            }
    }
    EXPECT_EQ(s_record.aBuildings[1].count(MO_REFINERY), 1u);
    EXPECT_TRUE(bRefineryReached);
}

TEST_F(StartingObjectsTest, CaptureTheFlagStocksTheTechCentre)
{
    g_gsGameSettings.core.nGameType = SGameSettings::GT_CAPTURE_THE_FLAG;
    TheOrograph().CreateStartingObjects();
    // Human, then mutant: grunk 1.5 times the start amount, then gas or people 2.5 times.
    const std::vector<std::pair<int, int>> aExpected = {
        {RES_GRUNK, 150}, {RES_GAS, 25}, {RES_GRUNK, 150}, {RES_PEOPLE, 25}};
    EXPECT_EQ(s_record.aNetworkAdds, aExpected);
    EXPECT_EQ(g_balance.GetStructure(MO_GARAGE).m_aPowerRequirement, 0);
    EXPECT_EQ(g_balance.GetStructure(MO_FLAME_TOWER).m_aPowerRequirement, 0);
}

TEST_F(StartingObjectsTest, BuildingRowPutsTheThirdByTheMidpoint)
{
    const SBuildingParams params{MO_REFINERY, STileIndex(), m_pPlayer1, 0, -1.0f};
    EXPECT_EQ(TheOrograph().CreateBuildingRow(params, 0, SPos(20.5f, 30.5f), SPos(40.5f, 30.5f)), nullptr);
    CMapObj* pLast = TheOrograph().CreateBuildingRow(params, 3, SPos(20.5f, 30.5f), SPos(40.5f, 30.5f));
    ASSERT_TRUE(pLast);
    const std::vector<STilePos>& a = s_record.aBuildingTiles[1];
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0], STilePos(20, 30));
    EXPECT_EQ(a[1], STilePos(40, 30));
    EXPECT_EQ(a[2], STilePos(30, 30));
    EXPECT_EQ(pLast->GetTilePos(), STilePos(30, 30));
    // Pipes join each building to the one before it.
    for (int x = 20; x <= 40; ++x)
        EXPECT_NE(Tile(x, 30)->FindMapObjInList(MO_PIPE, false), nullptr) << x;
}

class StartingObjectsWideTest : public StartingObjectsTest
{
protected:
    int MapSide() const override { return 128; }
};

TEST_F(StartingObjectsWideTest, SuperGunsEndForEverybodyAtTheFirstPlayerWithoutRoom)
{
    g_gsGameSettings.core.nGameType = SGameSettings::GT_SUPER_GUN;
    g_gsGameSettings.SetCountOfSuperguns(2);
    SetStart(m_pPlayer1, STilePos(16, 100));
    SetStart(m_pPlayer2, STilePos(100, 16));
    SetStart(m_pPlayer3, STilePos(100, 100));
    // Walls over everything within 50 tiles of the second player's start: it finds no tile, and
    // the third player, who would, gets no gun either.
    for (int x = 50; x < 128; ++x)
        for (int y = 0; y <= 66; ++y)
            WorldTest::MakeObj<WorldTest::CTestObj>(MO_WALL, Ti(x, y), m_pNeutralPlayer);
    TheOrograph().CreateStartingObjects();
    EXPECT_EQ(s_record.aBuildings[1].count(MO_SUPER_GUN), 1u);
    EXPECT_EQ(s_record.aBuildings[2].count(MO_SUPER_GUN), 0u);
    EXPECT_EQ(s_record.aBuildings[3].count(MO_SUPER_GUN), 0u);
    EXPECT_GE(g_balance.fImplosionFactor, 0.8f);
    EXPECT_EQ(g_balance.GetStructure(MO_SUPER_GUN).m_aPowerRequirement, 1);
}

TEST_F(StartingObjectsTest, FootballPassesFollowTheSettingsPlayerCount)
{
    g_gsGameSettings.core.nGameType = SGameSettings::GT_FOOTBALL;
    OrographHooks().pfnGetPlayerScore = &SpreadScore;
    OrographHooks().pfnGetTeamList = &SecondTeamListed;
    struct SCase
    {
        int cSettingsPlayers;
        int acBalls[3];
    };
    // Seven players: one pass. Eight: a second pass, in which the first ball counts ten times and
    // the drawn team half, so the second player's 1.5 beats the best score of the first pass.
    const SCase aCases[] = {{7, {1, 0, 0}}, {8, {1, 1, 0}}};
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.cSettingsPlayers);
        DestroyAllMapObjs();
        s_record = SRecord();
        while (g_gsGameSettings.aPlayers.Count() < c.cSettingsPlayers)
            g_gsGameSettings.aPlayers.Add(SGameSettings::SPlayer());
        TheOrograph().CreateStartingObjects();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(s_record.acBalls[i + 1], c.acBalls[i]) << i;
    }
}

} // namespace
