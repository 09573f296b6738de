#include "Game/GameSinks.h"
#include "Game/World/MapObjLink.h"
#include "Game/World/Scanner.h"
#include "WorldTestSupport.h"

#include "outside/Base/Trace.h"

#include <string>
#include <vector>

using namespace Game;
using namespace WorldTest;

namespace
{

// Records the front end's moved and destroyed notices.
class CRecordingGfxSink : public IGFXGameSink
{
public:
    void OnMapObjMoved(const IGameMapObj* pObj, const STilePos& tposOld) override
    {
        m_aMoves.push_back({pObj, tposOld});
    }
    void OnMapObjDestroyed(const IGameMapObj* pObj, int tiOld) override { m_aDestroyed.push_back({pObj, tiOld}); }
    std::vector<std::pair<const IGameMapObj*, STilePos>> m_aMoves;
    // The pointers serve as identities to compare; the object behind one may already be destroyed.
    std::vector<std::pair<const IGameMapObj*, int>> m_aDestroyed;
};

class MapObjTest : public CWorldFixture
{
protected:
    void SetUp() override
    {
        CWorldFixture::SetUp();
        m_pOldGfx = g_psinkGFX;
        g_psinkGFX = &m_sinkGfx;
    }
    void TearDown() override
    {
        // The old sink returns before the world is torn down, so notices sent during the teardown
        // do not reach m_sinkGfx.
        g_psinkGFX = m_pOldGfx;
        CWorldFixture::TearDown();
    }
    CRecordingGfxSink m_sinkGfx;
    IGFXGameSink* m_pOldGfx = nullptr;
};

TEST_F(MapObjTest, IdentifiersCountFromOneAndAreFoundAgain)
{
    // Validity is a matter of the range issued so far, not of a live object: 0 passes before
    // anything is made, while 5 passes only after five objects exist.
    EXPECT_FALSE(IGameMapObj::IsValidGameMapObjID(5));
    EXPECT_TRUE(IGameMapObj::IsValidGameMapObjID(0));
    CTestObj* apObjs[5];
    for (int i = 0; i < 5; ++i)
        apObjs[i] = MakeObj<CTestObj>(MO_WALL, Ti(i, 0), m_pPlayer1);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(i + 1, apObjs[i]->GetId());
        EXPECT_EQ(static_cast<IGameMapObj*>(apObjs[i]), IGameMapObj::LookUpGameMapObj(i + 1));
    }
    EXPECT_TRUE(IGameMapObj::IsValidGameMapObjID(5));
    EXPECT_FALSE(IGameMapObj::IsValidGameMapObjID(-1));
    EXPECT_EQ(nullptr, IGameMapObj::LookUpGameMapObj(6));

    // Destroying takes effect at once for look-ups and for the tile; no FlushGarbage is needed
    // first.
    apObjs[2]->Destroy();
    EXPECT_EQ(nullptr, IGameMapObj::LookUpGameMapObj(3));
    EXPECT_TRUE(Tile(2, 0)->IsEmpty());

    // Object 3 is already destroyed when it is added, and object 1 is destroyed while in the list.
    // The iterator has to pass over both kinds, which leaves 2, 4 and 5.
    Base::TList<CTestObj> aObjs;
    for (CTestObj* p : apObjs)
        aObjs.Add(p);
    apObjs[0]->Destroy();
    std::vector<int> aidLive;
    for (TLiveMapObjItr<CTestObj> it(aObjs); CTestObj* p = it.Current(); it.Next())
        aidLive.push_back(p->GetId());
    EXPECT_EQ((std::vector<int>{2, 4, 5}), aidLive);
}

