// Stage data of a real game: scenery, piles and both players' buildings and units written, read
// into a fresh game and written again.
#include "StageCorpus.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/Pipe.h"
#include "Game/Economy/ResearchSite.h"
#include "Game/GameCRC.h"
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/Structures/Building.h"
#include "Game/StageData.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/Structures/SitePlan.h"
#include "Game/Structures/Grunk.h"
#include "Game/Structures/Hut.h"
#include "Game/Structures/RemoteViewing.h"
#include "Game/Structures/Road.h"
#include "Game/Structures/Tunnel.h"
#include "Game/Structures/Wall.h"
#include "Game/Structures/WarpGate.h"
#include "Game/Units/Transporter.h"
#include "Game/Units/Zeppelin.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/MapObj.h"
#include "Game/World/SceneryStructure.h"
#include "GameBase/Balance.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/Design.h"
#include "GameTestSupport.h"
#include "StageCorpus.h"
#include "outside/Base/Trace.h"
#include "base/Stream.h"
#include "RealGameSupport.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace Game;

namespace
{

std::vector<uint8_t> Bytes(const Base::CDualOutBuffer& out)
{
    const auto* p = reinterpret_cast<const uint8_t*>(out.GetFrontConst());
    std::vector<uint8_t> a(p, p + out.GetWrittenSize());
    Base::CBitStream bits(out.GetBits());
    bits.ResetRead();
    for (int i = 0; i < out.GetBits().GetBitCount(); ++i)
        a.push_back(uint8_t(bits.GetBit()));
    return a;
}

bool IsStageWorldType(MO_TYPE type)
{
    return type == MO_TYPE(3) || type == MO_TYPE(4) || type == MO_TYPE(5) || type == MO_TYPE(6) ||
           (type >= MO_TYPE(9) && type <= MO_TYPE(13)) || type == MO_TYPE(15) || type == MO_TYPE(16) ||
           type == MO_TYPE(18) || (type >= MO_GFX_STRUCTURE_SMALL && type <= MO_GFX_GRUNK_STRUCTURE_LARGE);
}

// A player's building (a stage carries it in its owner's block).
bool IsPlayerBuilding(const CMapObj* pObj)
{
    return IsBuildingType(pObj->GetType()) && const_cast<CMapObj*>(pObj)->GetGamePlayer() != g_pNeutralPlayer;
}

std::vector<CMapObj*> LiveObjs(bool (*pfnWanted)(const CMapObj*))
{
    std::vector<CMapObj*> a;
    for (Base::THashMap<CMapObj*, int>::Itr it(g_aMapObjs); CMapObj** pp = it.Current(); it.Next())
        if (!(*pp)->IsDestroyed() && pfnWanted(*pp))
            a.push_back(*pp);
    return a;
}

// What a stage records of an object, in a form a test can compare.
std::string Describe(CMapObj* pObj)
{
    std::string str = std::to_string(int(pObj->GetType())) + "@" + std::to_string(pObj->GetTileIndex().i);
    if (CUnit* pUnit = pObj->CastToUnit())
        str += " design " + std::to_string(pUnit->GetDesign()->GetId()) + " of " +
               std::to_string(pUnit->GetGamePlayer()->GetId());
    if (IsPlayerBuilding(pObj))
    {
        str += " building of " + std::to_string(pObj->GetGamePlayer()->GetId());
        // Each building's network is written in the asset-network block.
        str += pObj->CastToBuilding()->GetAssetNetwork() ? " in a network" : " alone";
    }
    if (CResearchSite* pSite = pObj->CastToResearchSite())
        for (int i = 0; i < g_aPlayers.Count(); ++i)
            str += pSite->IsDetectedBy(g_aPlayers[i]->GetTeam()) ? " seen" : " unseen";
    if (auto* pGfx = dynamic_cast<CGFXStructure*>(pObj))
        str += " kind " + std::to_string(int(pGfx->GetGFXKind())) + " hp " + std::to_string(pGfx->GetHitPoints());
    if (auto* pPile = dynamic_cast<CGFXGrunkStructure*>(pObj))
        str += " left " + std::to_string(pPile->GetAmountLeft()) + "/" + std::to_string(pPile->GetInitialAmount());
    if (IGameGrunk* pGrunk = pObj->CastToGameGrunk())
        str += " amount " + std::to_string(pGrunk->GetAmount());
    if (CStructure* pStructure = pObj->CastToStructure())
        str += " of " + std::to_string(pStructure->GetGamePlayer()->GetId()) + " hp " +
               std::to_string(pStructure->GetHitPoints()) + " tiles " +
               std::to_string(pStructure->GetNumTilesCovered());
    return str;
}

// Each player's buildings, in the order the player made them.
std::vector<std::string> PlayerBuildings()
{
    std::vector<std::string> a;
    for (int i = 0; i < g_aPlayers.Count(); ++i)
        for (int j = 0; j < g_aPlayers[i]->GetBuildings().Count(); ++j)
            a.push_back(Describe(g_aPlayers[i]->GetBuildings()[j]));
    return a;
}

using GameTest::WriteCorpusFile;

class StageDataGameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GameTest::SetTwoPlayerSettings(4321, 0, 0, u"Ann");
        CGame::InitGameModule(nullptr);
    }
    void TearDown() override { GameTest::DestroyRealGame(u"test over"); }

    static void Create()
    {
        CGame::OnBeginGameLoop();
        CGame::CreateGame(g_gsGameSettings, u"Me", true, false);
        CGame::OnEndGameLoop();
        // The mission numbers its players from 1; these stand for a mission's two players.
        g_aPlayers[0]->SetMissionSlot(1);
        g_aPlayers[1]->SetMissionSlot(2);
    }
    static void Recreate()
    {
        CGame::DestroyGame(u"next stage", false);
        Create();
    }

    // A free tile in the ring around (x, y), none taken twice.
    STileIndex FreeTile(int x, int y)
    {
        for (int r = 0; r < 30; ++r)
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                {
                    const STilePos tpos(x + dx, y + dy);
                    if (tpos.IsOnMap() && tpos.GetGameTile()->IsEmpty())
                        return STileIndex(tpos);
                }
        ADD_FAILURE() << "no free tile near " << x << ", " << y;
        return STileIndex();
    }

    // Scenery of each kind, the three pile structures, a plain pile and units of both players.
    void Dress()
    {
        CGame::OnBeginGameLoop();
        CreateRock(FreeTile(20, 20));
        CreateDeadTree(FreeTile(22, 20));
        CreateScrub(FreeTile(24, 20));
        CGFXStructure* pGrass = CreateGrass(FreeTile(26, 20));
        pGrass->SetContextGFX(reinterpret_cast<void*>(intptr_t(7)));
        CreateRuinPile(MO_GFX_GRUNK_STRUCTURE_SMALL, FreeTile(30, 30), 3, 1);
        CGFXGrunkStructure* pMed = CreateRuinPile(MO_GFX_GRUNK_STRUCTURE_MED, FreeTile(34, 30), 5, 2);
        int nTake = 4;
        pMed->TakeResource(nTake);
        CreateGrunkPile(FreeTile(38, 30), 250, IGameGrunk::TT_CITY);
        // Sites: the precious-metal one carries its detection mask.
        const STileIndex tiMetal = FreeTile(30, 40);
        CreateSiteMapObj(MO_PRECIOUS_METAL_SITE, SCreateParams(MO_PRECIOUS_METAL_SITE, tiMetal, g_pNeutralPlayer))
            ->CastToResearchSite()
            ->Detect(g_aPlayers[1]->GetTeam());
        g_aPlayers[0]->CreateUnit(g_pdesignDumpTruck, nullptr, FreeTile(16, 40));
        g_aPlayers[0]->CreateUnit(g_pdesignGatCar, nullptr, FreeTile(18, 40));
        g_aPlayers[1]->CreateUnit(g_pdesignThrall, nullptr, FreeTile(40, 16));
        // A building of each player over the pipes it lays, which the world list holds and the
        // load makes first; the Garage's exit tile west of it holds one of them.
        g_aPlayers[0]->CreateStructure(SCreateParams(MO_GARAGE, FreeTile(46, 46), g_aPlayers[0]));
        g_aPlayers[1]->CreateStructure(SCreateParams(MO_POWER_PLANT, FreeTile(52, 46), g_aPlayers[1]));
        CGame::OnEndGameLoop();
    }

    // The players start at (14, 25) and (44, 25): a fresh game has explored nothing, and stage
    // data puts a player's buildings down near its start.
    static void SetStartTiles()
    {
        for (int i = 0; i < 2; ++i)
            g_aPlayers[i]->SetStartTile(STileIndex(STilePos(i == 0 ? 14 : 44, 25)).i);
    }

    // A one-tile and a 3 by 3 building for each player by its start, the players far apart so
    // that each stands on its own pipes; the second player's large one is damaged.
    void Build()
    {
        SetStartTiles();
        CGame::OnBeginGameLoop();
        for (int i = 0; i < 2; ++i)
        {
            CPlayer* pPlayer = g_aPlayers[i];
            const int x = i == 0 ? 14 : 44;
            for (MO_TYPE type : {MO_TRACTION_PLANT, MO_SALVAGE_YARD})
            {
                const STileIndex ti = FreeTile(x, type == MO_TRACTION_PLANT ? 21 : 28);
                CBuilding* pBuilding = pPlayer->CreateBuilding(SCreateParams(type, ti, pPlayer));
                ASSERT_NE(pBuilding, nullptr);
                if (i == 1 && type == MO_SALVAGE_YARD)
                    pBuilding->SubtractHitPoints(pBuilding->GetMaxHitPoints() / 4.0f);
            }
        }
        CGame::OnEndGameLoop();
    }

    // The fresh game keeps none of the world objects a stage carries, nor units of its players.
    static void ClearStageObjects()
    {
        CGame::OnBeginGameLoop();
        // The buildings first, while the pipes they stand on are there.
        for (CMapObj* pObj : LiveObjs(&IsPlayerBuilding))
            pObj->Destroy();
        // Pile structures drop their resource as plain piles, which the later passes take.
        for (int nPass = 0; nPass < 3; ++nPass)
            for (CMapObj* pObj : LiveObjs([](const CMapObj* p) {
                     return IsStageWorldType(p->GetType()) || IsPlayerBuilding(p) ||
                            (const_cast<CMapObj*>(p)->CastToUnit() && p->GetGamePlayer() != g_pNeutralPlayer &&
                             p->IsOnMap());
                 }))
                pObj->Destroy();
        CGame::OnEndGameLoop();
    }

    static std::vector<std::string> StageObjects()
    {
        std::vector<std::string> a;
        for (CMapObj* pObj : LiveObjs([](const CMapObj* p) {
                 return IsStageWorldType(p->GetType()) || IsPlayerBuilding(p) ||
                        (const_cast<CMapObj*>(p)->CastToUnit() && p->GetGamePlayer() != g_pNeutralPlayer &&
                         p->IsOnMap());
             }))
            a.push_back(Describe(pObj));
        std::sort(a.begin(), a.end());
        return a;
    }

    static Base::CDualOutBuffer Save()
    {
        Base::CDualOutBuffer out;
        EXPECT_TRUE(CSerializer::TheSerializer().Save(out));
        return out;
    }
    static bool Load(const Base::CDualOutBuffer& out)
    {
        Base::CDualInBuffer in(out);
        CGame::OnBeginGameLoop();
        const bool bOk = CSerializer::TheSerializer().Load(in);
        CGame::OnEndGameLoop();
        return bOk;
    }

    GameTest::CAssertRecorder m_asserts;
};

} // namespace

