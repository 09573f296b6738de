// What scripts read of a real game of a mission: every getter of players, entities and regions,
// the variables of objectives and regions, the regions that units and huts made in them join,
// and the region triggers the game's objects report through their one door.
#include "Game/Combat/Attackee.h"
#include "Game/Combat/Attacker.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/Pipe.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/Mission/ExpressionProcessor.h"
#include "Game/Mission/MisEntity.h"
#include "Game/Mission/Region.h"
#include "Game/Mission/Relic.h"
#include "Game/Players/Team.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/Factory.h"
#include "Game/Structures/Hut.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/Placement.h"
#include "GameBase/Balance.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/Design.h"
#include "GameBase/GameTech.h"
#include "GameBase/TechDesign.h"
#include "GameBase/TimeLine.h"
#include "Mission/MissionGameSupport.h"
#include "PlacementTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Game;
using namespace MissionTest;

namespace
{

// Lists the tiles row by row with both corners included: Rect(28, 46, 36, 54) gives 9 times 9, or
// 81 tiles. A second corner left of or above the first gives an empty list.
std::vector<std::pair<int, int>> Rect(int x0, int y0, int x1, int y1)
{
    std::vector<std::pair<int, int>> a;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            a.emplace_back(x, y);
    return a;
}

// The camp holds the units of the table; "made" counts what enters it, "placed" every entity the
// game puts on the map; "taught" keeps the tech a unit received and "pool" counts the chamber
// kinds' resource reports.
std::string Stage()
{
    // The regions do not overlap, so a unit placed by a test belongs to at most one of the tile
    // regions, besides the global ones. The camp has no trigger and only holds members. The armed
    // region sends four kinds of events into one counter, so the tests must follow its running
    // total. Moving a rectangle means checking the tile positions that the tests use.
    return "<objectives><objective name=\"Reach\" team=\"0\"/><objective name=\"Later\" team=\"0\" "
           "IsInitiallyVisible=\"no\"/></objectives><regions>" +
           Region("camp", Rect(28, 46, 36, 54), "", 96) +
           Region("nursery", Rect(60, 20, 66, 26),
                  "<trigger type=\"enter\"/><actions>" + CountAction("made") + "</actions>", 96) +
           Region("works", Rect(10, 70, 30, 90),
                  "<trigger type=\"resources\" context=\"peopledep\"/><trigger type=\"resources\" "
                  "context=\"gasrefined\"/><actions>" +
                      CountAction("pool") + "</actions>",
                  96) +
           Region("armed", Rect(70, 60, 80, 70),
                  "<trigger type=\"enter\"/><trigger type=\"exit\"/><trigger type=\"idle\"/><trigger type=\"idle\" "
                  "context=\"nolonger\"/><filter type=\"weapon\"/><actions>" +
                      CountAction("armed") + "</actions>",
                  96) +
           "<region name=\"world\" global=\"true\"><trigger type=\"enter\"/><actions>" + CountAction("placed") +
           "</actions></region>"
           "<region name=\"lessons\" global=\"true\"><trigger type=\"researchreceived\" context=\"techuser\"/>"
           "<actions><action name=\"Set Number Var\" depth=\"1\" Variable=\"taught\" Value=\"type\" "
           "Scope=\"global\"/></actions></region>"
           "</regions>";
}

class MissionGetters : public CMissionGameFixture
{
protected:
    void SetUp() override
    {
        // The counters are set to 0 only after the game has started, so whatever the start itself
        // put on the map is not in them. They must exist before a script reads them too, because
        // "visited + 1" fails on an unknown name.
        StartGame(Stage());
        for (const char16_t* psz : {u"made", u"placed", u"pool", u"armed", u"taught", u"visited"})
            SetGlobal(SMissionVariable(Base::CString(psz), 0.0, nullptr));
    }

    // The value of the name as an expression sees it, and whether it resolved.
    bool Value(const std::string& strName, double& d)
    {
        Base::CString str;
        str.SetFromAnsi(strName.c_str(), true);
        SMissionVariable var;
        // Both steps must succeed: the name must resolve and its value must be convertible to a
        // number. If Resolve fails, d keeps what the caller put in it. The true asks for messages,
        // which the test of wrong parameters reads afterwards.
        return g_pExpressionProcessor->Resolve(var, str, nullptr, true) && var.ToNumber(d);
    }

    CUnit* MakeUnit(CPlayer* pPlayer, CDesign* pDesign, int x, int y)
    {
        // The unit goes to exactly this tile, which is how the tests choose its region. A failure
        // is only noted here and null is returned, so callers assert the pointer before they use
        // it.
        CUnit* pUnit = pPlayer->CreateUnit(pDesign, nullptr, STileIndex(STilePos(x, y)));
        EXPECT_TRUE(pUnit);
        return pUnit;
    }