TEST_F(MapObjTest, IdentifiersSkipZeroAndMinusOneAndThoseInUseAfterTheWrap)
{
    // Places the counter just below the wrap: the next id is -2, and the one after it steps over
    // -1 and 0 to 1, which also sets the wrapped flag.
    CMapObj::SetLastMapObjIdForTest(-3, false);
    CTestObj* pA = MakeObj<CTestObj>(MO_WALL, -1, m_pPlayer1);
    CTestObj* pB = MakeObj<CTestObj>(MO_WALL, -1, m_pPlayer1);
    EXPECT_EQ(-2, pA->GetId());
    EXPECT_EQ(1, pB->GetId()); // -1 and 0 are never issued
    EXPECT_TRUE(CMapObj::HasIdWrapped());
    // After the wrap -1 counts as valid although no object holds it, so a valid id still needs a
    // look-up.
    EXPECT_TRUE(IGameMapObj::IsValidGameMapObjID(-1));
    CTestObj* pC = MakeObj<CTestObj>(MO_WALL, -1, m_pPlayer1);
    EXPECT_EQ(2, pC->GetId());
    // Sends the counter back to 0, so that the next candidates collide with pB and pC, which are
    // still alive.
    CMapObj::SetLastMapObjIdForTest(0, true);
    CTestObj* pD = MakeObj<CTestObj>(MO_WALL, -1, m_pPlayer1);
    EXPECT_EQ(3, pD->GetId()); // 1 and 2 are still in use
    // Look-ups by id find each, a negative id as well, and nothing once it is gone.
    EXPECT_EQ(pA, CMapObj::LookUpMapObj(-2));
    EXPECT_EQ(pB, CMapObj::LookUpMapObj(1));
    EXPECT_EQ(pD, CMapObj::LookUpMapObj(3));
    EXPECT_EQ(nullptr, CMapObj::LookUpMapObj(4));
    pA->Destroy();
    pB->Destroy();
    EXPECT_EQ(nullptr, CMapObj::LookUpMapObj(-2));
    EXPECT_EQ(nullptr, CMapObj::LookUpMapObj(1));
    EXPECT_EQ(pC, CMapObj::LookUpMapObj(2));
}

TEST_F(MapObjTest, ObjectsOffTheMapAndDefaults)
{
    CTestObj* pObj = MakeObj<CTestObj>(MO_WALL, -1, m_pPlayer1);
    EXPECT_FALSE(pObj->IsOnMap());
    EXPECT_EQ(-1, pObj->GetTileIndex().i);
    // An object that has had no tile answers with (-1, 0), as its index -1 converts to. One taken
    // off the map answers (-99999, -99999) below, although its index converts to the same tile
    // position.
    EXPECT_EQ(SPos(-1.0f, 0.0f), pObj->CalcPos());
    EXPECT_EQ(-100000.0f, pObj->CalcAltitude());
    EXPECT_EQ(-1.0f, pObj->GetPosAir().x); // no on-map check
    EXPECT_TRUE(m_asserts.Failures().empty());

    pObj->SetTile(Tile(3, 4));
    EXPECT_EQ(STilePos(3, 4), pObj->GetTilePos());
    EXPECT_EQ(SPos(3.5f, 4.5f), pObj->GetPos());
    pObj->SetTile(nullptr);
    EXPECT_EQ(SPos(-99999.0f, -99999.0f), pObj->CalcPos());
    EXPECT_EQ(STilePos(-1, 0), STilePos(pObj->GetTileIndex()));

    EXPECT_EQ(-1.0f, pObj->GetProgress());
    EXPECT_EQ(0.0f, pObj->GetRadius());
    EXPECT_EQ(0.0f, pObj->GetHeightAboveGround());
    EXPECT_EQ(-1, pObj->GetOwnerObjId());
    EXPECT_EQ(-1, int(pObj->GetCurrentOrderType()));
    EXPECT_TRUE(pObj->IsRenderable());
    EXPECT_FALSE(pObj->IsMoving());
    EXPECT_EQ(IGameMapObjBase::GetMapObjName(MO_WALL, false), pObj->GetName(false));
    EXPECT_TRUE(pObj->IsHiddenFrom(m_pTeam2));
    EXPECT_FALSE(pObj->IsHiddenFrom(m_pTeam1));
    EXPECT_TRUE(pObj->IsEnemyOfTeam(g_pNeutralTeam));
    EXPECT_TRUE(pObj->IsHostileTo(m_pTeam2));
    EXPECT_FALSE(pObj->IsHostileTo(m_pTeam1));

    // An object of type 0 lists its faces and ends with the name its type field still holds.
    EXPECT_EQ(pObj->GetDescription(), IGameMapObjBase::GetMapObjName(MO_WALL, false));
    CTestObj* pUntyped = MakeObj<CTestObj>(MO_UNKNOWN, -1, m_pPlayer1);
    EXPECT_EQ(pUntyped->GetDescription(),
              Base::CString(u"unknown mapobj; deleted ") + IGameMapObjBase::GetMapObjName(MO_UNKNOWN, false));
}