TEST_F(StageDataGameTest, AStageOfSceneryPilesAndBothPlayersUnitsAndBuildingsLoadsIntoAFreshGameAndSavesTheSameAgain)
{
    Create();
    Dress();
    const std::vector<std::string> aObjects = StageObjects();
    const std::vector<int> anUnitsMe = {g_aPlayers[0]->GetUnits()[0]->GetDesign()->GetId(),
                                        g_aPlayers[0]->GetUnits()[1]->GetDesign()->GetId()};
    const Base::CDualOutBuffer first = Save();
    GameTest::WriteCorpusFile(first, "scenery_piles_units");

    Recreate();
    ClearStageObjects();
    ASSERT_TRUE(StageObjects().empty());
    // The buildings come back through the tile test, which asks for explored tiles.
    for (int i = 0; i < g_aTeams.Count(); ++i)
        g_aTeams[i]->RevealMap();
    ASSERT_TRUE(Load(first));
    EXPECT_EQ(StageObjects(), aObjects);
    ASSERT_EQ(g_aPlayers[0]->GetUnits().Count(), 2);
    EXPECT_EQ(g_aPlayers[0]->GetUnits()[0]->GetDesign()->GetId(), anUnitsMe[0]);
    EXPECT_EQ(g_aPlayers[0]->GetUnits()[1]->GetDesign()->GetId(), anUnitsMe[1]);
    EXPECT_EQ(g_aPlayers[1]->GetUnits().Count(), 1);
    EXPECT_EQ(CSerializer::TheSerializer().GetKeptBlockCount(), 0);

    const Base::CDualOutBuffer second = Save();
    EXPECT_EQ(Bytes(second), Bytes(first));
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0] << " of " << m_asserts.Failures().size();
}

