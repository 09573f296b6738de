// The unit base on a flat map with two players: the announcement of new units, selection numbers,
// a change of design, the radius by unit type, engine trails, cost piles, the description, the
// neutral reference units, the listener, the unit's sight and its save record.
#include "Game/GameSinks.h"
#include "PileTestSupport.h"
#include "Game/Players/Team.h"
#include "Game/Structures/Grunk.h"
#include "Game/World/GameTile.h"
#include "Game/World/Vision.h"
#include "GameBase/UnitType.h"
#include "MoveTestSupport.h"
#include "base/Stream.h"
#include "outside/Base/Error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace Game;
using MoveTest::CMoveFixture;

namespace
{

// Keeps announced units in the order of their calls, so the vector's size is the number of
// announcements so far. It holds bare pointers and owns none of the units.
class CAnnounceRecorder : public IGFXGameSink
{
public:
    void OnUnitAnnounced(const IGameUnit* pUnit) override { m_apUnits.push_back(pUnit); }
    std::vector<const IGameUnit*> m_apUnits;
};

// Records who was destroyed. A unit holds a plain pointer to its listener, so the tests also use
// this type to see what happens when the listener dies first.
class CListener : public IGameUnitListener
{
public:
    void OnUnitDestroyed(IGameUnit* pUnit) override { m_apDestroyed.push_back(pUnit); }
    std::vector<IGameUnit*> m_apDestroyed;
};

// Stands in for the network side of a player and logs removals and replacements in separate lists,
// so a test can tell the two reports apart. Replacements are stored as new unit first, old unit
// second.
class CNetPlayerRecorder : public INetPlayerSink
{
public:
    IGameMapObj* OnMapObjRemoved(const IGameMapObj* pObj) override
    {
        m_apRemoved.push_back(pObj);
        return nullptr;
    }
    void OnMapObjReplaced(IGameMapObj* pNew, const IGameMapObj* pOld) override { m_aReplaced.emplace_back(pNew, pOld); }
    std::vector<const IGameMapObj*> m_apRemoved;
    std::vector<std::pair<IGameMapObj*, const IGameMapObj*>> m_aReplaced;
};

class UnitBaseTest : public CMoveFixture
{
protected:
    // Every tile a test names must lie below 32 on both axes; the pile test goes furthest, to x =
    // 26 with a search of 3 tiles around it.
    int MapSide() const override { return 32; }

    void SetUp() override
    {
        CMoveFixture::SetUp();
        // The recorder goes in after the base's set-up and comes out after its tear-down, so
        // whatever the base still reports through g_psinkGFX while it clears up finds a live sink.
        m_pOldGfx = g_psinkGFX;
        g_psinkGFX = &m_gfx;
    }
    void TearDown() override
    {
        CMoveFixture::TearDown();
        g_psinkGFX = m_pOldGfx;
    }

    // A design of the unit type with its hit points, radii and primary-resource cost; it lives
    // as long as the test's units.
    CDesign* MakeDesign(U_TYPE utype, float fHitPoints = 100.0f, int nCost = 0, int id = 900)
    {
        // The vector owns the design and the caller gets the bare pointer. That pointer stays good
        // when the vector grows, because only the unique_ptrs move and not the designs they hold.
        CDesign* pDesign = m_apDesigns.emplace_back(std::make_unique<CDesign>()).get();
        pDesign->SetMovementAttributes(Util::SKinematicProperties{0.002f, 0.03f});
        pDesign->m_utype = utype;
        pDesign->m_fHitPoints = fHitPoints;
        // The resting and moving radii differ on purpose: a test can tell from 0.4 or 0.7 which of
        // the two a unit answered.
        pDesign->m_distRadius = 0.4f;
        pDesign->m_distRadius_Moving = 0.7f;
        pDesign->m_nPrimaryCost = nCost;
        pDesign->m_strName = Base::CString(u"Test Car");
        // Designs made without an id all share 900. A test that looks units up by design must pass
        // its own ids, as the change of design does with 901 and 902.
        pDesign->m_id = id;
        return pDesign;
    }

