// Stage data of a real game: scenery, piles and both players' units written, read into a fresh
// game and written again.
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/ResearchSite.h"
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/Structures/Building.h"
#include "Game/StageData.h"
#include "Game/Structures/Grunk.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/MapObj.h"
#include "Game/World/SceneryStructure.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/Design.h"
#include "GameTestSupport.h"
#include "base/Stream.h"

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
    return str;
}

// With GRUNK_STAGE_CORPUS_OUT set, a stage is also written as a stage-data fuzz input (the dual
// buffer's own stream form) into that folder.
void WriteCorpusFile(const Base::CDualOutBuffer& stage, const char* pszName)
{
    const char* pszFolder = std::getenv("GRUNK_STAGE_CORPUS_OUT");
    if (!pszFolder)
        return;
    Base::COutBuffer out(1024);
    stage.Save(out);
    std::ofstream file(std::string(pszFolder) + "/" + pszName, std::ios::binary);
    file.write(out.GetFrontConst(), out.GetWrittenSize());
}

class StageDataGameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_gsGameSettings = SGameSettings();
        g_gsGameSettings.core.nSeed = 4321;
        for (int i = 0; i < 2; ++i)
        {
            SGameSettings::SPlayer slot;
            slot.strName = i == 0 ? u"Me" : u"Ann";
            slot.iTeam = uint8_t(i);
            slot.idPlayer = uint8_t(i + 1);
        slot.iRace = 0;
            g_gsGameSettings.aPlayers.Add(slot);
        }
        CGame::InitGameModule(nullptr);
    }
    void TearDown() override
    {
        CGame::DestroyGame(u"test over", true);
        CGame::DeInitGameModule();
    }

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
    WriteCorpusFile(first, "scenery_piles_units");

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
    WriteCorpusFile(out, "unit_of_unknown_design");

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
    };
    const SCase aCases[] = {
        {false, 20, MO_TYPE(20), false},
        {true, 23, MO_GFX_GRUNK_STRUCTURE_MED, false},
        {false, 30, MO_GFX_STRUCTURE_SMALL, true},
        {true, 19, MO_GFX_GRUNK_STRUCTURE_SMALL, true}, // a pile of a plain scenery type
    };
    CGame::OnBeginGameLoop();
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.nType);
        Base::CDualOutBuffer out;
        out.GetBits().PutBit(c.bPile);
        out.PutCompressedInt(uint32_t(c.nType));
        const STileIndex ti = FreeTile(20, 20);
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