TEST_F(MapObjTest, TileMovesCarryHeightsAndTellTheFrontEnd)
{
    CTestObj* pWall = MakeObj<CTestObj>(MO_WALL, -1, m_pPlayer1);
    // Both heights are set before the first move, because SetTile adds them to the tile entered
    // and takes them off the tile left.
    pWall->m_fAltitudeBonus = pWall->m_fSightBlock = 1.75f;
    pWall->SetTile(Tile(5, 5));
    ASSERT_EQ(1u, m_sinkGfx.m_aMoves.size()); // arriving from off the map is a long move
    EXPECT_EQ(-1, m_sinkGfx.m_aMoves[0].second.x);
    m_sinkGfx.m_aMoves.clear();
    EXPECT_FLOAT_EQ(1.75f, Tile(5, 5)->GetAltitude());
    EXPECT_FLOAT_EQ(1.75f, Tile(5, 5)->GetSightAltitude());

    // A diagonal step has a squared distance of 2, within the limit of 1.45 * 1.45 = 2.1025, so it
    // neither asserts nor sends a notice. The arrival from off the map did send one, but without
    // an assert.
    pWall->SetTile(Tile(6, 6));
    EXPECT_FLOAT_EQ(0.0f, Tile(5, 5)->GetAltitude());
    EXPECT_FLOAT_EQ(0.0f, Tile(5, 5)->GetSightAltitude());
    EXPECT_FLOAT_EQ(1.75f, Tile(6, 6)->GetAltitude());
    EXPECT_TRUE(m_sinkGfx.m_aMoves.empty()); // a one-tile step is not told
    EXPECT_TRUE(m_asserts.Failures().empty());

    // If this were handled as a move, the height could be added twice and read 3.5.
    pWall->SetTile(Tile(6, 6)); // the same tile: nothing
    EXPECT_FLOAT_EQ(1.75f, Tile(6, 6)->GetAltitude());

    // Two tiles along x give a squared distance of 4, above 2.1025: the assert is recorded and the
    // front end is told.
    pWall->SetTile(Tile(8, 6));
    EXPECT_TRUE(m_asserts.Saw(
        "STilePos::DistSquared(pTileOld->GetTilePos(), m_pTile->GetTilePos()) <= 1.45f * 1.45f"));
    ASSERT_EQ(1u, m_sinkGfx.m_aMoves.size());
    EXPECT_EQ(6, m_sinkGfx.m_aMoves[0].second.x); // the tile position before the move
    EXPECT_EQ(6, m_sinkGfx.m_aMoves[0].second.y);

    // A structure blocks sight only.
    CTestObj* pStructure = MakeObj<CTestObj>(MO_WAREHOUSE, -1, m_pPlayer1);
    pStructure->m_fSightBlock = 1.25f;
    pStructure->SetTile(Tile(10, 10));
    EXPECT_FLOAT_EQ(0.0f, Tile(10, 10)->GetAltitude());
    EXPECT_FLOAT_EQ(1.25f, Tile(10, 10)->GetSightAltitude());
    pStructure->SetTile(nullptr);
    EXPECT_FLOAT_EQ(0.0f, Tile(10, 10)->GetSightAltitude());
}

class CCountingTracker : public CTracker
{
public:
    void OnObjectEnteredRange(CMapObj*) override { ++m_cEntered; }
    void OnObjectLeftRange(CMapObj*) override { ++m_cLeft; }
    int m_cEntered = 0;
    int m_cLeft = 0;
};

// With range 1 around (10, 10), the tile (12, 10) lies outside and (11, 10) inside, so stepping in
// and back out gives one entry and one departure.
TEST_F(MapObjTest, WatchersHearOfObjectsArrivingAndLeaving)
{
    CCountingTracker tracker;
    tracker.SetRange(1);
    tracker.SetCentreTile(Tile(10, 10));
    CTestObj* pObj = MakeObj<CTestObj>(MO_UNIT, Ti(12, 10), m_pPlayer1);
    pObj->SetTile(Tile(11, 10));
    EXPECT_EQ(1, tracker.m_cEntered);
    pObj->SetTile(Tile(12, 10));
    EXPECT_EQ(1, tracker.m_cLeft);
    // The tracker is a local, so it gives up its centre tile before it goes out of scope.
    tracker.SetCentreTile(nullptr);
}