    CBuilding* MakeBuilding(CPlayer* pPlayer, MO_TYPE type, int x, int y)
    {
        // The search asks for a traction plant's place whatever type is built, so the building may
        // stand some way from x, y. If no tile is found the result is null, as it is when the
        // creation fails.
        CGameTile* pTile = GameTest::NearestTileFor(MO_TRACTION_PLANT, pPlayer, STilePos(x, y));
        CBuilding* p = pTile ? pPlayer->CreateBuilding(SCreateParams(type, pTile->GetTileIndex(), pPlayer)) : nullptr;
        EXPECT_TRUE(p) << int(type);
        return p;
    }

    static void SetRegion(const char16_t* pszName, IRegion* pRegion)
    {
        // A null region is allowed: the variable then exists but holds no object, which is a
        // different case from an unknown name.
        SetGlobal(SMissionVariable(pRegion, Base::CString(pszName), nullptr));
    }
    static void SetPlayer(const char16_t* pszName, CPlayer* pPlayer)
    {
        SetGlobal(SMissionVariable(pPlayer, Base::CString(pszName), nullptr));
    }
    static IRegion* RegionNamed(const char16_t* pszName)
    {
        // Answers null both when the name is missing and when it belongs to a variable of another
        // kind.
        SMissionVariable* p = FindGlobal(Base::CString(pszName), MV_REGION, false);
        return p ? p->pRegion : nullptr;
    }
};

double Distance(const SPos& a, const SPos& b)
{
    // Only x and y count. The squares are summed in the coordinates' own type and turned into
    // double just before the root.
    return std::sqrt(double((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)));
}

} // namespace

