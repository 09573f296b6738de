#include "Game/World/Vision.h"
#include "GameBase/Balance.h"
#include "WorldTestSupport.h"
#include "base/Stream.h"
#include "outside/Base/Trace.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace Game;
using namespace WorldTest;

namespace
{

class LastSeenObjTest : public CWorldFixture
{
protected:
    // Remembers what stands on the tile for team 1.
    CLastSeenObj* Remember(int x, int y)
    {
        Tile(x, y)->RememberObjectsOnTile(m_pTeam1);
        return GetLastSeenList(m_pTeam1, Ti(x, y))->GetFirst();
    }
};

std::vector<std::u16string> s_aTraced;

// Keeps the records' lines of what is traced.
void KeepTraced(int, int, const char16_t* psz)
{
    if (std::u16string_view(psz).starts_with(u"CLastSeenObj created"))
        s_aTraced.emplace_back(psz);
}

// Keeps the records' lines traced while it lives.
class CTraceKeeper
{
public:
    CTraceKeeper()
    {
        s_aTraced.clear();
        Base::g_trace.SetAll(3);
        m_pfnOld = Base::SetTraceOutput(&KeepTraced);
    }
    ~CTraceKeeper()
    {
        Base::SetTraceOutput(m_pfnOld);
        Base::TurnOffAllTrace();
    }

private:
    Base::PFN_TRACE_OUTPUT m_pfnOld;
};

std::u16string Decimal(int n)
{
    const std::string str = std::to_string(n);
    return std::u16string(str.begin(), str.end());
}

std::u16string CreatedLine(const char16_t* pszType, const IGameMapObj* pObj, STileIndex ti)
{
    return u"CLastSeenObj created type = " + std::u16string(pszType) + u", id = " + Decimal(pObj->GetId()) +
           u", player = " + Decimal(pObj->GetGamePlayer()->GetId()) + u", at = " + Decimal(ti.i) + u"\n";
}

// Room for more objects than there are kept lines.
class LastSeenObjLinesTest : public LastSeenObjTest
{
protected:
    int MapSide() const override { return 64; }
};

// A structure whose record must be made at once, as for one that attackers aim at.
class CRefusingObj : public CTestObj
{
public:
    bool HoldLastSeenObj(CGameTile*, Base::TLinkedList<CLastSeenObj>&, SRecordsBit, int) const override
    {
        return false;
    }
};

class CCountingSink : public ILastSeenObjSink
{
public:
    void OnLastSeenObjDestroyed(CLastSeenObj*) override { ++m_c; }
    int m_c = 0;
};

TEST_F(LastSeenObjTest, RecordCopiesTheObjectAndSavesItsFields)
{
    CTestObj* pObj = MakeObj<CTestObj>(MO_WAREHOUSE, Ti(7, 9), m_pPlayer2);
    pObj->SetContextGFX(reinterpret_cast<void*>(intptr_t(0x1234)));
    CLastSeenObj* pRecord = Remember(7, 9);
    ASSERT_NE(nullptr, pRecord);
    EXPECT_EQ(pObj->GetId(), pRecord->GetId());
    EXPECT_EQ(m_pPlayer2, pRecord->GetGamePlayer());
    EXPECT_EQ(m_pTeam2, pRecord->GetGameTeam());
    EXPECT_EQ(pObj, pRecord->GetRealGameMapObj());
    EXPECT_TRUE(pRecord->IsRememberedWhenUnseen());
    EXPECT_EQ(pRecord, IGameLastSeenObj::LookUpGameLastSeenObj(pObj->GetId(), Ti(7, 9), m_pTeam1));
    EXPECT_EQ(nullptr, IGameLastSeenObj::LookUpGameLastSeenObj(pObj->GetId(), -1, m_pTeam1));
    EXPECT_EQ(nullptr, IGameLastSeenObj::LookUpGameLastSeenObj(pObj->GetId(), Ti(7, 9), m_pTeam2));

    Base::COutBuffer out;
    pRecord->Save(out);
    CLastSeenObj* pCopy = new CLastSeenObj();
    Base::CInBuffer in(out);
    pCopy->Load(in);
    EXPECT_EQ(MO_WAREHOUSE, pCopy->GetType());
    EXPECT_EQ(pRecord->GetDirection(), pCopy->GetDirection());
    EXPECT_EQ(Ti(7, 9), pCopy->GetTileIndex());
    EXPECT_EQ(pRecord->CalcPos(), pCopy->CalcPos());
    EXPECT_EQ(m_pPlayer2, pCopy->GetGamePlayer());
    EXPECT_EQ(pRecord->GetContextGFX(), pCopy->GetContextGFX());
    EXPECT_EQ(pObj->GetId(), pCopy->GetId());
    pCopy->Destroy();

    pObj->Destroy();
    EXPECT_EQ(nullptr, pRecord->GetRealGameMapObj()); // the memory outlives the object
}

TEST_F(LastSeenObjTest, DestroyingTellsEachSinkOnce)
{
    MakeObj<CTestObj>(MO_WAREHOUSE, Ti(3, 3), m_pPlayer2);
    CLastSeenObj* pRecord = Remember(3, 3);
    CCountingSink sinkA, sinkB;
    CLastSeenObj::RegisterLastSeenObjSink(pRecord, &sinkA, true);
    CLastSeenObj::RegisterLastSeenObjSink(pRecord, &sinkB, true);
    pRecord->SetRemembered(true);
    EXPECT_EQ(3, CLastSeenObj::CountSinks(pRecord));
    Tile(3, 3)->RememberObjectsOnTile(m_pTeam1); // replaces the record as a whole
    EXPECT_TRUE(pRecord->IsDestroyed());
    EXPECT_EQ(1, sinkA.m_c);
    EXPECT_EQ(1, sinkB.m_c);
    EXPECT_EQ(0, CLastSeenObj::CountSinks(pRecord));
    EXPECT_EQ(-1, pRecord->GetTileIndex().i);
    EXPECT_NE(pRecord, GetLastSeenList(m_pTeam1, Ti(3, 3))->GetFirst());
}

TEST_F(LastSeenObjTest, ACrowdedTileRemembersEachStructureOnceInItsOrder)
{
    // More objects than the walk keeps on the stack, with ones that are not remembered between.
    for (int i = 0; i < 20; ++i)
    {
        MakeObj<CTestObj>(MO_WAREHOUSE, Ti(6, 6), m_pPlayer2);
        MakeObj<CTestObj>(MO_SITEPLAN, Ti(6, 6), m_pPlayer2);
    }
    Base::TList<IGameMapObj> aObjs;
    Tile(6, 6)->GetGameMapObjs(aObjs);
    Base::TList<IGameMapObj> aExpected; // each record goes in front of those made before it
    for (int i = aObjs.Count() - 1; i >= 0; --i)
        if (aObjs[i]->GetType() == MO_WAREHOUSE)
            aExpected.Add(aObjs[i]);
    ASSERT_EQ(20, aExpected.Count());

    Tile(6, 6)->RememberObjectsOnTile(m_pTeam1);
    Base::TList<IGameMapObjBase> aRecords;
    Tile(6, 6)->GetLastSeenObjs(aRecords, m_pTeam1);
    ASSERT_EQ(aExpected.Count(), aRecords.Count());
    for (int i = 0; i < aRecords.Count(); ++i)
        EXPECT_EQ(aExpected[i]->GetId(), aRecords[i]->GetId()) << i;
}

TEST_F(LastSeenObjTest, RecordsMadeInFreedRecordsMemoryAreFreshCopies)
{
    // Freed records' memory is handed to the next records: each must copy its own object and
    // carry nothing of the record that was there before.
    CTestObj* pWarehouse = MakeObj<CTestObj>(MO_WAREHOUSE, Ti(8, 8), m_pPlayer2);
    CTestObj* pPile = MakeObj<CTestObj>(MO_GRUNK_RESOURCE, Ti(9, 8), m_pNeutralPlayer);
    for (int iRound = 0; iRound < 3; ++iRound)
    {
        CLastSeenObj* pOld = Remember(8, 8);
        ASSERT_NE(nullptr, pOld);
        CCountingSink sink;
        CLastSeenObj::RegisterLastSeenObjSink(pOld, &sink, true);
        GetLastSeenList(m_pTeam1, Ti(8, 8))->DestroyAll();
        EXPECT_EQ(1, sink.m_c);
        CGameObj::FlushGarbage();

        CLastSeenObj* pNew = Remember(9, 8);
        ASSERT_NE(nullptr, pNew);
        EXPECT_FALSE(pNew->IsDestroyed()) << iRound;
        EXPECT_EQ(MO_GRUNK_RESOURCE, pNew->GetType()) << iRound;
        EXPECT_EQ(pPile->GetId(), pNew->GetId()) << iRound;
        EXPECT_EQ(Ti(9, 8), pNew->GetTileIndex()) << iRound;
        EXPECT_EQ(m_pNeutralPlayer, pNew->GetGamePlayer()) << iRound;
        EXPECT_EQ(0, CLastSeenObj::CountSinks(pNew)) << iRound;
        EXPECT_EQ(pNew, GetLastSeenList(m_pTeam1, Ti(9, 8))->GetFirst()) << iRound;
        EXPECT_EQ(nullptr, pNew->GetNext()) << iRound;
        Base::TBlob<char> blob;
        EXPECT_FALSE(pNew->GetExtraBlob(blob)) << iRound;
        GetLastSeenList(m_pTeam1, Ti(9, 8))->DestroyAll();
        CGameObj::FlushGarbage();
    }
    EXPECT_EQ(pWarehouse, IGameMapObj::LookUpGameMapObj(pWarehouse->GetId()));
}

// A record's line is written anew or copied from the last one made of its object: either way it
// names what the record holds now, as an object moves, changes hands or is remembered among many.
TEST_F(LastSeenObjLinesTest, EachRecordTracesItsOwnLineAsItIsMade)
{
    CTestObj* pWarehouse = MakeObj<CTestObj>(MO_WAREHOUSE, Ti(8, 8), m_pPlayer2);
    CTestObj* pPile = MakeObj<CTestObj>(MO_GRUNK_RESOURCE, Ti(9, 8), m_pNeutralPlayer);
    std::vector<std::u16string> aExpected;
    CTraceKeeper keeper;
    auto remember = [&](int x, int y, const char16_t* pszType, const IGameMapObj* pObj)
    {
        Remember(x, y);
        aExpected.push_back(CreatedLine(pszType, pObj, Ti(x, y)));
    };
    remember(8, 8, u"Warehouse", pWarehouse);
    remember(9, 8, u"Grunk", pPile);
    remember(8, 8, u"Warehouse", pWarehouse); // the same record again
    pWarehouse->SetOwnerPlayer(m_pPlayer1);
    remember(8, 8, u"Warehouse", pWarehouse);
    pWarehouse->SetTileIndex(Ti(10, 12));
    remember(10, 12, u"Warehouse", pWarehouse);
    remember(10, 12, u"Warehouse", pWarehouse);
    // More objects than there are kept lines, each remembered twice over: ids that share a kept
    // line take turns in it.
    constexpr int c_cMany = 1100;
    std::vector<CTestObj*> apMany;
    for (int i = 0; i < c_cMany; ++i)
        apMany.push_back(MakeObj<CTestObj>(MO_WAREHOUSE, Ti(20 + i % 40, 20 + i / 40), m_pPlayer2));
    for (int iRound = 0; iRound < 2; ++iRound)
        for (int i = 0; i < c_cMany; ++i)
            remember(20 + i % 40, 20 + i / 40, u"Warehouse", apMany[i]);
    remember(9, 8, u"Grunk", pPile);

    ASSERT_EQ(aExpected.size(), s_aTraced.size());
    for (size_t i = 0; i < aExpected.size(); ++i)
        EXPECT_EQ(aExpected[i], s_aTraced[i]) << i;
}

// What a record holds and where its list keeps it, for comparing two teams' records.
std::vector<std::u16string> RecordsOf(const IGameTeam* pTeam, STileIndex ti)
{
    std::vector<std::u16string> a;
    Base::TLinkedList<CLastSeenObj>::Itr it(*GetLastSeenList(pTeam, ti));
    for (CLastSeenObj* p = it.Current(); p; p = it.Next())
    {
        const SPos pos = p->CalcPos();
        a.push_back(Decimal(int(p->GetType())) + u" " + Decimal(p->GetId()) + u" " + Decimal(p->GetPlayerId()) + u" " +
                    Decimal(p->GetTileIndex().i) + u" " + Decimal(int(pos.x * 100.0f)) + u" " +
                    Decimal(int(pos.y * 100.0f)) + u" " + Decimal(int(p->GetDirection() * 1000.0f)) + u" " +
                    Decimal(int(intptr_t(p->GetContextGFX()))));
    }
    return a;
}

// Records held through a re-plot: the tiles still unseen when the outermost scope ends get the
// records, in the order and with the lines, that the plain way makes at once, once over however
// often they were remembered; the tiles seen again meanwhile get none. Each tile is seen and
// dropped by both teams, team 1 the plain way and team 2 inside the scopes.
TEST_F(LastSeenObjLinesTest, HeldRecordsEndAsThePlainWayMakesThem)
{
    enum EAfter
    {
        SEEN_AGAIN,    // the tile is seen again before the end
        DROPPED_ANEW,  // seen again, then dropped again
        EXPLORED_ANEW, // remembered again, still unseen
    };
    struct SCase
    {
        const char* pszName;
        int cTiles;     // tiles dropped, each holding three objects (four with bRefused)
        bool bNested;   // an inner scope ends before the outer one
        int nEvery;     // every n-th tile is seen or remembered again before the end (0: none)
        EAfter after;
        bool bRefused;  // a structure between the others on each tile must be made at once
    };
    const SCase aCases[] = {
        {"one tile", 1, false, 0, SEEN_AGAIN, false},
        {"some tiles seen again", 40, false, 3, SEEN_AGAIN, false},
        {"nested scopes", 40, true, 2, SEEN_AGAIN, false},
        {"tiles seen again and dropped anew", 40, false, 2, DROPPED_ANEW, false},
        {"tiles explored anew", 40, false, 2, EXPLORED_ANEW, false},
        {"a copy refused on each tile", 40, false, 3, SEEN_AGAIN, true},
        {"a copy refused, tiles dropped anew", 40, false, 2, DROPPED_ANEW, true},
    };
    int iNextTile = 0; // each case on tiles of its own
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        std::vector<STileIndex> aTiles;
        for (int i = 0; i < c.cTiles; ++i, ++iNextTile)
        {
            const STileIndex ti = Ti(2 + iNextTile % 60, 2 + iNextTile / 60);
            aTiles.push_back(ti);
            MakeObj<CTestObj>(MO_WAREHOUSE, ti, m_pPlayer2)->SetContextGFX(reinterpret_cast<void*>(intptr_t(i + 1)));
            MakeObj<CTestObj>(MO_SITEPLAN, ti, m_pPlayer2); // not remembered
            if (c.bRefused)
                MakeObj<CRefusingObj>(MO_BARRACKS, ti, m_pPlayer2);
            MakeObj<CTestObj>(MO_GRUNK_RESOURCE, ti, m_pNeutralPlayer);
        }
        auto isAgain = [&c](int i) { return c.nEvery != 0 && i % c.nEvery == 0; };
        auto dropAll = [&](const IGameTeam* pTeam)
        {
            CTraceKeeper keeper;
            for (const STileIndex ti : aTiles)
            {
                AddTileVision(pTeam, ti);
                RemoveTileVision(pTeam, ti);
            }
            for (int i = 0; i < c.cTiles; ++i)
            {
                if (!isAgain(i))
                    continue;
                const STileIndex ti = aTiles[size_t(i)];
                if (c.after == EXPLORED_ANEW)
                    ExploreTile(ti, pTeam);
                else
                    AddTileVision(pTeam, ti);
                if (c.after == DROPPED_ANEW)
                    RemoveTileVision(pTeam, ti);
            }
            return s_aTraced;
        };
        const std::vector<std::u16string> aPlainLines = dropAll(m_pTeam1);
        std::vector<std::u16string> aHeldLines;
        {
            auto outer = std::make_unique<CHeldLastSeenObjs>();
            auto inner = c.bNested ? std::make_unique<CHeldLastSeenObjs>() : nullptr;
            aHeldLines = dropAll(m_pTeam2);
            inner.reset();
            if (c.bNested)
            {
                EXPECT_TRUE(GetLastSeenList(m_pTeam2, aTiles.back())->IsEmpty()) << "made only at the outer end";
            }
        }
        EXPECT_EQ(aPlainLines, aHeldLines);
        for (int i = 0; i < c.cTiles; ++i)
        {
            const STileIndex ti = aTiles[size_t(i)];
            EXPECT_EQ(isAgain(i) && c.after == SEEN_AGAIN, GetLastSeenList(m_pTeam1, ti)->IsEmpty()) << i;
            EXPECT_EQ(RecordsOf(m_pTeam1, ti), RecordsOf(m_pTeam2, ti)) << i;
            GetLastSeenList(m_pTeam1, ti)->DestroyAll();
            GetLastSeenList(m_pTeam2, ti)->DestroyAll();
        }
        CGameObj::FlushGarbage();
    }
}

TEST_F(LastSeenObjTest, RadiusFollowsTheStructureFootprint)
{
    SStructureBalance& structure = g_balance.GetStructure(MO_GAS_PUMP);
    const int cOld = structure.m_aExtensionLayout.Count();
    while (structure.m_aExtensionLayout.Count() < 3)
        structure.m_aExtensionLayout.Add(SExtensionLayout());
    MakeObj<CTestObj>(MO_GAS_PUMP, Ti(4, 4), m_pPlayer2);
    MakeObj<CTestObj>(MO_GRUNK_RESOURCE, Ti(5, 4), m_pNeutralPlayer);
    EXPECT_FLOAT_EQ(1.15f, Remember(4, 4)->GetRadius());
    CLastSeenObj* pPile = Remember(5, 4);
    EXPECT_FLOAT_EQ(0.65f, pPile->GetRadius());
    EXPECT_TRUE(pPile->IsGrunkPile());
    EXPECT_EQ(nullptr, Tile(5, 4)->GetLastSeenStructure(m_pTeam1)); // a pile is not a structure
    structure.m_aExtensionLayout.RemoveLast(structure.m_aExtensionLayout.Count() - cOld);
}

} // namespace