TEST_F(MapObjTest, LinkIsSeenWhereItsTileOrItsObjectIs)
{
    CTestObj* pObj = MakeObj<CTestObj>(MO_UNIT, Ti(3, 3), m_pPlayer1);
    CMapObjLink* pLink = CreateMapObjLink(Ti(20, 20), pObj);
    EXPECT_EQ(MO_MAPOBJ_LINK, pLink->GetType());
    EXPECT_EQ(m_pNeutralPlayer, pLink->GetGamePlayer());
    EXPECT_EQ(pObj, pLink->GetCarrierObj());
    EXPECT_FALSE(pLink->IsSeenBy(m_pTeam2));
    AddTileVision(m_pTeam2, Ti(3, 3));
    EXPECT_TRUE(pLink->IsSeenBy(m_pTeam2)); // through its object
    // Being seen through the carried object does not make the link visible; the two questions have
    // separate answers.
    EXPECT_FALSE(pLink->IsVisibleTo(m_pTeam2));
    // Sight of the object's tile is withdrawn first, so that the next answer can come from the
    // link's own tile alone.
    RemoveTileVision(m_pTeam2, Ti(3, 3));
    AddTileVision(m_pTeam2, Ti(20, 20));
    EXPECT_TRUE(pLink->IsSeenBy(m_pTeam2)); // through its tile
}

// Records the AI's activation notices.
class CRecordingAiSink : public IAiModuleSink
{
public:
    void OnMapObjActivated(const IGameMapObj* pObj) override { m_apActivated.push_back(pObj); }
    std::vector<const IGameMapObj*> m_apActivated;
};

// Answers the unit cast with its own address. There is no CUnit behind the pointer, so it will do
// for a null check, but CUnit members must not be used through it.
class CTestUnit : public CTestObj
{
public:
    const CUnit* CastToUnit() const override { return reinterpret_cast<const CUnit*>(this); }
    CUnit* CastToUnit() override { return reinterpret_cast<CUnit*>(this); }
};

// Kept outside the test because the lambda that reads it captures nothing.
const CMapObj* s_pReferenceUnit = nullptr;

TEST_F(MapObjTest, ObjectsMadeBeforeTheStartAreActivatedThenOnce)
{
    CRecordingAiSink sinkAi;
    IAiModuleSink* pOldAi = g_psinkAi;
    g_psinkAi = &sinkAi;
    s_pReferenceUnit = nullptr;
    g_pfnIsReferenceUnit = [](const CMapObj* p) { return p == s_pReferenceUnit; };

    CTestObj* pA = MakeObj<CTestObj>(MO_WALL, Ti(1, 1), m_pPlayer1);
    CTestObj* pGone = MakeObj<CTestObj>(MO_WALL, Ti(2, 1), m_pPlayer1);
    CTestUnit* pReference = MakeObj<CTestUnit>(MO_UNIT, -1, m_pPlayer1);
    CTestUnit* pUnit = MakeObj<CTestUnit>(MO_UNIT, Ti(3, 1), m_pPlayer1);
    // Set after all four objects are made, so the reference unit waits in the pending list like
    // the others and is left out when the list is activated.
    s_pReferenceUnit = pReference;
    EXPECT_EQ(4, CMapObj::GetPendingMapObjs().Count());
    EXPECT_TRUE(sinkAi.m_apActivated.empty());
    // Destroyed and flushed while still pending: activation must not come across it. The notices
    // that remain follow the order of creation.
    pGone->Destroy();
    CGameObj::FlushGarbage();

    CMapObj::ActivatePendingMapObjs();
    const std::vector<const IGameMapObj*> apExpected = {pA, pUnit};
    EXPECT_EQ(apExpected, sinkAi.m_apActivated);
    EXPECT_TRUE(CMapObj::GetPendingMapObjs().IsEmpty());

    g_pfnIsReferenceUnit = nullptr;
    g_psinkAi = pOldAi;
}

