/*
 * Builds the game's built-in designs from one table, gives them up again and resets the balance
 * between games. Each row becomes a registered CDesign: its plain fields are copied first, then it
 * gets its id, weapon and orders, and last the global pointer named by the row is set to it.
 * BuildDefaultDesigns takes an extra reference on each design and ReleaseDefaultDesigns gives it
 * back, so a second build needs a release first. ResetBalanceForNewGame signals the live designs
 * before that release and empties the tables after it.
 */
#include "GameBase/DefaultDesigns.h"

#include "Bedrox/Keyboard.h"
#include "GameBase/Balance.h"
#include "GameBase/BalanceFile.h"
#include "GameBase/Design.h"
#include "outside/Base/Assert.h"

namespace Game
{

CDesign* g_pdesignSuperGunTower = nullptr;
CDesign* g_pdesignPipeTorpedoTower = nullptr;
CDesign* g_pdesignArmedHut_Flame = nullptr;
CDesign* g_pdesignArmedHut_Gatling = nullptr;
CDesign* g_pdesignFireDome = nullptr;
CDesign* g_pdesignBountyHunter = nullptr;

CDesign* g_pdesignBasicCloaker = nullptr;
CDesign* g_pdesignBasicDrill = nullptr;
CDesign* g_pdesignBasicGasScooter = nullptr;
CDesign* g_pdesignBasicGravityWell = nullptr;
CDesign* g_pdesignBasicLaser = nullptr;
CDesign* g_pdesignBasicMissileLauncher = nullptr;
CDesign* g_pdesignBasicPeon = nullptr;
CDesign* g_pdesignBasicSDI = nullptr;
CDesign* g_pdesignBasicScoutBike = nullptr;
CDesign* g_pdesignBasicStealthLaser = nullptr;
CDesign* g_pdesignCannonTower = nullptr;
CDesign* g_pdesignCloakLamp = nullptr;
CDesign* g_pdesignCruiseMissileTower = nullptr;
CDesign* g_pdesignLaserTower = nullptr;
CDesign* g_pdesignScooterDrill = nullptr;
CDesign* g_pdesignWaterTower = nullptr;

namespace
{

enum DEFAULT_FLAGS
{
    DF_BUILDER = 1 << 0,
    DF_DETECTOR = 1 << 1,
    DF_FURTHER2 = 1 << 2, // the Fire Truck's part
    DF_SUPER_GUN = 1 << 3,
    DF_BEHAVIOUR1 = 1 << 4,
    DF_BEHAVIOUR2 = 1 << 5,
    // Two bits together, not a bit of its own: the Fire Truck's row sets only the second half.
    DF_MOBILE = DF_BEHAVIOUR1 | DF_BEHAVIOUR2,
};

enum EXTRA_ORDERS
{
    EO_NONE,
    EO_REPAIR, // "Repair Structure" in front of "Disassemble"
    EO_WARP,   // "Make Warp Gate" first
};

// One row holds what differs between the default designs; orders, race and names are derived from
// it later by OnPreInit.
struct SDefaultDesign
{
    // The global pointer this row fills when it is built and sets back to null when it is
    // released.
    CDesign** ppRef;
    // U_UNKNOWN for the towers, huts and the dome: OnPreInit then gives the design weapon orders
    // at most and removes its factories.
    U_TYPE utype;
    char chHotkey; // 0: none
    int nClass;
    W_TYPE wtype; // W_UNKNOWN: no weapon
    WEAPON_SIZE wsize;
    int nFlags;
    int nPrimary, nGas, nPeople;
    EXTRA_ORDERS extra;
};

// The order of this table is the order of the ids. The unit creators are attached by the unit
// code; a design without one uses the default unit creator.
const SDefaultDesign s_aDefaults[c_cDefaultDesigns] = {
    {&g_pdesignGatCar, U_GATLING_CAR, 'G', 1, W_GATLING, WS_SMALL, DF_MOBILE, 0, 0, 0, EO_NONE},
    {&g_pdesignDumpTruck, U_DUMP_TRUCK, 'W', 1, W_UNKNOWN, WS_SMALL, DF_BUILDER | DF_DETECTOR | DF_MOBILE, 20,
     20, 0, EO_REPAIR},
    {&g_pdesignThrall, U_THRALL, 'W', 3, W_UNKNOWN, WS_SMALL, DF_BUILDER | DF_DETECTOR | DF_MOBILE, 20, 0, 2,
     EO_REPAIR},
    {&g_pdesignFlameCar, U_FLAME_CAR, 'V', 1, W_FLAME, WS_SMALL, 0, 0, 0, 0, EO_NONE},
    {&g_pdesignBasicTank, U_TANK_CAR, 'N', 1, W_CANNON, WS_MEDIUM, DF_MOBILE, 0, 0, 0, EO_NONE},
    {&g_pdesignSuperTank, U_SUPER_TANK, 'T', 1, W_CANNON, WS_LARGE, DF_MOBILE, 0, 0, 0, EO_NONE},
    {&g_pdesignFlameTank, U_FLAME_TANK, 'A', 1, W_FLAME, WS_MEDIUM, DF_MOBILE, 0, 0, 0, EO_NONE},
    {&g_pdesignZeppelin, U_ZEPPELIN, 'Z', 2, W_UNKNOWN, WS_SMALL, DF_MOBILE, 0, 0, 0, EO_NONE},
    {&g_pdesignGunship, U_GUNSHIP, 'G', 2, W_GATLING, WS_MEDIUM, DF_MOBILE, 15, 25, 0, EO_NONE},
    {&g_pdesignFlameBike, U_FLAME_BIKE, 'A', 1, W_FLAME, WS_SMALL, DF_MOBILE, 0, 0, 0, EO_NONE},
    {&g_pdesignGatBike, U_GATLING_BIKE, 'Z', 1, W_GATLING, WS_SMALL, 0, 0, 0, 0, EO_NONE},
    {&g_pdesignRoach, U_ROACH, 0, 3, W_ROACH, WS_SMALL, DF_MOBILE, 0, 0, 0, EO_NONE},
    {&g_pdesignShotgun, U_PEACEKEEPER, 'P', 3, W_SHOTGUN, WS_SMALL, DF_MOBILE, 8, 0, 0, EO_NONE},
    {&g_pdesignStinger, U_STINGER, 'S', 3, W_STINGER, WS_SMALL, DF_MOBILE, 10, 4, 0, EO_NONE},
    {&g_pdesignBrawler, U_BRAWLER, 'B', 3, W_BRAWLER, WS_MEDIUM, DF_MOBILE, 35, 0, 4, EO_NONE},
    {&g_pdesignSuperBrawler, U_SUPER_BRAWLER, 'S', 3, W_BRAWLER, WS_MEDIUM, DF_MOBILE, 0, 0, 0, EO_NONE},
    {&g_pdesignExtender, U_EXTENDER, 'E', 3, W_GATLING, WS_LARGE, DF_MOBILE, 45, 0, 0, EO_NONE},
    {&g_pdesignMindblaster, U_MIND_BLASTER, 'M', 3, W_MINDBLASTER, WS_MEDIUM, DF_MOBILE, 0, 0, 4, EO_NONE},
    {&g_pdesignProtec, U_PROTEC, 'P', 3, W_UNKNOWN, WS_SMALL, DF_MOBILE, 5, 0, 8, EO_NONE},
    {&g_pdesignAmplicon, U_AMPLICON, 'A', 3, W_AMPLICON, WS_MEDIUM, DF_MOBILE, 25, 0, 4, EO_NONE},
    {&g_pdesignKarkino, U_KARKINO, 'K', 2, W_ACID_BOMB, WS_MEDIUM, DF_MOBILE, 10, 0, 8, EO_NONE},
    {&g_pdesignChieftain, U_CHIEFTAIN, 'C', 3, W_FEAR, WS_LARGE, DF_MOBILE, 20, 0, 8, EO_NONE},
    {&g_pdesignGateTwins, U_GATE_TWINS, 'G', 3, W_UNKNOWN, WS_SMALL, DF_MOBILE, 20, 0, 2, EO_WARP},
    {&g_pdesignGateTwin, U_GATE_TWIN, 0, 3, W_UNKNOWN, WS_SMALL, DF_MOBILE, 0, 0, 0, EO_WARP},
    {&g_pdesignSemi, U_SEMI, 'S', 1, W_ARTILLERY, WS_LARGE, DF_MOBILE, 50, 25, 0, EO_NONE},
    {&g_pdesignMechanic, U_MECHANIC, 'M', 1, W_UNKNOWN, WS_SMALL, DF_MOBILE, 20, 20, 0, EO_NONE},
    {&g_pdesignSuperGunTower, U_UNKNOWN, 0, 0, W_SUPER_GUN, WS_LARGE, DF_SUPER_GUN, 0, 0, 0, EO_NONE},
    {&g_pdesignPipeTorpedoTower, U_UNKNOWN, 0, 0, W_PIPE_TORPEDO, WS_LARGE, 0, 0, 0, 0, EO_NONE},
    {&g_pdesignArmedHut_Flame, U_UNKNOWN, 0, 0, W_FLAME, WS_LARGE, 0, 0, 0, 0, EO_NONE},
    {&g_pdesignArmedHut_Gatling, U_UNKNOWN, 0, 0, W_GATLING, WS_MEDIUM, 0, 0, 0, 0, EO_NONE},
    {&g_pdesignFireTruck, U_FIRE_TRUCK, 'K', 1, W_NET, WS_LARGE, DF_FURTHER2 | DF_BEHAVIOUR2, 0, 0, 0,
     EO_NONE},
    {&g_pdesignFireDome, U_UNKNOWN, 0, 0, W_MINDBLASTER, WS_MEDIUM, DF_MOBILE, 0, 0, 4, EO_NONE},
};

// The order of the steps matters: OnPreInit reads the type, flags and weapon, so they are set
// before it, and it appends orders, so the two extra orders are placed around it.
void BuildDefaultDesign(const SDefaultDesign& row)
{
    CDesign* pDesign = new CDesign();
    Bedrox::CKeyCombo key;
    key.key = row.chHotkey ? Bedrox::KEY(row.chHotkey) : Bedrox::KEY(c_nNoDesignHotkey);
    pDesign->SetHotkey(key);
    pDesign->m_utype = row.utype;
    pDesign->m_bBuilder = (row.nFlags & DF_BUILDER) != 0;
    pDesign->m_bDetector = (row.nFlags & DF_DETECTOR) != 0;
    pDesign->m_bFurtherPart2 = (row.nFlags & DF_FURTHER2) != 0;
    pDesign->m_bSuperGunFlag = (row.nFlags & DF_SUPER_GUN) != 0;
    pDesign->m_bBehaviour1 = (row.nFlags & DF_BEHAVIOUR1) != 0;
    pDesign->m_bBehaviour2 = (row.nFlags & DF_BEHAVIOUR2) != 0;
    pDesign->m_nClass = row.nClass;
    pDesign->m_nPrimaryCost = row.nPrimary;
    pDesign->m_nGasCost = row.nGas;
    pDesign->m_nPeopleCost = row.nPeople;
    // Draws the next id from the counter, so moving a row in the table renumbers every design
    // after it.
    pDesign->RegisterWithNewId();
    if (row.wtype != W_UNKNOWN)
        pDesign->SetWeaponDesign(CWeaponDesign(row.wtype, row.wsize, false));
    // Added while the order list is still empty: OnPreInit appends its own orders, so 22 stays in
    // front of them.
    if (row.extra == EO_WARP)
        pDesign->AddOrder(22);
    pDesign->OnPreInit();
    g_aDefaultDesigns.Add(pDesign);
    // Has to follow OnPreInit, which adds order 12 for a builder. The Dump Truck's list is then 0,
    // 1, 49, 48, 50, 13, 14, 36, 12, so 12 is found at index 8 and 23 goes in there. Without a 12
    // in the list, 23 would go to the end.
    if (row.extra == EO_REPAIR)
    {
        const int iDisassemble = pDesign->FindOrder(12);
        pDesign->InsertOrder(iDisassemble >= 0 ? iDisassemble : pDesign->GetOrders().GetCount(), 23);
    }
    *row.ppRef = pDesign;
    // The second name has no row, so it is set here and has to be cleared separately on release.
    if (row.ppRef == &g_pdesignSemi)
        g_pdesignBountyHunter = pDesign;
}

void SetUpGenericExplosion()
{
    // Starts from a fresh object, so weapon classes do not pile up when the designs are built
    // again for another game.
    g_designDmgSrc_GenericExplosion = CDamageSourceDesign();
    g_designDmgSrc_GenericExplosion.AddWeaponClass(WC_EXPLOSIVE);
    g_designDmgSrc_GenericExplosion.m_bFriendlyFire = true;
    g_designDmgSrc_GenericExplosion.m_fAutoMinimizeArea = -1.0f;
}

} // namespace

void BuildDefaultDesigns()
{
    BASE_ASSERT(g_aDefaultDesigns.IsEmpty());
    // The first row gets id 1 and the last, the fire dome, 32. RegisterWithNewId asserts that an
    // id is unused, so the designs of an earlier build must have left the id map by now.
    CDesign::SetNextDesignId(1);
    for (const SDefaultDesign& row : s_aDefaults)
        BuildDefaultDesign(row);
    // This is the reference that keeps a default design alive after SignalDelete, until
    // ReleaseDefaultDesigns gives it back.
    for (THashGame<CDesign>::Itr it(g_aDefaultDesigns); CDesign* pDesign = it.Current(); it.Next())
        pDesign->AddRef();
    SetUpGenericExplosion();
}

void ReleaseDefaultDesigns()
{
    // The set is emptied before the designs are let go, so the list is what the last loop works
    // from.
    Base::TList<CDesign> aDefaults;
    g_aDefaultDesigns.CopyToList(aDefaults);
    g_aDefaultDesigns.RemoveAll();
    for (const SDefaultDesign& row : s_aDefaults)
        *row.ppRef = nullptr;
    g_pdesignBountyHunter = nullptr;
    // The balance's design of each unit type is a default design: it goes with them.
    for (CDesign*& pDesign : g_balance.m_aDesigns)
        pDesign = nullptr;
    for (int i = 0; i < aDefaults.Count(); ++i)
    {
        CDesign* pDesign = aDefaults[i];
        // A design still in the game keeps its own reference until it is signalled.
        if (!pDesign->IsFlaggedForDeletion())
            pDesign->SignalDelete();
        // Gives back the reference taken at the end of BuildDefaultDesigns; pDesign must not be
        // used after this.
        pDesign->Release();
    }
}

void ResetBalanceForNewGame()
{
    // Designs still in the game (player-made ones included) leave it, so none outlives its tables.
    Base::TList<CDesign> aLive;
    // SignalDelete takes each design out of g_aDesigns, so the loop walks a copy instead of the
    // set itself.
    g_aDesigns.CopyToList(aLive);
    for (int i = 0; i < aLive.Count(); ++i)
        aLive[i]->SignalDelete();
    // The default designs were signalled just above and live on through their extra reference.
    // They are already flagged, so they are not signalled a second time here, only released.
    ReleaseDefaultDesigns();
    // Must come after the two steps above, which find their designs through these tables: with the
    // tables emptied first, nothing would be signalled and the extra references would never be
    // given back.
    CDesign::ClearDesignTables();
    g_balance.Reset();
    g_nBalanceFileCrc = 0xFFFFFFFFu;
}

} // namespace Game
