// The structure base and its extensions: footprints, removal piles, indestructibility, the site
// switch, hits on extensions, moves, the catalogue's refusals and the structure's own record.
#include "Game/Game.h"
#include "Game/StageData.h"
#include "Game/Units/Unit.h"
#include "Game/World/SceneryStructure.h"
#include "PileTestSupport.h"
#include "StructureTestSupport.h"

#include <cstring>
#include <string>

using namespace Game;

namespace
{

// A structure whose removal leaves piles or not, as the test asks.
class CTestStructure final : public CStructure
{
public:
    // Runs the two init steps by hand in their order, with the same params for both; the finish
    // step gets only a pointer to them, so they must live until it returns. A default STileIndex
    // makes a structure that stands off the map. The caller ends the structure with Destroy.
    static CTestStructure* Make(MO_TYPE type, STileIndex ti, IGamePlayer* pPlayer, bool bLeave)
    {
        auto* p = new CTestStructure();
        p->m_bLeave = bLeave;
        const SCreateParams params(type, ti, pPlayer);
        p->InitStructure(params);
        p->OnFinishMapObjInit(SFinishInitParams{&params, false});
        return p;
    }
    // The structure is flagged first and OnDestroy comes last, with the removal between them.
    // m_bLeave alone decides whether RemoveStructure is asked to leave piles.
    void Destroy() override
    {
        FlagForDeletion();
        RemoveStructure(m_bLeave);
        OnDestroy();
    }

private:
    bool m_bLeave = true;
};

// SetUp loads the balance anew before each test and TearDown resets it, so a test may overwrite
// balance entries without putting them back.
class StructureBaseTest : public StructureTest::CStructureFixture
{
};

TEST_F(StructureBaseTest, RemovalLeavesTheCostAroundItsTiles)
{
    // The drops meet the structure still standing, so they move to free tiles nearby and spread.
    struct SCase
    {
        MO_TYPE type;
        int nCost;
        bool bLeave;
        bool bOnMap;
        int nLeft;
    };
    // The yard covers nine tiles, so a cost of 5 is less than one unit for each tile: an equal
    // share rounded down would leave 0 instead of 5. The last two cases leave nothing, one because
    // it is told not to, the other because it stands off the map.
    const SCase aCases[] = {
        {MO_TRACTION_PLANT, 7, true, true, 7},
        {MO_SALVAGE_YARD, 100, true, true, 100},
        {MO_SALVAGE_YARD, 5, true, true, 5},
        {MO_SALVAGE_YARD, 100, false, true, 0},
        {MO_SALVAGE_YARD, 100, true, false, 0},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(testing::Message() << c.type << " cost " << c.nCost << " leave " << c.bLeave);
        // The cost must be in the balance before the structure is made and destroyed. The entry
        // stays changed after the case, which does no harm because each case writes its own.
        g_balance.GetStructure(c.type).nGrunkCost = c.nCost;
        CTestStructure* p = CTestStructure::Make(c.type, c.bOnMap ? Ti(10, 10) : STileIndex(), m_pPlayer1, c.bLeave);
        EXPECT_TRUE(g_aStructures.Find(p));
        EXPECT_TRUE(m_pPlayer1->GetStructures().Contains(p));
        p->Destroy();
        // From here on p serves only as a key to search the lists with; the object behind it is
        // not read again.
        EXPECT_FALSE(g_aStructures.Find(p));
        EXPECT_FALSE(m_pPlayer1->GetStructures().Contains(p));
        // The off-map case is counted around the same tile, to show that its cost does not turn up
        // where the other cases drop theirs.
        EXPECT_EQ(GameTest::PilesWithin(Ti(10, 10), 7), c.nLeft);
        // Clears the piles as well, so that the next case counts from zero.
        DestroyAllMapObjs();
    }
}

TEST_F(StructureBaseTest, FootprintsFollowTheLayoutsOfTheRules)
{
    struct SCase
    {
        MO_TYPE type;
        int cTiles;
        float fRadius;
    };
    // Each radius is half the side of the square footprint plus 0.15: nine tiles have side 3 and
    // give 1.65, four have side 2 and give 1.15, one gives 0.65.
    for (const SCase& c : {SCase{MO_SALVAGE_YARD, 9, 1.65f}, SCase{MO_TRACTION_PLANT, 1, 0.65f}, SCase{MO_HUT, 4, 1.15f}})
    {
        CTestStructure* p = CTestStructure::Make(c.type, Ti(10, 10), m_pPlayer1, false);
        EXPECT_EQ(p->GetNumTilesCovered(), c.cTiles) << c.type;
        EXPECT_FLOAT_EQ(p->GetRadius(), c.fRadius) << c.type;
        Base::TList<CGameTile> aTiles;
        p->GetTilesCovered(aTiles);
        // An assert rather than an expectation, because the indexing below relies on this count.
        ASSERT_EQ(aTiles.Count(), c.cTiles);
        EXPECT_EQ(aTiles[0], Tile(10, 10));
        const Base::TStack<SExtensionLayout>& aLayout = p->GetExtensionLayout();
        Base::TList<IGameStructureExtension> aExtensions;
        p->GetExtensions(aExtensions);
        ASSERT_EQ(aExtensions.Count(), c.cTiles - 1);
        // The three lists run in step: layout entry i belongs to extension i and to covered tile i
        // + 1, since covered tile 0 is the structure's own.
        for (int i = 0; i < aLayout.Count(); ++i)
        {
            EXPECT_EQ(aTiles[i + 1], Tile(10 + aLayout[i].dx, 10 + aLayout[i].dy));
            EXPECT_EQ(aExtensions[i]->CastToMapObj()->GetTile(), aTiles[i + 1]);
        }
        // Frees the tiles, as the next type is made on the same spot; with bLeave false no piles
        // stay there either.
        p->Destroy();
    }
    // Off the map a structure covers nothing.
    CTestStructure* pOff = CTestStructure::Make(MO_SALVAGE_YARD, STileIndex(), m_pPlayer1, false);
    Base::TList<CGameTile> aNone;
    pOff->GetTilesCovered(aNone);
    EXPECT_EQ(aNone.Count(), 0);
}

TEST_F(StructureBaseTest, FullTechNeedsNoSite)
{
    const MO_TYPE type = TypeNeedingSite();
    ASSERT_NE(type, MO_UNKNOWN);
    EXPECT_NE(IGameStructure::GetResearchSiteNeeded(type), MO_UNKNOWN);
    EXPECT_EQ(IGameStructure::GetResearchSiteNeeded(MO_PIPE), MO_UNKNOWN);
    // The switch is global to the game, so it must be set back at the end. The checks in between
    // are expectations, which let the test run on to that line even when one fails.
    CGame::SetFullTech(true);
    EXPECT_EQ(IGameStructure::GetResearchSiteNeeded(type), MO_UNKNOWN);
    EXPECT_EQ(IGameStructure::GetSiteNeeded(type), MO_UNKNOWN);
    CGame::SetFullTech(false);
}

// A traced line names an object in place: the text of its GetName(false), as much of it as the
// line has room for, whatever the kind (a unit, a structure, an extension, scenery).
TEST_F(StructureBaseTest, ATracedNameIsTheObjectsNameCutWhereTheLineEnds)
{
    CBuilding* pYard = Make(MO_SALVAGE_YARD, 10, 10, m_pPlayer1);
    Base::TList<IGameStructureExtension> aExtensions;
    pYard->GetExtensions(aExtensions);
    ASSERT_FALSE(aExtensions.IsEmpty());
    CDesign scooter;
    scooter.m_utype = U_SCOOTER;
    scooter.SetMovementAttributes(Util::SKinematicProperties{0.002f, 0.03f});
    CUnit* pScooter = m_pPlayer1->CreateUnit(&scooter, nullptr, Ti(20, 10));
    ASSERT_NE(pScooter, nullptr);
    struct SCase
    {
        const IGameMapObjBase* pObj;
        const char16_t* pszName;
    };
    const SCase aCases[] = {
        {pYard, u"Salvage Yard"},
        {aExtensions[0]->CastToAttackee(), u"Ext of Salvage Yard"},
        {pScooter, u"Scooter"},
        {CreateScrub(Ti(24, 24)), u"Scrub"},
        {nullptr, u"nobody"},
    };
    for (const SCase& c : aCases)
    {
        // Room 0 leaves just the brackets, 5 cuts "Scooter" to "Scoot" and fits "Scrub" exactly,
        // and 100 is more than any of the names needs.
        for (const int cchRoom : {0, 1, 5, 100})
        {
            Base::CTextBuffer text;
            text.AppendLiteral(u"[");
            {
                // The room counts from the text already there, so the opening bracket uses none of
                // it. The limit ends with the inner block; otherwise the closing bracket would be
                // cut too.
                Base::CTextBuffer::CLimit limit(text, cchRoom);
                SNamePart{c.pObj, u"nobody"}.AppendDescription(text);
            }
            text.AppendLiteral(u"]");
            const std::u16string strKept = std::u16string(c.pszName).substr(0, size_t(cchRoom));
            EXPECT_TRUE(std::u16string(text.c_str()) == u"[" + strKept + u"]") << cchRoom;
        }
        if (c.pObj)
        {
            EXPECT_EQ(c.pObj->GetName(false), Base::CString(c.pszName));
        }
    }
    // The unit goes before its design does.
    pScooter->Destroy();
    // The unit was made from a design that lives on this test's stack, so it is flushed here and
    // not left for TearDown, which runs after the design is gone.
    CGameObj::FlushGarbage();
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(StructureBaseTest, AHitOnAnExtensionLowersTheStructure)
{
    CBuilding* pYard = Make(MO_SALVAGE_YARD, 10, 10, m_pPlayer1);
    Base::TList<IGameStructureExtension> aExtensions;
    pYard->GetExtensions(aExtensions);
    ASSERT_EQ(aExtensions.Count(), 8);
    CAttackee* pExt = aExtensions[3]->CastToAttackee();
    EXPECT_EQ(pExt->GetName(false), Base::CString(u"Ext of Salvage Yard"));
    EXPECT_FALSE(pExt->IsRenderable());
    EXPECT_EQ(pExt->GetRealGameMapObj(), pYard->GetRealGameMapObj());
    const float fYard = pYard->GetHitPoints();
    const float fExt = pExt->GetHitPoints();
    SDamageRecord rec = Hit(pExt, 100.0f);
    EXPECT_TRUE(pExt->TakeDamage(rec));
    // The record still names the extension that was hit, although the structure behind it takes
    // the loss.
    EXPECT_EQ(rec.pTarget, pExt);
    EXPECT_FLOAT_EQ(pYard->GetHitPoints(), fYard - 100.0f * pYard->GetArmorEffectiveness());
    EXPECT_EQ(pExt->GetHitPoints(), fExt);
    // A hit the structure cannot survive kills the structure, never the extension.
    SDamageRecord kill = Hit(pExt, 1.0e7f);
    pExt->TakeDamage(kill);
    // TakeDamage does not finish the kill by itself; the destruction is checked only after this
    // pass over the killed.
    CAttackee::ProcessKilled();
    EXPECT_TRUE(pYard->IsDestroyed());
    EXPECT_FALSE(m_asserts.Saw("0"));
}

TEST_F(StructureBaseTest, AMoveDestroysTheOldExtensionsBeforeMakingTheNew)
{
    CTestStructure* p = CTestStructure::Make(MO_SALVAGE_YARD, Ti(10, 10), m_pPlayer1, false);
    Base::TList<IGameStructureExtension> aOld;
    p->GetExtensions(aOld);
    ASSERT_EQ(aOld.Count(), 8);
    p->SetTile(Tile(11, 10));
    // The old pointers may still be read after the move, because a destroyed object is marked and
    // stays in memory for a while.
    for (int i = 0; i < aOld.Count(); ++i)
        EXPECT_TRUE(aOld[i]->CastToMapObj()->IsDestroyed());
    Base::TList<IGameStructureExtension> aNew;
    p->GetExtensions(aNew);
    ASSERT_EQ(aNew.Count(), 8);
    // The tiles both footprints share hold only the new extension.
    for (int x = 10; x <= 11; ++x)
        for (int y = 9; y <= 11; ++y)
        {
            int c = 0;
            Base::TLinkedList<CMapObj>::Itr it(Tile(x, y)->GetObjs());
            for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
                c += pObj->GetType() == MO_STRUCTURE_EXT ? 1 : 0;
            // The old footprint spans x 9 to 11 and the new one x 10 to 12, so they share six
            // tiles. Tile (11,10) now holds the structure itself and no extension; the other five
            // hold one each, including (10,10), where the structure stood before. A count of 2
            // would mean an old extension was left on its tile.
            EXPECT_EQ(c, x == 11 && y == 10 ? 0 : 1) << x << "," << y;
        }
    p->Destroy();
}

TEST_F(StructureBaseTest, TheIndestructibleMarkerIsAFlagNotAValue)
{
    // A mission's balance override can give -1.
    g_balance.GetStructure(MO_TRACTION_PLANT).fHitPoints = -1.0f;
    CBuilding* p = Make(MO_TRACTION_PLANT, 10, 10, m_pPlayer1);
    EXPECT_TRUE(p->IsIndestructible());
    EXPECT_FALSE(p->IsTargetable());
    EXPECT_FALSE(p->IsDamageable());
    // The -1 only sets the flag and is not kept as a value: both the maximum and the current hit
    // points read 1.
    EXPECT_EQ(p->GetMaxHitPoints(), 1.0f);
    EXPECT_EQ(p->GetHitPoints(), 1.0f);
    // Taking 5 from a maximum of 1 would destroy a plain structure; here the call must change
    // nothing.
    p->ReduceMaxHitPoints(5.0f);
    EXPECT_FALSE(p->IsDestroyed());
    EXPECT_EQ(p->GetMaxHitPoints(), 1.0f);
    EXPECT_FALSE(p->HasLostMostHitPoints());

    // A destructible one goes once its maximum reaches 0.
    CBuilding* pPlain = Make(MO_DETECTION_FACILITY, 14, 10, m_pPlayer1);
    const float fMax = pPlain->GetMaxHitPoints();
    // Current hit points cannot stay above the maximum, so at full health a cut of 0.8 leaves both
    // at 0.2 of the start. The second cut takes the rest.
    pPlain->ReduceMaxHitPoints(0.8f * fMax);
    EXPECT_TRUE(pPlain->HasLostMostHitPoints());
    EXPECT_FLOAT_EQ(pPlain->GetHitPoints(), 0.2f * fMax);
    pPlain->ReduceMaxHitPoints(0.2f * fMax);
    EXPECT_TRUE(pPlain->IsDestroyed());
}

TEST_F(StructureBaseTest, TheCatalogueRefusesTheTypesWithoutABuilding)
{
    for (int type : {26, 32, 47, 74, 91, 95, 96, 9, 100})
        EXPECT_EQ(m_pPlayer1->CreateBuilding(SCreateParams(MO_TYPE(type), Ti(5, 5), m_pPlayer1)), nullptr) << type;
    EXPECT_FALSE(m_asserts.Saw("0"));
    // This type is refused too, but with an assert, unlike the silent refusals above. The check
    // that no assert was seen therefore has to come before this call.
    EXPECT_EQ(m_pPlayer1->CreateBuilding(SCreateParams(MO_TOWER, Ti(5, 5), m_pPlayer1)), nullptr);
    EXPECT_TRUE(m_asserts.Saw("0"));
    for (int type : {15, 16, 4})
        EXPECT_EQ(m_pPlayer1->CreateStructure(SCreateParams(MO_TYPE(type), Ti(5, 5), m_pPlayer1)), nullptr) << type;
    // CreateStructure also accepts a building type, and the result is entered among the player's
    // buildings just as if CreateBuilding had made it.
    CStructure* pLab = m_pPlayer1->CreateStructure(SCreateParams(MO_OPTICS_LAB, Ti(5, 5), m_pPlayer1));
    ASSERT_NE(pLab, nullptr);
    EXPECT_NE(pLab->CastToBuilding(), nullptr);
    EXPECT_TRUE(m_pPlayer1->GetBuildings().Contains(pLab->CastToBuilding()));
}

TEST_F(StructureBaseTest, AStructureRecordRestoresItsHitPoints)
{
    CBuilding* p = Make(MO_SALVAGE_YARD, 10, 10, m_pPlayer1);
    SDamageRecord rec = Hit(p, 123.4f);
    p->TakeDamage(rec);
    const float fHit = p->GetHitPoints();
    Base::CDualOutBuffer out;
    p->Save(out);
    p->Destroy();
    DestroyAllMapObjs();

    Base::CDualInBuffer in(out);
    SStageLoadParams load;
    // Type, tile and owner come from the load parameters. Tile and owner differ from those of the
    // saved yard, so the checks below show that the new ones are used.
    load.type = MO_SALVAGE_YARD;
    load.ti = Ti(12, 12);
    load.pPlayer = m_pPlayer2;
    load.pIn = &in;
    CStructure* pLoaded = CreateStructureFromStage(load);
    ASSERT_NE(pLoaded, nullptr);
    // The loader must consume exactly what Save wrote, or whatever follows in a stream would be
    // read from the wrong place.
    EXPECT_EQ(in.GetBytesLeft(), 0);
    EXPECT_NEAR(pLoaded->GetHitPoints(), fHit, 0.1f);
    EXPECT_EQ(pLoaded->GetGamePlayer(), m_pPlayer2);
    EXPECT_EQ(pLoaded->GetNumTilesCovered(), 9);
    Base::CDualOutBuffer again;
    pLoaded->Save(again);
    // Sizes are compared first because memcmp reads that many bytes from both buffers. Equal bytes
    // also show that the record does not depend on tile or owner, as both have changed.
    ASSERT_EQ(again.GetWrittenSize(), out.GetWrittenSize());
    EXPECT_EQ(0, std::memcmp(again.GetFrontConst(), out.GetFrontConst(), size_t(out.GetWrittenSize())));
}

// Stage data is outside input: a record whose footprint would leave the map makes nothing.
TEST_F(StructureBaseTest, AStageRecordWhoseFootprintLeavesTheMapMakesNothing)
{
    CBuilding* p = Make(MO_SALVAGE_YARD, 10, 10, m_pPlayer1);
    Base::CDualOutBuffer out;
    p->Save(out);
    p->Destroy();
    DestroyAllMapObjs();

    // The yard reaches one tile out on every side, so these need x = -1, y = -1 and x = MapSide().
    // The centre tile is on the map each time, so checking that tile alone would not refuse them.
    for (const STilePos& tpos : {STilePos(0, 5), STilePos(5, 0), STilePos(MapSide() - 1, 5)})
    {
        // A new reader for each case starts again at the front of the same record.
        Base::CDualInBuffer in(out);
        SStageLoadParams load;
        load.type = MO_SALVAGE_YARD;
        load.ti = STileIndex(tpos);
        load.pPlayer = m_pPlayer1;
        load.pIn = &in;
        EXPECT_EQ(CreateStructureFromStage(load), nullptr) << tpos.x << "," << tpos.y;
    }
    // A refused record must not leave a half-made structure in the player's list either.
    EXPECT_TRUE(m_pPlayer1->GetStructures().IsEmpty());
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

} // namespace