// Builds one world, gives its objects script names and compares what those names resolve to with
// what the objects answer in C++. No tick runs after the expected numbers are taken, so values
// that move with the game, such as its time or a unit's hit points, still match when the rows are
// read.
TEST_F(MissionGetters, EveryGetterAnswersItsValueAndItsFallbacks)
{
    // Two unit types and a peon of mine in the camp, an enemy beside them.
    CUnit* pGat = MakeUnit(m_pHuman, g_pdesignGatCar, 30, 50);
    CUnit* pGat2 = MakeUnit(m_pHuman, g_pdesignGatCar, 31, 50);
    CUnit* pBike = MakeUnit(m_pHuman, g_pdesignFlameCar, 32, 50);
    CUnit* pPeon = MakeUnit(m_pHuman, g_pdesignDumpTruck, 33, 50);
    CUnit* pEnemy = MakeUnit(m_pComputer, g_pdesignGatCar, 34, 52);
    // The five units stand within the camp's rectangle, x 28 to 36 and y 46 to 54. The second gat
    // car is one tile from the first, which makes it the closest friendly unit that a row below
    // expects.
    ASSERT_TRUE(pGat && pGat2 && pBike && pPeon && pEnemy);
    ASSERT_TRUE(pPeon->IsPeon());
    // A power plant feeding a garage at work over a pipe; a garage of no network elsewhere.
    for (int x = 20; x <= 40; ++x)
        CPipe::CreateAt(STilePos(x, 80).GetGameTile(), nullptr);
    // The pipe covers 21 tiles from x 20 to x 40 on row 80, and the plant and the garage are
    // placed on its two end tiles.
    CBuilding* pPlant = m_pHuman->CreatePowerStructure(STileIndex(STilePos(20, 80)));
    CBuilding* pGarage = m_pHuman->CreateBuilding(SCreateParams(MO_GARAGE, STileIndex(STilePos(40, 80)), m_pHuman));
    CBuilding* pDark = MakeBuilding(m_pHuman, MO_GARAGE, 80, 20);
    ASSERT_TRUE(pPlant && pGarage && pDark);
    // The two garages must differ here, or the rows for building_count(66), which is 2, and
    // powered_building_count(66), which is 1, would not tell the two getters apart.
    ASSERT_TRUE(pGarage->IsPoweredInNetwork());
    ASSERT_FALSE(pDark->IsPoweredInNetwork());
    // The store gets its extra room before the resources go in. The rows for grunk, gas and people
    // compare with the amounts the network holds later, not with 5000, 500 and 100, so the price
    // of the queued unit need not be known here.
    pGarage->GetAssetNetwork()->GetStore().AddCapacity(100000);
    pGarage->GetAssetNetwork()->AddResources(SResources(5000, 500, 100));
    // What the player gathered once the game runs is what the "_harvested" getters read.
    pGarage->GetAssetNetwork()->AddGatheredResources(SResources(40, 7, 3));
    ASSERT_TRUE(pGarage->CastToFactory()->QueueUnit(g_pdesignGatCar, nullptr));
    // These ticks let the garage take up the queued unit. They must stay few, since the row for
    // get_unit_being_built expects the garage to be still at work on it.
    Tick(5);
    // The bike carries a relic; the enemy has hit the gat car.
    CRelic* pRelic = CRelic::Create(STileIndex(STilePos(60, 60)));
    ASSERT_TRUE(pRelic);
    // The cast makes this an entity variable. It is owned by the bike, so "bike.relic" finds it
    // and answers the relic's id, while "gat.relic" has nothing to find and answers 0.
    pBike->SetVariable(SMissionVariable(static_cast<CMisEntity*>(pRelic), Base::CString(u"relic"), pBike));
    // Applying the hit by hand fixes the outcome whether or not the enemy fired during the ticks.
    // The source, not the owning player, is what last_attacker answers, and the same hit makes
    // is_under_attack 1 for the gat car.
    SDamageRecord damage;
    damage.pTarget = pGat;
    damage.fDamage = 5.0f;
    damage.pOwner = m_pComputer;
    damage.pSource = pEnemy;
    pGat->TakeDamage(damage);
    // The hit must leave the gat car on the map, because many of the rows read its tile and
    // position.
    ASSERT_TRUE(pGat->GetTile());

    SetEntity(u"gat", pGat);
    SetEntity(u"bike", pBike);
    SetEntity(u"peon", pPeon);
    SetEntity(u"enemy", pEnemy);
    SetEntity(u"garage", pGarage);
    SetEntity(u"dark", pDark);
    SetEntity(u"plant", pPlant);
    // The variable exists but holds no entity. As a parameter it leads to a fallback, as in
    // "region.camp.dist(nobody)" with -1, while reading a property of it, as in "nobody.hp",
    // fails.
    SetEntity(u"nobody", nullptr);
    SetPlayer(u"me", m_pHuman);
    SetPlayer(u"two", m_pComputer);
    SetRegion(u"gone", nullptr);
    IRegion* pCamp = RegionNamed(u"region.camp");
    ASSERT_TRUE(pCamp);
    // Four units of the human and one of the computer: membership does not ask who owns a unit.
    ASSERT_EQ(pCamp->CountEntities(), 5);

    const int idMe = m_pHuman->GetId();
    const double dGatType = double(g_pdesignGatCar->GetUnitType());
    const double dGatScore = double(pGat->GetScore());
    // Two gat cars, the bike and the peon are counted and the enemy is left out. The row without
    // peons takes the peon's score off this sum again.
    const double dAllScore = 2 * dGatScore + double(pBike->GetScore()) + double(pPeon->GetScore());
    const double dMyUnits = double(m_pHuman->GetUnits().Count());
    const double dMyStructures = double(m_pHuman->GetStructures().Count());
    const double dMyBuildings = double(m_pHuman->GetBuildings().Count());
    const CAssetNetwork* pNetwork = pGarage->GetAssetNetwork();
    const STileIndex tiStart(m_pHuman->GetStartTile());
    // Copied from the region itself, so the row for "first" follows the region's own order and
    // does not assume that the gat car comes first.
    Base::TList<CMisEntity> aCampFirst;
    pCamp->CopyEntities(aCampFirst);
    // A position reads as its tile index plus 1000, so tile index 5 gives 1005, and 0 means there
    // is no start tile. The same offset appears in "gat.pos". Because that value names a tile,
    // "gat.pos.dist(gat)" measures from the tile's own point to the unit and need not be 0.
    const double dNoStart = tiStart.IsOnMap() ? double(tiStart.i + 1000) : 0.0;

    struct SRow
    {
        const char* pszName;
        double dValue;
    };
    int cTeamsWithPlayers = 0;
    // A team without players adds nothing, so teams_left is not simply the length of the team
    // list.
    for (int i = 0; i < g_aTeams.Count(); ++i)
        cTeamsWithPlayers += g_aTeams[i]->GetCPlayers().IsEmpty() ? 0 : 1;
    // A set of a player's objects reads as a number of its own: a base for the kind of set plus
    // the player's id, so with id 1 "me.units" is 24001 and "me.structures" is 28001. Count and
    // contains then work on that set. Fallbacks come in two forms: -1 where a number has no
    // answer, such as the unit type of a garage, and 0 where a flag is not set or no object is
    // found.
    const SRow aRows[] = {
        // ---- the game and math ----
        {"defined(gat)", 1.0},
        {"defined(nothing_here)", 0.0},
        {"game.started", 1.0},
        {"game.players_left", double(g_aPlayers.Count())},
        {"game.teams_left", double(cTeamsWithPlayers)},
        {"game.time", double(ITimeLine::Now()) / 100.0},
        {"game.is_preview_mode", 0.0},
        {"game.is_easy_mode", 0.0},
        {"game.is_not_easy_mode", 1.0},
        {"game.convo_queue_duration", 0.0},
        {"game.siteplan_hover_type", 0.0},
        {"game.worker_tab_index", -1.0},
        {"math.random(1)", 0.0},
        {"math.random(0)", 0.0},
        {"math.random_async(1)", 0.0},
        {"math.abs(-2.5)", 2.5},
        {"math.round_off(2.5)", 3.0},
        {"math.round_up(1.2)", 2.0},
        {"math.round_down(1.7)", 1.0},
        {"math.cos(0)", 1.0},
        {"math.sin(0)", 0.0},
        {"math.tan(0)", 0.0},
        {"math.sqrt(16)", 4.0},
        // ---- players ----
        {"me.is_eliminated", 0.0},
        {"me.team", 1.0}, // team 0 is the neutral one
        {"two.team", 2.0},
        {"me.contains(gat)", 1.0},
        {"me.contains(enemy)", 0.0},
        {"me.contains(5)", 0.0}, // a number is no entity
        {"two.race_type", 1.0},
        {"me.unit_count(gat.unit_type)", 2.0},
        {"me.unit_count(9999)", 0.0},
        {"me.total_unit_count", dMyUnits},
        {"me.total_unit_power_score", dAllScore},
        {"me.total_unit_power_score_sans_peons", dAllScore - double(pPeon->GetScore())},
        {"me.building_count(66)", 2.0},
        {"me.building_count(25)", 0.0},
        {"me.powered_building_count(66)", 1.0},
        {"me.powered_building_count(100)", 0.0},
        {"me.total_building_count", dMyBuildings},
        {"me.total_structure_count", dMyStructures},
        {"me.total_powered_building_count", 2.0}, // the plant and the garage it feeds
        {"me.grunk", double(pNetwork->GetResourceAmount(RES_GRUNK))},
        {"me.gas", double(pNetwork->GetResourceAmount(RES_GAS))},
        {"me.people", double(pNetwork->GetResourceAmount(RES_PEOPLE))},
        {"me.grunk_harvested", 40.0},
        {"me.people_harvested", 3.0},
        {"me.gas_harvested", 7.0},
        {"me.start_pos", dNoStart},
        {"me.units", 24000.0 + idMe},
        {"me.units.count", dMyUnits},
        {"me.units_of_type(gat.unit_type)", 25000.0 + idMe},
        {"me.units_of_type(gat.unit_type).count", 2.0},
        {"me.units_of_type(gat.unit_type).contains(gat)", 1.0},
        {"me.units_peons", 26000.0 + idMe},
        {"me.units_peons.count", 1.0},
        {"me.units_sans_peons", 27000.0 + idMe},
        {"me.units_sans_peons.contains(peon)", 0.0},
        {"me.units_sans_peons.count", dMyUnits - 1},
        {"me.structures", 28000.0 + idMe},
        {"me.structures.count", dMyStructures},
        {"me.structures_of_type(66)", 29000.0 + idMe},
        {"me.structures_of_type(66).contains(dark)", 1.0},
        {"me.structures_of_type(66).count", 2.0},
        // ---- entities ----
        {"gat.pos", double(pGat->GetTileIndex().i + 1000)},
        {"gat.pos.dist(gat)", Distance(pGat->GetPos(), pGat->GetTileIndex().ToPos())},
        {"gat.hp", double(pGat->GetHitPoints())},
        {"gat.max_hp", double(pGat->GetMaxHitPoints())},
        {"gat.dist(bike)", Distance(pGat->GetPos(), pBike->GetPos())},
        {"gat.dist(5)", -1.0},
        {"gat.is_destroyed", 0.0},
        {"gat.is_on_map", 1.0},
        {"gat.is_selected", 0.0}, // no network player keeps a selection in this game
        {"peon.is_idle", pPeon->IsIdle() ? 1.0 : 0.0},
        {"gat.is_moving", pGat->IsMovingFlag() ? 1.0 : 0.0},
        {"plant.is_moving", 0.0},
        {"gat.is_attacking", 1.0}, // the enemy stands in range
        {"gat.target", double(pEnemy->GetId())},
        {"gat.player", double(m_pHuman->GetMissionSlot())},
        {"enemy.team", 2.0},
        {"garage.is_powered", 1.0},
        {"dark.is_powered", 0.0},
        {"gat.is_powered", 0.0},
        {"garage.get_unit_being_built", dGatType},
        {"dark.get_unit_being_built", -1.0},
        {"gat.get_unit_being_built", -1.0},
        {"gat.get_entity_being_upgraded", 0.0},
        {"gat.get_entity_being_healed", 0.0},
        {"garage.asset_network_id", double(pNetwork->GetId())},
        {"garage.pipe_network_id", double(pNetwork->GetPipeNetwork() ? pNetwork->GetPipeNetwork()->GetId() : -1)},
        {"gat.asset_network_id", -1.0},
        {"gat.pipe_network_id", -1.0},
        {"gat.is_under_attack", 1.0},
        {"bike.is_under_attack", 0.0},
        {"peon.is_gathering_grunk", 0.0},
        {"peon.is_gathering_people", 0.0},
        {"peon.is_depositing_grunk", 0.0},
        {"peon.is_depositing_people", 0.0},
        {"gat.is_gathering_grunk", 0.0},
        {"gat.unit_type", dGatType},
        {"garage.unit_type", -1.0},
        {"garage.entity_type", double(MO_GARAGE)},
        {"gat.closest_friendly_unit", double(pGat2->GetId())},
        {"enemy.closest_friendly_unit", 0.0},
        {"gat.building_level(50)", 0.0},
        {"gat.building_level(49)", 0.0},
        {"gat.tech_level(36)", 0.0},
        {"gat.tech_level(99)", 0.0},
        {"garage.site_using", 0.0},
        {"gat.power_score", double(pGat->GetCostScore())},
        {"gat.is_visible(me)", 1.0},
        {"gat.is_visible(5)", 0.0},
        {"bike.relic", double(pRelic->GetId())},
        {"gat.relic", 0.0},
        {"gat.refcount", double(pGat->GetRefCount() + 1)}, // the reading holds one
        {"gat.last_attacker", double(pEnemy->GetId())},
        {"bike.last_attacker", 0.0},
        {"gat.is_human_race", 1.0},
        {"gat.is_mutant_race", 0.0},
        {"enemy.is_mutant_race", 1.0},
        // ---- regions ----
        {"region.camp.count", 5.0},
        {"region.camp.entity_count", 5.0},
        {"region.camp.contains(gat)", 1.0},
        {"region.camp.contains(garage)", 0.0},
        {"region.camp.center_visible(gat)", 1.0},
        {"region.camp.dist(gat)", Distance(pGat->GetPos(), pCamp->GetCenter())},
        {"region.camp.dist(nobody)", -1.0},
        {"region.camp.is_visible(me)", 1.0},
        {"region.nursery.is_visible(me)", 0.0},
        {"region.camp.first", double(aCampFirst[0]->GetId())},
        {"region.nursery.first", 0.0},
        {"region.nursery.random", 0.0},
        {"gat.pos.count", 0.0}, // a point holds no entity set
    };
    for (const SRow& row : aRows)
    {
        // The odd start value is set anew for each row, so a name that fails to resolve cannot
        // pass with the number of the row before it.
        double d = -12345.0;
        EXPECT_TRUE(Value(row.pszName, d)) << row.pszName;
        // The small tolerance allows for rounding in distances and in the divided game time. A
        // failing row does not stop the loop, so one run lists every wrong getter by name.
        EXPECT_NEAR(d, row.dValue, 1e-4) << row.pszName;
    }

    // "random" draws from the game's generator: once per read.
    Base::CRandomNumberGenerator copy = CGame::RandNumGen();
    // The generator was copied above, so both now produce the same numbers. The members are listed
    // before the read, and the index drawn from the copy must pick the same one from this list.
    Base::TList<CMisEntity> aCamp;
    pCamp->CopyEntities(aCamp);
    double dRandom = 0.0;
    ASSERT_TRUE(Value("region.camp.random", dRandom));
    EXPECT_EQ(dRandom, double(aCamp[int(copy.Random(aCamp.Count()))]->GetId()));
    // After one draw each, both generators must agree on the next number. A getter that drew
    // twice, or not at all, would leave them out of step.
    EXPECT_EQ(CGame::RandNumGen().Random(1000), copy.Random(1000));
    // "math.random" draws from it too; "math.random_async" from a generator of its own.
    copy = CGame::RandNumGen();
    ASSERT_TRUE(Value("math.random(7)", dRandom));
    EXPECT_EQ(dRandom, double(copy.Random(7)));
    // This value cannot be predicted from the copy, so only its range is checked: 0 up to but not
    // including 7. The comparison that follows shows that the read left the game's generator where
    // it was.
    ASSERT_TRUE(Value("math.random_async(7)", dRandom));
    EXPECT_GE(dRandom, 0.0);
    EXPECT_LT(dRandom, 7.0);
    EXPECT_EQ(CGame::RandNumGen().Random(1000), copy.Random(1000));

    // The texts of a wrong parameter, each with no region; an object of none names the null.
    m_frontEnd.m_aMessages.clear();
    // Four reads that must fail: two with a number that is no unit type or building type, and two
    // on variables that hold null.
    for (const char* psz : {"me.units_of_type(9999).count", "me.structures_of_type(12).count", "nobody.hp",
                            "gone.count"})
    {
        double d = 0.0;
        EXPECT_FALSE(Value(psz, d)) << psz;
    }
    double dNoParameter = 0.0;
    // A missing parameter is milder than a wrong type: the read still succeeds with the fallback,
    // but leaves a message.
    EXPECT_TRUE(Value("gat.dist", dNoParameter));
    EXPECT_EQ(dNoParameter, -1.0); // the fallback
    const std::vector<std::string> aTexts = m_frontEnd.Texts();
    // The texts are searched for one at a time, so their order and further messages, such as those
    // for the null objects, do not matter.
    for (const char* psz : {"units_of_type: parameter value must be a unit type",
                            "structures_of_type: parameter value must be a building type",
                            "parameter expected for gat.dist"})
        EXPECT_NE(std::find(aTexts.begin(), aTexts.end(), psz), aTexts.end()) << psz;
}