TEST_F(MapObjTest, NeutralObjectsNearAStartTileBelongToThatBase)
{
    // Static so that the lambda, which captures nothing, can reach it.
    static CPlayer* s_pPlayer = nullptr;
    s_pPlayer = m_pPlayer1;
    g_pfnFindNearestStartPlayer = [](const STilePos&, STilePos& tposStart) -> IGamePlayer*
    {
        tposStart = STilePos(0, 0);
        return s_pPlayer;
    };
    // From the start tile centre (0.5, 0.5): (21.5, 21.5) lies 29.7 units away, (21.5, 22.5) 30.4.
    CTestObj* pNear = MakeObj<CTestObj>(MO_GRUNK_RESOURCE, Ti(21, 21), m_pNeutralPlayer);
    CTestObj* pFar = MakeObj<CTestObj>(MO_GRUNK_RESOURCE, Ti(21, 22), m_pNeutralPlayer);
    // The squared distances are 21 * 21 * 2 = 882 for pNear and 21 * 21 + 22 * 22 = 925 for pFar,
    // so the limit of a base falls between them. Within it a neutral object belongs to the start's
    // team and is refused to team 2; beyond it team 2 is answered yes.
    EXPECT_TRUE(pNear->IsInSameBase(m_pTeam1));
    EXPECT_TRUE(pNear->IsInSameBase(g_pNeutralTeam));
    EXPECT_FALSE(pNear->IsInSameBase(m_pTeam2));
    EXPECT_TRUE(pFar->IsInSameBase(m_pTeam2));
    // The pipe stands close to the start tile and belongs to player 1, yet is refused: its type
    // outweighs both.
    CTestObj* pPipe = MakeObj<CTestObj>(MO_PIPE, Ti(1, 1), m_pPlayer1);
    EXPECT_FALSE(pPipe->IsInSameBase(m_pTeam1));
    g_pfnFindNearestStartPlayer = nullptr;
}

std::vector<std::u16string> s_astrTraced;

void RecordTrace(int, int nChannel, const char16_t* pszText)
{
    // Lines on other channels are dropped, so the count of two below covers this channel alone.
    if (nChannel == 4)
        s_astrTraced.push_back(pszText);
}

TEST_F(MapObjTest, CreationAndUnsupportedOrdersAreTracedOnTheChecksumChannel)
{
    s_astrTraced.clear();
    const int nOldLevel = Base::g_trace[4];
    // The level is raised and the output replaced before the object is made, because its creation
    // writes the first of the two lines.
    Base::g_trace[4] = 3;
    Base::PFN_TRACE_OUTPUT pfnOld = Base::SetTraceOutput(&RecordTrace);
    CTestObj* pObj = MakeObj<CTestObj>(MO_WALL, Ti(3, 2), m_pPlayer1);
    pObj->ReportOrderNotSupported(COrderType(1));
    // Output and level are restored ahead of the checks, since a failing ASSERT_EQ leaves the test
    // at once.
    Base::SetTraceOutput(pfnOld);
    Base::g_trace[4] = nOldLevel;
    ASSERT_EQ(2u, s_astrTraced.size());
    const std::u16string strExpected =
        u"OnFinishMapObjInit(): " + std::u16string(IGameMapObjBase::GetMapObjName(MO_WALL, false).c_str()) +
        u", id = 1, ti = " + std::u16string(Base::CString(10, u"%d", Ti(3, 2).i).c_str()) + u"\n";
    EXPECT_EQ(strExpected, s_astrTraced[0]);
    EXPECT_NE(std::u16string::npos, s_astrTraced[1].find(u" not supported by "));
}

} // namespace

TEST_F(MapObjTest, TheFrontEndHearsOfADestroyedObjectWithTheTileItStoodOn)
{
    CTestObj* pOnMap = MakeObj<CTestObj>(MO_WALL, Ti(3, 4), m_pPlayer1);
    CTestObj* pOffMap = MakeObj<CTestObj>(MO_WALL, STileIndex(), m_pPlayer1);
    pOnMap->Destroy();
    pOffMap->Destroy();
    using TNotice = std::pair<const IGameMapObj*, int>;
    // The notices come from Destroy itself, in the order of the calls and before the garbage is
    // flushed. The tile is handed over as an index, -1 for the object that stood on none.
    EXPECT_EQ(m_sinkGfx.m_aDestroyed, (std::vector<TNotice>{{pOnMap, Ti(3, 4).i}, {pOffMap, -1}}));
    CGameObj::FlushGarbage();
}