    static int PileAmountAt(int x, int y)
    {
        CMapObj* pPile = Tile(x, y)->FindMapObjInList(MO_GRUNK_RESOURCE, false);
        IGameGrunk* pGrunk = pPile ? GetGrunk(pPile) : nullptr;
        return pGrunk ? pGrunk->GetAmount() : 0;
    }

    // Owns the designs. As a member of the fixture it outlives TearDown, so units that the base
    // clears away there can still read their design.
    std::vector<std::unique_ptr<CDesign>> m_apDesigns;
    CAnnounceRecorder m_gfx;
    IGFXGameSink* m_pOldGfx = nullptr;
};

TEST_F(UnitBaseTest, ANewUnitIsAnnouncedOnceUnlessItIsLoadedOrMadeByAScript)
{
    auto pDesign = MakeDesign(U_GATLING_CAR);
    CUnit* pNew = m_pPlayer1->CreateUnit(pDesign, nullptr, Ti(4, 4));
    ASSERT_EQ(1u, m_gfx.m_apUnits.size());
    // The cast turns the unit into the interface pointer that the recorder stored, so both sides
    // of the comparison have the same type.
    EXPECT_EQ(static_cast<const IGameUnit*>(pNew), m_gfx.m_apUnits[0]);
    // Joining the player's lists and moving announce nothing more.
    pNew->SetTile(Tile(5, 4));
    EXPECT_EQ(1u, m_gfx.m_apUnits.size());

    // The fifth argument marks the unit as made by a script; the count must stay at the 1 left by
    // the first unit.
    m_pPlayer1->CreateUnit(pDesign, nullptr, Ti(6, 4), true);
    EXPECT_EQ(1u, m_gfx.m_apUnits.size()) << "scripted";

    Base::CDualOutBuffer save(64);
    // The record is taken from a living unit and handed to CreateUnit as its last argument, which
    // makes the new unit a loaded one. Design, owner and script flag are the same as for the
    // announced unit, so the stream is what silences the announcement.
    pNew->Save(save);
    Base::CDualInBuffer in(save);
    CUnit* pLoaded = m_pPlayer1->CreateUnit(pDesign, nullptr, Ti(8, 4), false, nullptr, &in);
    ASSERT_NE(nullptr, pLoaded);
    EXPECT_EQ(1u, m_gfx.m_apUnits.size()) << "loaded";
}

TEST_F(UnitBaseTest, ASelectionNumberStaysWithTheOwnerAndANewOwnerGivesANewOne)
{
    auto pDesign = MakeDesign(U_GATLING_CAR);
    CUnit* pA = m_pPlayer1->CreateUnit(pDesign, nullptr, Ti(4, 4));
    CUnit* pB = m_pPlayer1->CreateUnit(pDesign, nullptr, Ti(5, 4));
    // Numbers run from 0 for each player, in the order the units were made.
    EXPECT_EQ(0, pA->GetSelectionId());
    EXPECT_EQ(1, pB->GetSelectionId());
    EXPECT_EQ(static_cast<IGameMapObj*>(pB), m_pPlayer1->LookUpUnitBySelectionId(1));

    // Setting the owner a unit already has must not count as a change: the unit keeps 1 and does
    // not move on to 2.
    pB->SetOwner(m_pPlayer1);
    EXPECT_EQ(1, pB->GetSelectionId());
    EXPECT_EQ(static_cast<IGameMapObj*>(pB), m_pPlayer1->LookUpUnitBySelectionId(1));

    // The transfer has to clear the old player's entry and take a number from the new one. Player
    // 2 has no units yet, so the number goes from 1 to 0, and a lookup of 1 at player 1 finds
    // nothing.
    m_pPlayer1->TransferUnit(pB, m_pPlayer2);
    EXPECT_EQ(0, pB->GetSelectionId()) << "the new owner's first number";
    EXPECT_EQ(nullptr, m_pPlayer1->LookUpUnitBySelectionId(1));
    EXPECT_EQ(static_cast<IGameMapObj*>(pB), m_pPlayer2->LookUpUnitBySelectionId(0));
    EXPECT_EQ(static_cast<IGamePlayer*>(m_pPlayer2), pB->GetGamePlayer());
    EXPECT_EQ(static_cast<IGameTeam*>(m_pTeam2), pB->GetGameTeam());
}

TEST_F(UnitBaseTest, AChangeOfDesignKeepsTheFractionOfHitPointsAndMovesTheUnitBetweenLists)
{
    auto pOld = MakeDesign(U_GATE_TWINS, 100.0f, 0, 901);
    auto pNew = MakeDesign(U_GATE_TWIN, 300.0f, 0, 902);
    CUnit* pUnit = m_pPlayer1->CreateUnit(pOld, nullptr, Ti(4, 4));
    EXPECT_FLOAT_EQ(100.0f, pUnit->GetHitPoints());
    // Leaves 50 of 100, a ratio of 0.5. Under the new design's 300 the unit must then have 150:
    // the ratio is carried over, not the 50 points and not a full refill.
    pUnit->SubtractHitPoints(50.0f);

    pUnit->ChangeDesign(pNew);
    EXPECT_EQ(pNew, pUnit->GetDesign());
    EXPECT_FLOAT_EQ(150.0f, pUnit->GetHitPoints());
    EXPECT_FLOAT_EQ(0.5f, pUnit->GetHitPointsRatio());
    // The player's lists are found by design id, so the unit has to leave 901 and enter 902 in the
    // same step; left in the old list, it would be counted under a design it no longer has.
    EXPECT_EQ(0, m_pPlayer1->GetUnitsOfDesign(901).Count());
    ASSERT_EQ(1, m_pPlayer1->GetUnitsOfDesign(902).Count());
    EXPECT_EQ(pUnit, m_pPlayer1->GetUnitsOfDesign(902)[0]);
    EXPECT_EQ(int(U_GATE_TWIN), pUnit->GetUnitType());
}

TEST_F(UnitBaseTest, TheRadiusFollowsTheUnitTypeAndTheOthersAnswerTheirVulnerabilityRadius)
{
    struct SCase
    {
        U_TYPE utype;
        float fRadius; // negative: the vulnerability radius
    };
    const SCase aCases[] = {
        {U_TYPE(0), 0.35f},   {U_TYPE(3), 0.35f},  {U_TYPE(20), 0.35f}, {U_TYPE(4), 0.45f},
        {U_TYPE(6), 0.45f},   {U_TYPE(5), 0.625f}, {U_TYPE(7), 0.5f},   {U_TYPE(9), 0.5f},
        {U_TYPE(8), 0.6f},    {U_TYPE(15), 0.6f},  {U_TYPE(26), 0.6f},  {U_TYPE(11), 0.55f},
        {U_TYPE(25), 0.55f},  {U_TYPE(12), 0.26f}, {U_TYPE(22), 0.26f}, {U_TYPE(18), 0.3f},
        {U_TYPE(10), -1.0f},  {U_TYPE(14), -1.0f}, {U_TYPE(16), -1.0f}, {U_TYPE(19), -1.0f},
        {U_TYPE(27), -1.0f},
    };
    for (const SCase& c : aCases)
    {
        // A type number at or past U_TOTAL is no unit type of this build, so its row is passed
        // over.
        if (int(c.utype) >= int(U_TOTAL))
            continue;
        auto pDesign = MakeDesign(c.utype);
        CUnit* pUnit = CUnit::Create(pDesign, SCreateParams(MO_UNIT, Ti(4, 4), m_pPlayer1));
        // A negative entry expects 0.4, the design's radius at rest, since the unit has not been
        // set moving. Type 5, for instance, answers its own 0.625, while type 10 answers 0.4.
        EXPECT_FLOAT_EQ(c.fRadius < 0.0f ? 0.4f : c.fRadius, pUnit->GetRadius()) << int(c.utype);
        // CalcRadius does not follow the table: it gives the design's 0.4 even for types whose
        // GetRadius is a fixed number.
        EXPECT_FLOAT_EQ(0.4f, pUnit->CalcRadius()) << int(c.utype);
        pUnit->Destroy();
        // Destroy only marks the unit and the flush clears it away, so each type starts with tile
        // (4, 4) empty. The pointer must not be used after this.
        CGameObj::FlushGarbage();
    }

    // The Protec's radius is its vulnerability radius: the moving one while it moves.
    auto pProtec = MakeDesign(U_PROTEC);
    CUnit* pUnit = CUnit::Create(pProtec, SCreateParams(MO_UNIT, Ti(4, 4), m_pPlayer1));
    EXPECT_FLOAT_EQ(0.4f, pUnit->GetRadius());
    // The radius is worked out from the current state and not fixed at creation: the same unit
    // goes from 0.4 to 0.7 and back as the flag changes.
    pUnit->SetMoving(true);
    EXPECT_FLOAT_EQ(0.7f, pUnit->GetRadius());
    EXPECT_FLOAT_EQ(0.7f, pUnit->GetVulnerabilityRadius());
    pUnit->SetMoving(false);
    EXPECT_FLOAT_EQ(0.4f, pUnit->GetRadius());
}

TEST_F(UnitBaseTest, OnlyUnitTypesFiveEightAndFifteenHaveEngineTrails)
{
    for (int utype = 0; utype < U_TOTAL; ++utype)
    {
        auto pDesign = MakeDesign(U_TYPE(utype));
        CUnit* pUnit = CUnit::Create(pDesign, SCreateParams(MO_UNIT, Ti(4, 4), m_pPlayer1));
        // Compares both ways: the three listed types must have trails, and every other type below
        // U_TOTAL must have none.
        EXPECT_EQ(utype == 5 || utype == 8 || utype == 15, pUnit->HasEngineTrails()) << utype;
        pUnit->Destroy();
        CGameObj::FlushGarbage();
    }
}

TEST_F(UnitBaseTest, ADestroyedUnitLeavesItsCostAsAPileExceptAGateTwinsOrOffTheMap)
{
    struct SCase
    {
        const char* pszName;
        U_TYPE utype;
        int nCost;
        bool bOffMap;
        // The amount expected within 3 tiles of where the unit stood. A cost of 2500 leaves 1000,
        // so the rest is lost and not laid down as a second pile nearby.
        int nPile;
    };
    const SCase aCases[] = {
        {"plain", U_GATLING_CAR, 40, false, 40},
        {"capped", U_GATLING_CAR, 2500, false, 1000},
        {"free", U_GATLING_CAR, 0, false, 0},
        {"off the map", U_GATLING_CAR, 40, true, 0},
    };
    // A unit still stands on its tile as it drops, so the pile lands on a free tile nearby.
    int x = 5;
    for (const SCase& c : aCases)
    {
        auto pDesign = MakeDesign(c.utype, 100.0f, c.nCost);
        CUnit* pUnit = m_pPlayer1->CreateUnit(pDesign, nullptr, Ti(x, 10));
        // Taken off its tile before it is destroyed, the unit has no place to drop a pile, even
        // though its cost is 40.
        if (c.bOffMap)
            pUnit->SetTile(nullptr);
        pUnit->Destroy();
        EXPECT_EQ(c.nPile, GameTest::PilesWithin(Ti(x, 10), 3)) << c.pszName;
        EXPECT_EQ(0, m_pPlayer1->GetUnits().Count()) << c.pszName;
        CGameObj::FlushGarbage();
        // Steps of 7 keep the searches apart: around x = 5 the search covers 2 to 8, around 12 it
        // covers 9 to 15, then 16 to 22 and 23 to 29. A pile left by one case is therefore not
        // counted in the next.
        x += 7;
    }

    // The Gate Twins leave nothing.
    CDesign* pOldGateTwins = g_pdesignGateTwins;
    // The cost of 40 matters: with a free design an empty field would prove nothing about the
    // exception.
    auto pTwins = MakeDesign(U_GATE_TWINS, 100.0f, 40);
    g_pdesignGateTwins = pTwins;
    m_pPlayer1->CreateUnit(pTwins, nullptr, Ti(20, 20))->Destroy();
    // The global outlives this test but pTwins does not, so the old pointer has to go back.
    g_pdesignGateTwins = pOldGateTwins;
    EXPECT_EQ(0, GameTest::PilesWithin(Ti(20, 20), 3));

    // A killed unit leaves the same pile on its tile, and a second Destroy does nothing more.
    auto pDesign = MakeDesign(U_GATLING_CAR, 100.0f, 30);
    CUnit* pKilled = m_pPlayer2->CreateUnit(pDesign, nullptr, Ti(25, 25));
    // Takes all 100 hit points before the two calls to Destroy. The total must be 30 and not 60,
    // so the drop happens once however often the unit is destroyed. No flush comes in between,
    // which keeps pKilled valid for the second call.
    pKilled->SubtractHitPoints(100.0f);
    pKilled->Destroy();
    pKilled->Destroy();
    EXPECT_EQ(30, GameTest::PilesWithin(Ti(25, 25), 4));
}

TEST_F(UnitBaseTest, TheDescriptionNamesTheDesignTheNumberInHexThePlaceAndTheOwner)
{
    auto pDesign = MakeDesign(U_GATLING_CAR);
    // Sets the last number given out, so the next object made gets 0x2d. The unit must be created
    // straight after this, or the expected texts no longer match.
    CMapObj::SetLastMapObjIdForTest(0x2c, false);
    CUnit* pUnit = m_pPlayer1->CreateUnit(pDesign, nullptr, Ti(5, 6));
    ASSERT_EQ(0x2d, pUnit->GetId());
    EXPECT_EQ(std::u16string(u"Test Car (2d at (5, 6); One)"), pUnit->GetDescription().c_str());
    pUnit->SetTile(nullptr);
    EXPECT_EQ(std::u16string(u"Test Car (2d at off map; One)"), pUnit->GetDescription().c_str());
    // Every name is its design's: the description is cut at 150 characters, inside the name or
    // after it.
    pDesign->m_strName = Base::CString(std::u16string(200, u'x').c_str());
    // The name alone is over the limit: of its 200 characters 150 remain and nothing of the number
    // or place follows.
    EXPECT_EQ(std::u16string(150, u'x'), pUnit->GetDescription().c_str());
    pDesign->m_strName = Base::CString(std::u16string(140, u'x').c_str());
    // The name takes 140 of the 150 characters, which leaves 10 for " (2d at of". The unit is
    // still off the map from the step above, so the cut falls inside "off".
    EXPECT_EQ(std::u16string(140, u'x') + u" (2d at of", pUnit->GetDescription().c_str());
}

// A unit keeps the text of its last description: each change of what it is written of (place,
// names, even a name written in place in its own block) reads as a description written afresh.
TEST_F(UnitBaseTest, ADescriptionAfterEachChangeReadsAsOneWrittenAfresh)
{
    auto pDesign = MakeDesign(U_GATLING_CAR);
    CMapObj::SetLastMapObjIdForTest(0x2c, false);
    CUnit* pUnit = m_pPlayer1->CreateUnit(pDesign, nullptr, Ti(5, 6));
    ASSERT_EQ(0x2d, pUnit->GetId());
    // Sixty characters, enough to make the whole description longer than the text a unit keeps.
    const std::u16string strLongName(60, u'y');
    struct SCase
    {
        const char* pszChange;
        // Run once, just before the row is checked. The closures hold the unit and design by
        // reference, so they act on the objects of this test.
        std::function<void()> change;
        std::u16string strExpected;
    } aCases[] = {
        {"first", [] {}, u"Test Car (2d at (5, 6); One)"},
        {"again", [] {}, u"Test Car (2d at (5, 6); One)"},
        {"moved", [&] { pUnit->SetTile(Ti(7, 6).GetGameTile()); }, u"Test Car (2d at (7, 6); One)"},
        {"design's name written in place", [&] { pDesign->m_strName.GetWritable(0)[0] = u'B'; },
         u"Best Car (2d at (7, 6); One)"},
        {"design's name replaced", [&] { pDesign->m_strName = Base::CString(u"Rest Car"); },
         u"Rest Car (2d at (7, 6); One)"},
        {"owner's name written in place",
         [&] { const_cast<Base::CString&>(m_pPlayer1->GetName()).GetWritable(0)[0] = u'N'; },
         u"Rest Car (2d at (7, 6); Nne)"},
        {"off map", [&] { pUnit->SetTile(nullptr); }, u"Rest Car (2d at off map; Nne)"},
        {"back on the map", [&] { pUnit->SetTile(Ti(7, 6).GetGameTile()); }, u"Rest Car (2d at (7, 6); Nne)"},
        // Longer than a kept text: written anew each time.
        {"long name", [&] { pDesign->m_strName = Base::CString(strLongName.c_str()); },
         strLongName + u" (2d at (7, 6); Nne)"},
        {"long name again", [] {}, strLongName + u" (2d at (7, 6); Nne)"},
        {"short again", [&] { pDesign->m_strName = Base::CString(u"Car"); }, u"Car (2d at (7, 6); Nne)"},
    };
    // The rows build on one another, since no change is undone: the N written into the owner's
    // name shows in every later row, and the unit stays at (7, 6) until a row moves it. Adding or
    // reordering rows means working out the later texts again.
    for (const SCase& c : aCases)
    {
        c.change();
        EXPECT_EQ(c.strExpected, pUnit->GetDescription().c_str()) << c.pszChange;
        // Within a longer text, and cut by the room left, it reads as the appends would write it.
        Base::CTextBuffer text;
        // The leading character makes the append start at a place other than 0, so a kept text has
        // to be added to the buffer and not written over it.
        text.AppendLiteral(u"<");
        pUnit->AppendDescription(text);
        EXPECT_EQ(u"<" + c.strExpected, text.c_str()) << c.pszChange;
        Base::CTextBuffer cut;
        {
            // Leaves room for 12 characters, so the first row gives "Test Car (2d". The limit
            // holds for the inner block only and is gone before the text is compared.
            Base::CTextBuffer::CLimit limit(cut, 12);
            pUnit->AppendDescription(cut);
        }
        EXPECT_EQ(c.strExpected.substr(0, 12), cut.c_str()) << c.pszChange;
    }
    // Takes back the N that a row wrote directly into the player's name, so it reads One again.
    const_cast<Base::CString&>(m_pPlayer1->GetName()).GetWritable(0)[0] = u'O';
}

TEST_F(UnitBaseTest, TheNeutralUnitsAreOffTheMapUntargetableAndGoWithTheGame)
{
    auto pThrall = MakeDesign(U_THRALL);
    auto pTruck = MakeDesign(U_DUMP_TRUCK);
    CDesign* pOldThrall = g_pdesignThrall;
    CDesign* pOldTruck = g_pdesignDumpTruck;
    g_pdesignThrall = pThrall;
    g_pdesignDumpTruck = pTruck;
    // Reads the two global designs, which are swapped only around this call. The units keep their
    // own design pointers, as the checks further down show, so the globals can go back at once.
    CUnit::CreateNeutralUnits();
    g_pdesignThrall = pOldThrall;
    g_pdesignDumpTruck = pOldTruck;

    const size_t cAnnounced = m_gfx.m_apUnits.size();
    // Both units must belong to the neutral player and stay out of play: on no tile, and neither
    // targetable nor damageable.
    for (CUnit* pUnit : {CUnit::GetNeutralSlave(), CUnit::GetNeutralDumpTruck()})
    {
        ASSERT_NE(nullptr, pUnit);
        EXPECT_EQ(static_cast<IGamePlayer*>(m_pNeutralPlayer), pUnit->GetGamePlayer());
        EXPECT_FALSE(pUnit->IsOnMap());
        EXPECT_FALSE(pUnit->IsTargetable());
        EXPECT_FALSE(pUnit->IsDamageable());
        // Never on tile 1 on the way: nothing there remembers it.
        EXPECT_EQ(nullptr, STileIndex(1).GetGameTile()->FindMapObjInList(MO_UNIT, false));
    }
    EXPECT_EQ(pThrall, CUnit::GetNeutralSlave()->GetDesign());
    EXPECT_EQ(pTruck, CUnit::GetNeutralDumpTruck()->GetDesign());
    EXPECT_EQ(nullptr, CUnit::GetNeutralWarshipUnit());
    EXPECT_EQ(cAnnounced, m_gfx.m_apUnits.size());

    // The pointer is fetched before the release because the getter answers null afterwards. The
    // unit itself is only flagged for deletion and not yet flushed, so it can still be asked.
    CUnit* pSlave = CUnit::GetNeutralSlave();
    CUnit::ReleaseNeutralUnits();
    EXPECT_EQ(nullptr, CUnit::GetNeutralSlave());
    EXPECT_EQ(nullptr, CUnit::GetNeutralDumpTruck());
    EXPECT_TRUE(pSlave->IsFlaggedForDeletion());
}

TEST_F(UnitBaseTest, TheListenerHearsTheDestructionAndAGoneListenerIsForgotten)
{
    auto pDesign = MakeDesign(U_GATLING_CAR);
    CUnit* pUnit = m_pPlayer1->CreateUnit(pDesign, nullptr, Ti(4, 4));
    CListener first, second;
    pUnit->SetListener(&first);
    // A unit has one listener at a time: setting the second drops the first, which is why first
    // must hear nothing at the end.
    pUnit->SetListener(&second);
    EXPECT_EQ(&second, pUnit->GetListener());
    {
        // Still set as the listener when the block ends and destroys it. The unit must then answer
        // null; a pointer left behind would be called into when the unit is destroyed.
        CListener gone;
        pUnit->SetListener(&gone);
    }
    EXPECT_EQ(nullptr, pUnit->GetListener());
    pUnit->SetListener(&second);
    pUnit->Destroy();
    EXPECT_TRUE(first.m_apDestroyed.empty());
    ASSERT_EQ(1u, second.m_apDestroyed.size());
    EXPECT_EQ(static_cast<IGameUnit*>(pUnit), second.m_apDestroyed[0]);
}

TEST_F(UnitBaseTest, TheNetworkPlayerHearsOfRemovedAndReplacedUnits)
{
    auto pDesign = MakeDesign(U_GATLING_CAR);
    CNetPlayerRecorder net;
    m_pPlayer1->SetNetPlayerSink(&net);
    CUnit* pOld = m_pPlayer1->CreateUnit(pDesign, nullptr, Ti(4, 4));
    CUnit* pNew = m_pPlayer1->CreateUnit(pDesign, nullptr, Ti(5, 4));
    // Reports the pair but does not remove the old unit. The removal comes from the Destroy that
    // follows, so each list ends with exactly one entry.
    pOld->OnReplacedBy(pNew);
    pOld->Destroy();
    ASSERT_EQ(1u, net.m_aReplaced.size());
    EXPECT_EQ(static_cast<IGameMapObj*>(pNew), net.m_aReplaced[0].first);
    ASSERT_EQ(1u, net.m_apRemoved.size());
    EXPECT_EQ(static_cast<const IGameMapObj*>(pOld), net.m_apRemoved[0]);
    // The recorder is local to this test and the player lives on into TearDown, so it must be
    // detached here or later removals would call a dead object.
    m_pPlayer1->SetNetPlayerSink(nullptr);
}

TEST_F(UnitBaseTest, AUnitLetsItsTeamSeeAroundItFromItsEyeHeightAndItsWeaponRange)
{
    CreateLOSScheduler(3);
    auto pDesign = MakeDesign(U_GATLING_CAR);
    CUnit* pUnit = m_pPlayer1->CreateUnit(pDesign, nullptr, Ti(10, 10));
    // A count of 2 or more means the team sees the tile now, 1 means it is only explored, and 0
    // means it has never been seen. The checks ask for at least 2 because the exact number may be
    // higher.
    EXPECT_GE(Count(m_pTeam1, 10, 10), 2);
    EXPECT_GE(Count(m_pTeam1, 13, 10), 2);
    EXPECT_EQ(0, Count(m_pTeam2, 10, 10));
    EXPECT_FLOAT_EQ(0.6f, pUnit->GetEyeHeight());
    EXPECT_FLOAT_EQ(0.0f, pUnit->GetSightRange()) << "unarmed";

    // Gone, it leaves the tiles explored.
    pUnit->Destroy();
    // The count falls to 1 and not to 0: what the team has seen stays explored after the viewer is
    // gone.
    EXPECT_EQ(1, Count(m_pTeam1, 10, 10));

    // The last argument makes this a flying unit. The design is the one used above, so the rise in
    // eye height from 0.6 to 4.0 comes from flying alone.
    CUnit* pFlyer = CUnit::Create(pDesign, SCreateParams(MO_UNIT, Ti(20, 20), m_pPlayer2), 0, true);
    EXPECT_FLOAT_EQ(4.0f, pFlyer->GetEyeHeight());
    EXPECT_GE(Count(m_pTeam2, 20, 20), 2);

    CWeaponDesign weapon(W_GATLING, WS_SMALL, false);
    // The weapon's own ranges are replaced by a single one, 5.5. The weapon must be on the design
    // before the armed unit is created.
    weapon.m_afRange.RemoveAll();
    weapon.m_afRange.Add(5.5f);
    pDesign->SetWeaponDesign(weapon);
    // Makes sure the range is above zero first; otherwise the comparison at the end could hold
    // with 0 on both sides.
    ASSERT_GT(pDesign->GetWeapon().GetRange(0.0f), 0.0f);
    CUnit* pArmed = CUnit::Create(pDesign, SCreateParams(MO_UNIT, Ti(25, 25), m_pPlayer2));
    EXPECT_GT(pArmed->GetSightRange(), 0.0f);
    EXPECT_FLOAT_EQ(pDesign->GetWeapon().GetRange(0.0f), pArmed->GetSightRange());
}

TEST_F(UnitBaseTest, ASavedUnitLoadsWithItsHitPointsFacingAndMoveAndABadRecordFails)
{
    auto pDesign = MakeDesign(U_GATLING_CAR, 100.0f);
    CUnit* pUnit = m_pPlayer1->CreateUnit(pDesign, nullptr, Ti(4, 4));
    pUnit->SubtractHitPoints(37.5f);
    pUnit->MoveToPos(SMoveParams(Ti(20, 4), 0.0f), true);
    Advance(50);
    // The unit must still be under way when it is saved, or the record would hold no move and the
    // arrival check below would test nothing.
    ASSERT_TRUE(pUnit->GetPropeller()->IsMoving());
    Base::CDualOutBuffer save(64);
    pUnit->Save(save);
    // Place and task count are read while the unit lives. Destroying it then frees the tile for
    // the loaded unit, which is put on the same one.
    const STileIndex ti = pUnit->GetTileIndex();
    const int cTasks = pUnit->GetWorker().GetTasks().Count();
    pUnit->Destroy();

    Base::CDualInBuffer in(save);
    CUnit* pLoaded = m_pPlayer2->CreateUnit(pDesign, nullptr, ti, false, nullptr, &in);
    // No bytes left and no error means loading took exactly what saving wrote. A field added to
    // one side only shows up here.
    EXPECT_EQ(0, in.GetBytesLeft());
    EXPECT_FALSE(in.HasError());
    // From 100 less 37.5. The design's full 100 would mean the saved value was ignored.
    EXPECT_FLOAT_EQ(62.5f, pLoaded->GetHitPoints());
    // Loaded tasks need this second step, so it has to run before they are counted and before the
    // game advances.
    CWorker::FinishLoadedWorkers();
    EXPECT_EQ(cTasks, pLoaded->GetWorker().GetTasks().Count());
    // Runs until the move is over, with 3000 ticks as a limit so that a unit that never arrives
    // fails the check instead of hanging the test.
    for (int t = 0; t < 3000 && !pLoaded->GetPropeller()->IsIdle(); ++t)
        Advance(1);
    // A squared distance of 2 allows the goal tile and its eight neighbours (1 + 1 = 2 on the
    // diagonal); two tiles off in a straight line gives 4 and fails.
    EXPECT_LE(STilePos::DistSquared(pLoaded->GetTilePos(), STilePos(20, 4)), 2.0f);

    // Cut short, the record fails its stream; a stream that is no dual buffer is refused.
    Base::CDualOutBuffer cut(64);
    // Only the first byte of a good record, so loading starts properly and then runs out of data.
    // The failure shows as an error on the stream and not as an exception.
    cut.PutUChar(save.GetFront()[0]);
    Base::CDualInBuffer inCut(cut);
    m_pPlayer2->CreateUnit(pDesign, nullptr, Ti(2, 2), false, nullptr, &inCut);
    EXPECT_TRUE(inCut.HasError());
    // Holds the complete record, so the refusal comes from the kind of stream and not from its
    // contents. Unlike the short record, this one throws.
    Base::CInBuffer plain(save.GetFront(), save.GetWrittenSize());
    EXPECT_THROW(m_pPlayer2->CreateUnit(pDesign, nullptr, Ti(2, 3), false, nullptr, &plain), Base::CError);
}

} // namespace