TEST_F(MissionGetters, ObjectivesAndRegionsReachTheirOwnVariables)
{
    double d = -1.0;
    // The stage calls this objective "Reach" and the script name is written in lower case, so the
    // lookup does not depend on case.
    ASSERT_TRUE(Value("objective.reach.is_complete", d));
    EXPECT_EQ(d, 0.0);
    // Starts at 0 because the stage marks this objective as not visible at first. The script below
    // turns it to 1.
    ASSERT_TRUE(Value("objective.later.is_visible", d));
    EXPECT_EQ(d, 0.0);
    // The actions run in order within one thread, so the condition already sees the objective
    // completed by the first action. The action at depth 2 belongs to that condition and copies
    // the new visibility, 1, into "goes_on". The last action stores its variable on the region,
    // which is why it is read back as "region.camp.visits".
    RunList("<action name=\"Objective Complete\" depth=\"1\" Objective=\"objective.reach\" Complete=\"true\"/>"
            "<action name=\"Objective Visible\" depth=\"1\" Objective=\"objective.later\" Visible=\"true\"/>"
            "<action name=\"If Condition\" depth=\"1\" Condition=\"objective.reach.is_complete\"/>"
            "<action name=\"Set Number Var\" depth=\"2\" Variable=\"goes_on\" Value=\"objective.later.is_visible\" "
            "Scope=\"global\"/>"
            "<action name=\"Set Number Var\" depth=\"1\" Variable=\"visits\" Value=\"3\" Scope=\"region.camp\"/>");
    EXPECT_EQ(Number(u"goes_on"), 1.0);
    ASSERT_TRUE(Value("objective.reach.is_complete", d));
    EXPECT_EQ(d, 1.0);
    ASSERT_TRUE(Value("region.camp.visits", d));
    EXPECT_EQ(d, 3.0);
    // A bare objective is no number.
    RunList("<action name=\"Set Number Var\" depth=\"1\" Variable=\"bare\" Value=\"objective.reach + 1\" "
            "Scope=\"global\"/>");
    // The expression fails, so "bare" was not set, and Number answers -1 for a variable it cannot
    // find.
    EXPECT_EQ(Number(u"bare"), -1.0);
}