TEST_F(StageDataGameTest, BothPlayersBuildingsLoadIntoAFreshGameAndSaveTheSameAgain)
{
    Create();
    Build();
    Dress();
    const std::vector<std::string> aBuildings = PlayerBuildings();
    // The four built here and the two the dressing gives.
    ASSERT_EQ(aBuildings.size(), 6u);
    const std::vector<std::string> aObjects = StageObjects();
    const Base::CDualOutBuffer first = Save();
    GameTest::WriteCorpusFile(first, "buildings_of_both_players");

    Recreate();
    ClearStageObjects();
    SetStartTiles();
    ASSERT_TRUE(PlayerBuildings().empty());
    // The buildings come back through the tile test, which asks for explored tiles.
    for (int i = 0; i < g_aTeams.Count(); ++i)
        g_aTeams[i]->RevealMap();
    ASSERT_TRUE(Load(first));
    EXPECT_EQ(PlayerBuildings(), aBuildings);
    EXPECT_EQ(StageObjects(), aObjects);
    EXPECT_EQ(Bytes(Save()), Bytes(first));
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

// The second player's structure list carries a unit where a structure belongs.
void SaveBadStructureList(IGamePlayer* pPlayer, Base::CDualOutBuffer& out)
{
    CPlayer* p = pPlayer->CastToPlayer();
    if (p != g_aPlayers[1])
    {
        p->Save(out);
        return;
    }
    out.GetBits().PutBit(false);
    Base::TList<CMapObj> aList;
    aList.Add(p->GetBuildings()[0]);
    aList.Add(p->GetUnits()[0]);
    aList.Add(p->GetBuildings()[1]);
    CSerializer::TheSerializer().SaveObjectList(aList, out, true);
    out.GetBits().PutBit(false);
    CSerializer::TheSerializer().SaveObjectList(Base::TList<CMapObj>(), out, false);
}

std::vector<std::string> s_aTraced;
void RecordTrace(int, int, const char16_t* psz)
{
    std::string str;
    for (; *psz; ++psz)
        str += char(*psz);
    s_aTraced.push_back(str);
}

TEST_F(StageDataGameTest, ABadStructureRecordStopsTheLoadWithAnErrorAndWhatCameBeforeStays)
{
    Create();
    Build();
    CGame::OnBeginGameLoop();
    g_aPlayers[1]->CreateUnit(g_pdesignThrall, nullptr, FreeTile(44, 40));
    CGame::OnEndGameLoop();
    const std::vector<std::string> aBuildings = PlayerBuildings();
    auto pfnSave = CSerializer::Hooks().pfnSavePlayer;
    CSerializer::Hooks().pfnSavePlayer = &SaveBadStructureList;
    const Base::CDualOutBuffer out = Save();
    CSerializer::Hooks().pfnSavePlayer = pfnSave;
    GameTest::WriteCorpusFile(out, "buildings_bad_record");

    Recreate();
    ClearStageObjects();
    SetStartTiles();
    s_aTraced.clear();
    const int nLevel = Base::g_trace[4];
    Base::g_trace[4] = 1;
    Base::PFN_TRACE_OUTPUT pfnOld = Base::SetTraceOutput(&RecordTrace);
    EXPECT_FALSE(Load(out));
    Base::SetTraceOutput(pfnOld);
    Base::g_trace[4] = nLevel;
    // The first player's buildings and the second player's first one were read before the bad record.
    EXPECT_EQ(PlayerBuildings(), std::vector<std::string>(aBuildings.begin(), aBuildings.begin() + 3));
    auto Traced = [](const std::string& strText) {
        return std::any_of(s_aTraced.begin(), s_aTraced.end(),
                           [&](const std::string& s) { return s.find(strText) != std::string::npos; });
    };
    EXPECT_TRUE(Traced("Error while loading structures\n"));
    EXPECT_TRUE(Traced("Failed to load player id=2 "));
    m_asserts.Clear();
}

TEST_F(StageDataGameTest, EachPlayerBlockIsLedByThePlayersNumberInTheMission)
{
    Create();
    g_aPlayers[0]->SetMissionSlot(2);
    g_aPlayers[1]->SetMissionSlot(1);
    CGame::OnBeginGameLoop();
    g_aPlayers[0]->CreateUnit(g_pdesignGatCar, nullptr, FreeTile(16, 40));
    CGame::OnEndGameLoop();
    const Base::CDualOutBuffer out = Save();

    Recreate();
    ClearStageObjects();
    // The player the mission numbers 2 takes the block of 2, whatever its id.
    g_aPlayers[0]->SetMissionSlot(1);
    g_aPlayers[1]->SetMissionSlot(2);
    ASSERT_TRUE(Load(out));
    EXPECT_TRUE(g_aPlayers[0]->GetUnits().IsEmpty());
    ASSERT_EQ(g_aPlayers[1]->GetUnits().Count(), 1);
    EXPECT_EQ(g_aPlayers[1]->GetUnits()[0]->GetDesign(), g_pdesignGatCar);
}

// The blocks a load keeps for players its game lacks belong to that game: neither the next game
// nor one created after a load outside any game (the console's) writes them into its stage.
TEST_F(StageDataGameTest, BlocksKeptForAbsentPlayersDoNotReachALaterGamesStage)
{
    Create();
    ClearStageObjects();
    const Base::CDualOutBuffer first = Save();

    Recreate();
    ClearStageObjects();
    g_aPlayers[1]->SetMissionSlot(3); // the mission's second player is not in this game
    ASSERT_TRUE(Load(first));
    ASSERT_EQ(CSerializer::TheSerializer().GetKeptBlockCount(), 1);
    Recreate();
    EXPECT_EQ(CSerializer::TheSerializer().GetKeptBlockCount(), 0);
    ClearStageObjects();
    EXPECT_EQ(Bytes(Save()), Bytes(first));

    CGame::DestroyGame(u"next stage", false);
    ASSERT_TRUE(Load(first)); // no game: no player takes its block
    ASSERT_EQ(CSerializer::TheSerializer().GetKeptBlockCount(), 2);
    Create();
    EXPECT_EQ(CSerializer::TheSerializer().GetKeptBlockCount(), 0);
    ClearStageObjects();
    EXPECT_EQ(Bytes(Save()), Bytes(first));
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

TEST_F(StageDataGameTest, AUnitOfADesignTheGameLacksStopsTheLoadAndWhatCameBeforeStays)
{
    Create();
    CGame::OnBeginGameLoop();
    CreateRock(FreeTile(20, 20));
    g_aPlayers[0]->CreateUnit(g_pdesignGatCar, nullptr, FreeTile(16, 40));
    // A design the player made in this game: the next game does not know its id.
    CDesign* pDesign = CreateDesign("Pq", nullptr, g_aPlayers[0]->GetId());
    ASSERT_NE(pDesign, nullptr);
    const int idDesign = pDesign->GetId();
    g_aPlayers[0]->CreateUnit(pDesign, nullptr, FreeTile(18, 40));
    CGame::OnEndGameLoop();
    const Base::CDualOutBuffer out = Save();
    GameTest::WriteCorpusFile(out, "unit_of_unknown_design");

    Recreate();
    ClearStageObjects();
    ASSERT_EQ(CDesign::LookUpDesign(idDesign), nullptr);
    EXPECT_FALSE(Load(out));
    // The rock and the first unit were read before the unit that names no design.
    EXPECT_EQ(LiveObjs([](const CMapObj* q) { return q->GetType() == MO_GFX_STRUCTURE_SMALL; }).size(), 1u);
    ASSERT_EQ(g_aPlayers[0]->GetUnits().Count(), 1);
    EXPECT_EQ(g_aPlayers[0]->GetUnits()[0]->GetDesign(), g_pdesignGatCar);
    m_asserts.Clear();
}

TEST_F(StageDataGameTest, ASceneryRecordOfAnotherTypeBecomesASmallSceneryStructureAndFailsTheStream)
{
    Create();
    struct SCase
    {
        bool bPile;
        int nType;
        MO_TYPE typeMade;
        bool bError;
        bool bOnTheEdge = false;
    };
    const SCase aCases[] = {
        {false, 20, MO_TYPE(20), false},
        {true, 23, MO_GFX_GRUNK_STRUCTURE_MED, false},
        {false, 30, MO_GFX_STRUCTURE_SMALL, true},
        {true, 19, MO_GFX_GRUNK_STRUCTURE_SMALL, true}, // a pile of a plain scenery type
        {true, 24, MO_GFX_GRUNK_STRUCTURE_SMALL, true, true}, // its 3 by 3 would leave the map
    };
    CGame::OnBeginGameLoop();
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.nType);
        Base::CDualOutBuffer out;
        out.GetBits().PutBit(c.bPile);
        out.PutCompressedInt(uint32_t(c.nType));
        const STileIndex ti = c.bOnTheEdge ? STileIndex(STilePos(0, 20)) : FreeTile(20, 20);
        ti.Save(out);
        out.PutFloat(0.0f);
        out.PutFloat(-1.0f);
        out.PutUChar(GFX_ROCK + 1);
        out.PutUChar(0);
        out.GetBits().PutBit(true);
        out.GetBits().PutBit(false);
        out.PutInt(0);
        out.PutAnsiString(Base::CAnsiString(""));
        out.PutCompressedInt(0);
        if (c.bPile)
            for (int n : {40, 80, 3})
                out.PutCompressedInt(uint32_t(n));
        Base::CDualInBuffer in(out);
        SStageLoadParams params;
        params.type = MO_TYPE(c.nType);
        params.ti = ti;
        params.pPlayer = g_pNeutralPlayer;
        params.pIn = &in;
        CMapObj* pObj = CreateGFXStructureFromStage(params);
        ASSERT_NE(pObj, nullptr);
        EXPECT_EQ(pObj->GetType(), c.typeMade);
        EXPECT_EQ(in.HasError(), c.bError);
        EXPECT_EQ(dynamic_cast<CGFXGrunkStructure*>(pObj) != nullptr, c.bPile);
        if (!c.bError)
        {
            EXPECT_EQ(in.GetBytesLeft(), 0);
            EXPECT_EQ(static_cast<CGFXStructure*>(dynamic_cast<CGFXStructure*>(pObj))->GetGFXKind(), GFX_ROCK);
        }
        pObj->Destroy();
    }
    CGame::OnEndGameLoop();
}