TEST_F(MissionGetters, UnitsAndHutsMadeInARegionAreMembersAtOnceAndRestoredOnesFireNothing)
{
    // The list has no wait between making the objects and looping over them. The loop can only
    // visit three members if each object joined the region while it was being made.
    RunList("<action name=\"Unit\" depth=\"1\" Type=\"0\" Region=\"region.nursery\" Player=\"player.1\"/>"
            "<action name=\"Unit\" depth=\"1\" Type=\"0\" Region=\"region.nursery\" Player=\"player.1\"/>"
            "<action name=\"Hut\" depth=\"1\" Region=\"region.nursery\"/>"
            "<action name=\"For Each\" depth=\"1\" Iterator=\"e\" Region=\"region.nursery\"/>"
            "<action name=\"Set Number Var\" depth=\"2\" Variable=\"visited\" Value=\"visited + 1\" "
            "Scope=\"global\"/>");
    IRegion* pNursery = RegionNamed(u"region.nursery");
    ASSERT_TRUE(pNursery);
    EXPECT_EQ(pNursery->CountEntities(), 3);
    EXPECT_EQ(Number(u"visited"), 3.0);
    // Each of the three objects entered both the nursery and the global region, and each region
    // counted it once.
    EXPECT_EQ(Number(u"made"), 3.0);
    EXPECT_EQ(Number(u"placed"), 3.0);

    // An object restored from saved data is no mission entity: it joins no region and fires nothing.
    CMisEntity::SetRestoring(true);
    // The tile lies inside the nursery, so only the restoring switch keeps this unit out. The
    // switch is static and is turned off straight after, or objects made later would be left out
    // as well.
    CUnit* pRestored = m_pHuman->CreateUnit(g_pdesignGatCar, nullptr, STileIndex(STilePos(62, 22)));
    CMisEntity::SetRestoring(false);
    ASSERT_TRUE(pRestored);
    // Gives a late entry the chance to show before the counters are compared with their earlier
    // values.
    Tick(2);
    EXPECT_EQ(pNursery->CountEntities(), 3);
    EXPECT_EQ(Number(u"made"), 3.0);
    EXPECT_EQ(Number(u"placed"), 3.0);
}

TEST_F(MissionGetters, TheGameReportsToTheRegionsThroughOneDoorForTrackedEntitiesOnly)
{
    // A tech that reaches a unit: "type" is the tech.
    CUnit* pGat = MakeUnit(m_pHuman, g_pdesignGatCar, 72, 62);
    ASSERT_TRUE(pGat);
    GAME_TECH tech = GT_UNKNOWN;
    // Looks for the first tech that this unit accepts and that has a name, since the script action
    // below names the tech in its text. The loop ends at the first match, and the assertion after
    // it stops the test if there is none.
    for (int t = 1; t <= GT_RESEARCH_LAST && tech == GT_UNKNOWN; ++t)
        if (pGat->AcceptsTech(GAME_TECH(t)) && !CGameTechDesign::GetGameTechName(GAME_TECH(t), false).IsEmpty())
            tech = GAME_TECH(t);
    ASSERT_NE(tech, GT_UNKNOWN);
    SetEntity(u"gat", pGat);
    RunList("<action name=\"Give Tech\" depth=\"1\" Tech=\"" +
            std::string(CGameTechDesign::GetGameTechName(tech, false).ToUTF8().c_str()) +
            "\" Level=\"1\" Entity=\"gat\"/>");
    // The region's action stores the trigger's "type", so the global holds the number of the tech
    // and not a count.
    EXPECT_EQ(Number(u"taught"), double(tech));

    // The armed region re-tests its weapon filter when the weapon is set (in with its enter) and
    // when it goes (out with its exit).
    CRegion::ReevaluateFilters(FDC_WEAPON, pGat);
    // The cast relies on this variable holding a CRegion, the class that the test asks for
    // IsMember.
    ASSERT_TRUE(static_cast<CRegion*>(RegionNamed(u"region.armed"))->IsMember(pGat));
    EXPECT_EQ(Number(u"armed"), 1.0);
    // Idle and no longer idle of the weapon's carrier.
    CRegion::FireTrigger(RT_IDLE, pGat);
    CRegion::FireTrigger(RT_NO_LONGER_IDLE, pGat);
    // One enter, one idle and one no longer idle make 3.
    EXPECT_EQ(Number(u"armed"), 3.0);
    // With the weapon gone the filter no longer accepts the unit. The new test of the filter puts
    // it out, and its exit brings the counter to 4.
    pGat->RemoveWeapon();
    CRegion::ReevaluateFilters(FDC_WEAPON, pGat);
    EXPECT_FALSE(static_cast<CRegion*>(RegionNamed(u"region.armed"))->IsMember(pGat));
    EXPECT_EQ(Number(u"armed"), 4.0);

    // A Human Chamber's and a Mutant Garage's cycle report people and gas to the regions: after
    // one period of each, one report of each.
    CBuilding* pChamber = MakeBuilding(m_pHuman, MO_HUMAN_CHAMBER, 15, 75);
    // Both spots are in the works region. One building belongs to the human and one to the
    // computer, and the region counts the reports of both.
    CBuilding* pMutantGarage = MakeBuilding(m_pComputer, MO_MUTANT_GARAGE, 25, 85);
    ASSERT_TRUE(pChamber && pMutantGarage);
    ASSERT_GT(g_balance.nPeopleRate, 0);
    // The two periods must be equal so that a single wait covers one cycle of each building. If
    // the balance data changes, this stops the test before the count below can mislead.
    ASSERT_EQ(g_balance.nPeopleRate, g_balance.nGasRate);
    // One tick more than a period, so that the report at its end has been made.
    Tick(g_balance.nPeopleRate + 1);
    // One report of people and one of gas. Both resource triggers feed the same counter.
    EXPECT_EQ(Number(u"pool"), 2.0);

    // A restored unit is not tracked: no report reaches a region.
    CMisEntity::SetRestoring(true);
    // Same design and same region as the unit that was accepted above, so neither the tile nor the
    // weapon filter explains why this one is ignored.
    CUnit* pRestored = m_pHuman->CreateUnit(g_pdesignGatCar, nullptr, STileIndex(STilePos(74, 62)));
    CMisEntity::SetRestoring(false);
    ASSERT_TRUE(pRestored);
    CRegion::FireTrigger(RT_IDLE, pRestored);
    // Had this report arrived, "taught" would now be 99 instead of the tech's number.
    CRegion::FireTriggerWithNumber(RT_TECH_USER, pRestored, Base::CString(u"type"), 99.0);
    CRegion::ReevaluateFilters(FDC_WEAPON, pRestored);
    EXPECT_EQ(Number(u"armed"), 4.0);
    EXPECT_EQ(Number(u"taught"), double(tech));
    EXPECT_FALSE(static_cast<CRegion*>(RegionNamed(u"region.armed"))->IsMember(pRestored));
}