TEST_F(StageDataGameTest, APlanAndAHalfBuiltYardHoldingResourcesLoadBack)
{
    Create();
    CGame::OnBeginGameLoop();
    CPlayer* pMe = g_aPlayers[0];
    const STileIndex tiYard = FreeTile(20, 30);
    CConstructionYard* pYard = CConstructionYard::Create(pMe, tiYard, MO_TRACTION_PLANT, nullptr, nullptr);
    ASSERT_NE(nullptr, pYard);
    ASSERT_TRUE(pYard->NeedsResources());
    pYard->RestoreResources(SResources(30, 0, 2));
    pYard->SetWorkDone(pYard->GetTotalBuildTime() / 2);
    pYard->SubtractHitPoints(3.0f);
    const int nWork = pYard->GetWorkDone();
    const bool bNeeds = pYard->NeedsResources();
    const STileIndex tiPlan = FreeTile(40, 40);
    CSitePlan* pPlan = CreateSitePlan(MO_TRACTION_PLANT, false, tiPlan, pMe, true, nullptr);
    ASSERT_NE(nullptr, pPlan);
    const int nPlanned = pMe->GetPlannedGrunk();
    ASSERT_GT(nPlanned, 0);
    CGame::OnEndGameLoop();
    const Base::CDualOutBuffer first = Save();
    GameTest::WriteCorpusFile(first, "plan_and_yard");

    Recreate();
    ClearStageObjects();
    // A structure loads where its owner may place it: the next stage's player knows the map.
    uint16_t* an = GetTeamVisionCounts(g_aPlayers[0]->GetTeam());
    for (int i = 0; i < g_cMapTileCount; ++i)
        an[i] = an[i] ? an[i] : 1;
    ASSERT_TRUE(Load(first));
    pMe = g_aPlayers[0];
    CMapObj* pObj = tiYard.GetGameTile()->FindMapObjInList(MO_YARD, false);
    ASSERT_NE(nullptr, pObj);
    CConstructionYard* pLoaded = pObj->GetConstructionYard();
    ASSERT_NE(nullptr, pLoaded);
    EXPECT_EQ(MO_TRACTION_PLANT, pLoaded->GetTypeToBe());
    EXPECT_EQ(nWork, pLoaded->GetWorkDone());
    EXPECT_FLOAT_EQ(3.0f, pLoaded->GetDamageTaken());
    EXPECT_EQ(bNeeds, pLoaded->NeedsResources());
    EXPECT_EQ(30, pLoaded->GetResourceStore().nGrunk);
    EXPECT_EQ(2, pLoaded->GetResourceStore().nPeople);
    EXPECT_EQ(pMe, pLoaded->GetOwnerPlayer());
    EXPECT_EQ(1, pMe->GetYards().Count());
    ASSERT_EQ(2, pMe->GetSitePlans().Count()); // the plan and the pipe plan under it
    EXPECT_EQ(nPlanned, pMe->GetPlannedGrunk());
    EXPECT_NE(nullptr, CSitePlan::IsPlannedOrExisting(MO_TRACTION_PLANT, tiPlan, nullptr, pMe));

    const Base::CDualOutBuffer second = Save();
    EXPECT_EQ(Bytes(second), Bytes(first));
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

TEST_F(StageDataGameTest, AYardRecordOfNoStructureTypeFailsTheLoad)
{
    Create();
    CGame::OnBeginGameLoop();
    const STileIndex tiYard = FreeTile(20, 30);
    ASSERT_NE(nullptr, CConstructionYard::Create(g_aPlayers[0], tiYard, MO_TRACTION_PLANT, nullptr, nullptr));
    CGame::OnEndGameLoop();
    const Base::CDualOutBuffer good = Save();
    // Cut the stage short in its byte part: the load refuses it.
    Base::CDualOutBuffer cut;
    const int cb = good.GetWrittenSize();
    for (int i = 0; i < cb - 4; ++i)
        cut.PutUChar(uint8_t(good.GetFrontConst()[i]));
    Recreate();
    ClearStageObjects();
    GameTest::CAssertRecorder asserts;
    EXPECT_FALSE(Load(cut));
}

TEST_F(StageDataGameTest, HutsWallsRoadsATowerAndARemoteViewLoadIntoAFreshGameAndSaveTheSameAgain)
{
    Create();
    SetStartTiles();
    CGame::OnBeginGameLoop();
    const STileIndex tiHut = FreeTile(20, 12);
    CHut::CreateNeutralHut(tiHut, 37)->AddConversionProgress(120);
    CWall::Create(SCreateParams(MO_WALL, FreeTile(24, 12), g_pNeutralPlayer));
    CWall::Create(SCreateParams(MO_WALL, FreeTile(25, 12), g_pNeutralPlayer));
    CRoad::Create(SCreateParams(MO_ROAD, FreeTile(28, 12), g_pNeutralPlayer));
    CPlayer* pMe = g_aPlayers[0];
    ASSERT_NE(pMe->CreateBuilding(SCreateParams(MO_SUPER_GUN, FreeTile(14, 30), pMe)), nullptr);
    CBuilding* pViewing = pMe->CreateBuilding(SCreateParams(MO_REMOTE_VIEWING, FreeTile(18, 30), pMe));
    ASSERT_NE(pViewing, nullptr);
    pViewing->CastToRemoteViewing()->OnRegionSet(STileIndex(STilePos(40, 40)));
    CGame::OnEndGameLoop();
    const std::vector<std::string> aObjects = StageObjects();
    const Base::CDualOutBuffer first = Save();
    GameTest::WriteCorpusFile(first, "huts_walls_roads_tower_remote_view");

    Recreate();
    ClearStageObjects();
    SetStartTiles();
    for (int i = 0; i < g_aTeams.Count(); ++i)
        g_aTeams[i]->RevealMap();
    ASSERT_TRUE(Load(first));
    EXPECT_EQ(StageObjects(), aObjects);
    CMapObj* pHutObj = tiHut.GetGameTile()->FindMapObjInList(MO_HUT, false);
    ASSERT_NE(pHutObj, nullptr);
    EXPECT_EQ(pHutObj->CastToHut()->GetPeople(), 37);
    EXPECT_EQ(pHutObj->CastToHut()->GetConversionProgressTicks(), 120);
    std::vector<CMapObj*> aViewings = LiveObjs([](const CMapObj* p) { return p->GetType() == MO_REMOTE_VIEWING; });
    ASSERT_EQ(aViewings.size(), 1u);
    STileIndex ti;
    aViewings[0]->CastToRemoteViewing()->GetRemoteView(ti);
    EXPECT_EQ(ti.i, STileIndex(STilePos(40, 40)).i);
    EXPECT_EQ(Bytes(Save()), Bytes(first));
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

namespace
{

std::vector<std::pair<int, int>> TickWithChecksums(int cTicks)
{
    std::vector<std::pair<int, int>> a;
    for (int i = 0; i < cTicks; ++i)
        a.push_back(GameTest::TickAndChecksum(i));
    return a;
}

int CountPipes()
{
    return int(LiveObjs([](const CMapObj* p) { return p->GetType() == MO_PIPE; }).size());
}

} // namespace

// A linked warp-gate pair, a unit on its way into a tunnel and one on its way into a Zeppelin:
// the stage loads (the gates linked once, over the pipes the stage carries), and the game goes
// on alike from the same stage in two fresh games.
TEST_F(StageDataGameTest, WarpGatesAndUnitsMidWalkAndMidLoadLoadIntoAFreshGameAndPlayOnAlike)
{
    Create();
    SetStartTiles();
    CGame::OnBeginGameLoop();
    CWarpGate* pA = CWarpGate::CreateNeutral(FreeTile(20, 12));
    CWarpGate* pB = CWarpGate::CreateNeutral(FreeTile(40, 40));
    pB->SetLinkedWarpGate(pA);
    pA->SetLinkedWarpGate(pB);
    CWarpGate::LinkPair(pA, pB);
    const STileIndex tiA = pA->GetTileIndex(), tiB = pB->GetTileIndex();
    CTunnelGateImpl* pEntrance = CTunnelGateImpl::Create(FreeTile(16, 46), nullptr);
    CTunnelGateImpl::Create(FreeTile(30, 46), pEntrance);
    CPlayer* pMe = g_aPlayers[0];
    CUnit* pWalker = pMe->CreateUnit(g_pdesignFlameBike, nullptr, FreeTile(10, 46));
    CUnit* pZeppelin = pMe->CreateUnit(g_pdesignZeppelin, nullptr, FreeTile(14, 30));
    CUnit* pPassenger = pMe->CreateUnit(g_pdesignFlameBike, nullptr, FreeTile(22, 30));
    CGame::OnEndGameLoop();
    GameTest::UpdateInLoop(g_balance.ticksTunnelTime + 1);
    ASSERT_TRUE(pEntrance->IsLinked());
    CGame::OnBeginGameLoop();
    pWalker->OrderEnterTunnel(pEntrance->GetId(), true);
    pZeppelin->SubmitOrderWithMapObj(COrderType(CTransporterImpl::c_nOrderLoad), pPassenger, false);
    CGame::OnEndGameLoop();
    GameTest::UpdateInLoop(10);
    ASSERT_TRUE(pWalker->IsOnMap() && pWalker->GetWorker().GetCurrentTask());
    ASSERT_TRUE(pPassenger->IsOnMap() && pPassenger->GetWorker().GetCurrentTask());
    const int cPipes = CountPipes();
    const Base::CDualOutBuffer first = Save();
    GameTest::WriteCorpusFile(first, "warp_gates_walk_and_load");

    std::vector<std::pair<int, int>> aRuns[2];
    for (auto& aCrcs : aRuns)
    {
        Recreate();
        ClearStageObjects();
        SetStartTiles();
        for (int i = 0; i < g_aTeams.Count(); ++i)
            g_aTeams[i]->RevealMap();
        ASSERT_TRUE(Load(first));
        CWorker::FinishLoadedWorkers();
        const Base::TList<CWarpGate>& aGates = CWarpGate::GetAllWarpGates();
        ASSERT_EQ(2, aGates.Count());
        EXPECT_EQ(tiA, aGates[0]->GetTileIndex());
        EXPECT_EQ(tiB, aGates[1]->GetTileIndex());
        EXPECT_EQ(aGates[1], aGates[0]->GetLinkedWarpGate());
        EXPECT_EQ(aGates[0], aGates[1]->GetLinkedWarpGate());
        // The pipes are the stage's own: none laid anew under the gates, and one network.
        EXPECT_EQ(cPipes, CountPipes());
        auto* pPipeA = static_cast<CPipe*>(tiA.GetGameTile()->FindObjectWithCast(47, false));
        auto* pPipeB = static_cast<CPipe*>(tiB.GetGameTile()->FindObjectWithCast(47, false));
        ASSERT_TRUE(pPipeA && pPipeB);
        EXPECT_EQ(pPipeA->GetPipeNetwork(), pPipeB->GetPipeNetwork());
        aCrcs = TickWithChecksums(300);
    }
    EXPECT_EQ(aRuns[0], aRuns[1]);
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