// A mission player starts on its definition's tile; only the record that asks for them gets the
// race's starting objects at the game's start.
class MissionStarts : public CMissionGameFixture
{
};

TEST_F(MissionStarts, PlayersStartOnTheirTileAndGetTheStartingObjectsTheirRecordAsksFor)
{
    // Set before StartGame, because the front end reads it when it writes the player records
    // during the mission's loading. It affects the first record only, the one with the human slot.
    m_frontEnd.m_bFirstStartsWithObjects = true;
    StartGame("<objectives/><regions/>");
    Tick(2);
    for (CPlayer* pPlayer : {m_pHuman, m_pComputer})
    {
        const STileIndex ti(pPlayer->GetStartTile());
        ASSERT_TRUE(ti.IsOnMap()) << pPlayer->GetName().ToUTF8().c_str();
        // Editor x as it stands; the 96-tile stage fills the editor map, whose y runs upwards.
        EXPECT_EQ(STilePos(ti).x, pPlayer == m_pHuman ? 20 : 76);
    }
    // The first record asked for its starting objects and the second did not, so only the human
    // may own buildings here.
    EXPECT_GT(m_pHuman->GetBuildings().Count(), 0);
    EXPECT_GT(m_pHuman->GetUnits().Count(), 0);
    EXPECT_EQ(m_pComputer->GetBuildings().Count(), 0);
}

// A mission that names capture the flag or football gives each player that asks for its starting
// objects its base with a flag, or a bomb site, and a football game its bomb.
TEST_F(MissionStarts, AGameModeMissionGivesTheFlagsOrTheBombSitesAndBombs)
{
    // Two whole games run in one test, so the loop body has to take the first one down itself
    // before the second can start.
    for (const int nGameType : {int(SGameSettings::GT_CAPTURE_THE_FLAG), int(SGameSettings::GT_FOOTBALL)})
    {
        // A type other than 0 also makes the front end ask for starting objects in both records
        // and set the flag count to 1.
        m_frontEnd.m_nGameType = nGameType;
        StartGame("<objectives/><regions/>");
        Tick(2);
        Base::TList<CMapObj> aFlags, aSites, aBombs;
        CollectMapObjsOfType(MO_FLAG, aFlags);
        CollectMapObjsOfType(MO_BOMB_SITE, aSites);
        CollectMapObjsOfType(MO_BOMB, aBombs);
        const bool bFlags = nGameType == SGameSettings::GT_CAPTURE_THE_FLAG;
        // Capture the flag gives two flags and neither sites nor bombs. Football gives no flags,
        // two sites and a single bomb, so there is a site per player but one bomb for the game.
        EXPECT_EQ(aFlags.Count(), bFlags ? 2 : 0) << nGameType;
        EXPECT_EQ(aSites.Count(), bFlags ? 0 : 2) << nGameType;
        EXPECT_EQ(aBombs.Count(), bFlags ? 0 : 1) << nGameType;
        for (CPlayer* pPlayer : {m_pHuman, m_pComputer})
            EXPECT_GT(pPlayer->GetBuildings().Count(), 0) << nGameType;
        // Ends the game and resets the global settings, so that the next round starts from the
        // defaults.
        TearDown();
        // TearDown runs once more after the test body. With this flag false it does not try to end
        // a game that is already gone.
        m_bStarted = false;
    }
}
