/*
 * Turns a type number, or a record of stage data, into a structure on the map. For buildings the
 * work is split in two: a lookup names the route for the type, and a switch passes the creation
 * parameters unchanged to the creator behind that route. The wider entry points deal with the
 * types that are not buildings and hand buildings down the same path. Refusals come back as null,
 * so a caller has to be ready for no object. The shared tables and hooks the structures depend on
 * are reset and installed once per game, before anything is created.
 */
#include "Game/Structures/StructureCatalogue.h"

#include "Game/Economy/Pipe.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/Economy/PowerPlant.h"
#include "Game/Economy/ResearchBuilding.h"
#include "Game/Economy/ResearchSite.h"
#include "Game/Players/Player.h"
#include "Game/StageData.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/Factory.h"
#include "Game/Structures/FireDome.h"
#include "Game/Structures/Fountain.h"
#include "Game/Structures/FactoryKinds.h"
#include "Game/Structures/Gate.h"
#include "Game/Structures/Hut.h"
#include "Game/Structures/RemoteViewing.h"
#include "Game/Structures/Road.h"
#include "Game/Structures/Tower.h"
#include "Game/Structures/UpgradeBuilding.h"
#include "Game/Structures/Tunnel.h"
#include "Game/Structures/Wall.h"
#include "Game/Structures/WarpGate.h"
#include "Game/Structures/GrunkWarehouse.h"
#include "Game/Structures/Refinery.h"
#include "Game/Structures/RepairStation.h"
#include "Game/Structures/RoachBeacon.h"
#include "Game/Structures/SitePlan.h"
#include "Game/World/GameTile.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;

// Each value names a creator or a way of refusing. A new value also needs its case in
// CreateBuildingOfType: a route without one drops out of that switch and ends as a plain
// CBuilding.
enum ROUTE
{
    ROUTE_PLAIN,   // a plain CBuilding until the kind has its class
    ROUTE_FACTORY, // a plain factory
    ROUTE_FACTORY_KIND,
    ROUTE_NONE,    // nothing, silently
    ROUTE_INVALID, // no building of this type exists
    ROUTE_ASSERT,  // a type no caller may ask for
    ROUTE_POWER_PLANT,
    ROUTE_GENERATOR,
    ROUTE_TOWER,
    ROUTE_UPGRADE,
    ROUTE_REMOTE_VIEWING,
    ROUTE_RESEARCH, // a plain research building
    ROUTE_GRUNK_WAREHOUSE, // through the player, which keeps the dock
    ROUTE_REFINERY,
    ROUTE_FOUNTAIN,
    ROUTE_REPAIR_STATION,
    ROUTE_FIRE_DOME,
    ROUTE_ROACH_BEACON,
    ROUTE_TUNNEL_STUB,
};

// A pure lookup without side effects. It expects a type that has passed IsBuildingType, because a
// number that is neither listed nor in the upgrade range is answered with ROUTE_PLAIN, whatever it
// is.
ROUTE RouteOf(MO_TYPE type)
{
    switch (type)
    {
    case MO_WAREHOUSE:
        return ROUTE_NONE;
    case MO_TUNNEL_ENTRANCE:
        return ROUTE_TUNNEL_STUB;
    // These ids lie inside the building range of 26 to 99, so the range check alone does not stop
    // them. Without their cases they would reach the default below and could be made after all.
    case MO_TYPE(32): // Recruiter, not used
    case MO_TYPE(47): // Radar Station
    case MO_TYPE(74): // Gravity Fab
    case MO_TYPE(91): // Prototype Plant
    case MO_TYPE(95): // Tunnel Exit, made by the tunnel
    case MO_TYPE(96): // Bomb Site
        return ROUTE_INVALID;
    case MO_TOWER:
    case MO_WATCH_TOWER:
        return ROUTE_ASSERT;
    case MO_BIKE_SHOP:
    case MO_GARAGE:
    case MO_ADVANCED_GARAGE:
    case MO_TRUCK_STOP:
    case MO_CHAMBER:
    case MO_TEMPLE:
    case MO_SCOOTER_FACTORY:
    case MO_PROWLER_FACTORY:
    case MO_WARSHIP_FACTORY:
        return ROUTE_FACTORY;
    case MO_BARRACKS:
    case MO_HUMAN_CHAMBER:
    case MO_MUTANT_GARAGE:
    case MO_SUPER_TANK_FACTORY:
    case MO_SUPER_TEMPLE:
        return ROUTE_FACTORY_KIND;
    case MO_WINDMILL:
    case MO_POWER_PLANT:
        return ROUTE_POWER_PLANT;
    case MO_GENERATOR:
        return ROUTE_GENERATOR;
    case MO_SUPER_GUN:
    case MO_PIPE_TORPEDO:
    case MO_LASER_TOWER:
    case MO_FLAME_TOWER:
    case MO_FLAK_TOWER:
    case MO_CLOAKING_LAMP:
        return ROUTE_TOWER;
    case MO_REMOTE_VIEWING:
        return ROUTE_REMOTE_VIEWING;
    case MO_WARP_RESEARCH:
    case MO_METABOLIC_RESEARCH:
    case MO_BALLISTICS_CENTER:
    case MO_ENGINEERING_RESEARCH:
    case MO_PROTEC_UPGRADE:
    case MO_ADVANCED_MATERIALS_LAB:
    case MO_ADVANCED_WEAPON_SYSTEMS:
        return ROUTE_RESEARCH;
    case MO_SALVAGE_YARD:
    case MO_MUTANT_TECH_CENTER:
    case MO_HUMAN_TECH_CENTER:
    case MO_DISPOSAL:
    case MO_RECYCLER:
        return ROUTE_GRUNK_WAREHOUSE;
    case MO_REFINERY:
    case MO_GAS_PUMP:
    case MO_CAPTURED_HUT:
        return ROUTE_REFINERY;
    case MO_FOUNTAIN:
        return ROUTE_FOUNTAIN;
    case MO_REPAIR_STATION:
        return ROUTE_REPAIR_STATION;
    case MO_FIRE_DOME:
        return ROUTE_FIRE_DOME;
    case MO_ROACH_BEACON:
        return ROUTE_ROACH_BEACON;
    default:
        // The upgrades are recognised by range and not by name. The cases above are matched first,
        // so a type that is listed there keeps its own route even if its number falls between the
        // two bounds.
        if (type >= MO_UPGRADE_START && type <= MO_UPGRADE_END)
            return ROUTE_UPGRADE;
        return ROUTE_PLAIN;
    }
}

// The player's creators keep the new dock among the player's docks; a building without a player
// is made without.
CBuilding* CreateGrunkWarehouseOfType(const SCreateParams& params)
{
    // The owner may be absent or may not cast to a CPlayer. Both leave this null, and the free
    // creators are used instead of the player's.
    CPlayer* pPlayer = params.pPlayer ? params.pPlayer->CastToPlayer() : nullptr;
    switch (params.type)
    {
    case MO_DISPOSAL:
        return pPlayer ? pPlayer->CreateDisposal(params) : CreateDisposal(params);
    case MO_RECYCLER:
        return pPlayer ? pPlayer->CreateRecycler(params) : CreateRecycler(params);
    // Takes the salvage yard and the mutant and human tech centers, the remaining types RouteOf
    // sends here. They share one creator, which can tell them apart by params.type.
    default:
        return pPlayer ? pPlayer->CreateSalvageYard(params) : CreateSalvageYard(params);
    }
}

} // namespace

// A null result can also come from the creator itself; a tower kind without a design is one case.
// As an example, MO_GARAGE passes the type check, RouteOf answers ROUTE_FACTORY, and
// CFactory::Create receives the params as they came.
CBuilding* CreateBuildingOfType(const SCreateParams& params)
{
    if (!IsBuildingType(params.type))
    {
        BASE_TRACE(c_nChannel, 2, u"Failed to create building: %d is not a valid building type id\n", int(params.type));
        return nullptr;
    }
    switch (RouteOf(params.type))
    {
    case ROUTE_NONE:
        return nullptr;
    case ROUTE_INVALID:
        BASE_TRACE(c_nChannel, 2, u"Failed to create building: %d is not a valid building type id\n", int(params.type));
        return nullptr;
    case ROUTE_ASSERT:
        BASE_ASSERT_TEXT(false, "0");
        // Null is still returned in case the assert lets execution go on; falling through would
        // run the factory case.
        return nullptr;
    case ROUTE_FACTORY:
        return CFactory::Create(params);
    case ROUTE_FACTORY_KIND:
        return CreateFactoryKind(params);
    // Leaves the switch for the CBuilding::Create at the end of the function.
    case ROUTE_PLAIN:
        break;
    case ROUTE_POWER_PLANT:
        return IPowerPlant::Create(params);
    case ROUTE_TOWER:
        return CTower::CreateOfType(params);
    case ROUTE_UPGRADE:
        return CUpgradeBuilding::Create(params);
    case ROUTE_REMOTE_VIEWING:
        return CRemoteViewing::Create(params);
    case ROUTE_RESEARCH:
        return CResearchBuilding::CreatePlain(params);
    case ROUTE_GENERATOR:
    {
        // A CPlayer makes its generator itself. Without one the generator is made directly, and
        // its base value has to be supplied here.
        CPlayer* pPlayer = params.pPlayer ? params.pPlayer->CastToPlayer() : nullptr;
        return pPlayer ? pPlayer->CreateGenerator(params) : IGenerator::Create(params, c_nGeneratorBaseValue);
    }
    case ROUTE_GRUNK_WAREHOUSE:
        return CreateGrunkWarehouseOfType(params);
    case ROUTE_REFINERY:
        return CRefineryImpl::Create(params);
    case ROUTE_FOUNTAIN:
        return CFountain::Create(params);
    case ROUTE_REPAIR_STATION:
        return CRepairStation::Create(params);
    case ROUTE_FIRE_DOME:
        return CFireDome::Create(params);
    case ROUTE_ROACH_BEACON:
        return CRoachBeaconImpl::Create(params);
    case ROUTE_TUNNEL_STUB:
        return CTunnelStubImpl::Create(params);
    }
    return CBuilding::Create(params);
}

// Of the types that are not buildings only the gate is made here. Pipes, huts, walls, roads and
// sites have their branches in CreateStructureFromStage.
CStructure* CreateStructureOfType(const SCreateParams& params)
{
    if (IsBuildingType(params.type))
        return CreateBuildingOfType(params);
    if (params.type == MO_GATE)
        return CGate::Create(params);
    BASE_TRACE(c_nChannel, 2, u"Failed to create structure: %d is not a supported structure type id\n", int(params.type));
    return nullptr;
}

CStructure* CreateStructureFromStage(const SStageLoadParams& params)
{
    // The record comes from outside: a footprint that leaves the map is refused before anything
    // is made.
    if (IsStructureType(params.type) && !IGameStructure::FitsOnMap(params.type, params.ti))
    {
        BASE_TRACE(c_nChannel, 1, u"Failed to create structure: type %d does not fit on tile %d\n",
                   int(params.type), params.ti.i);
        return nullptr;
    }
    // From here on the creators work with this copy, in which a missing owner has already been
    // replaced; params.pPlayer itself may still be null.
    SCreateParams create(params.type, params.ti, params.pPlayer ? params.pPlayer : g_pNeutralPlayer);
    // A set pLoadParams also tells a creator that the object comes from a record.
    // CTower::InitTower, for one, then leaves out the default facing of a new tower.
    create.pLoadParams = params.pIn;
    if (params.type == MO_PIPE)
    {
        // A pipe reads its record only when it is made; one already there keeps its own.
        if (!params.ti.IsOnMap() || params.ti.GetGameTile()->FindObjectWithCast(47, false))
            return nullptr;
        return CPipe::CreateFromRecord(create);
    }
    // The sites are tested as one inclusive range, so a further kind of site has to be numbered
    // between these two to be made here.
    if (params.type >= MO_GAS_SITE && params.type <= MO_SUPER_TOXIC_SITE)
    {
        CMapObj* pSite = CreateSiteMapObj(params.type, create);
        // The creator hands back a general CMapObj, so null is tested before the cast is called on
        // it.
        return pSite ? pSite->CastToStructure() : nullptr;
    }
    switch (params.type)
    {
    case MO_HUT:
        return CHut::CreateFromRecord(create);
    case MO_WALL:
    case MO_MACHINE_WALL:
        return CWall::Create(create);
    case MO_ROAD:
        // A road reads its record only when it is made; a tile that has one keeps it.
        if (!params.ti.IsOnMap() || params.ti.GetGameTile()->CheckTileFlag(TF_ROAD))
            return nullptr;
        return CRoad::Create(create);
    default:
        break;
    }
    // The type is tested before the call so that an unsupported one ends in a quiet null.
    // CreateStructureOfType would trace it as a failure.
    if (params.type == MO_GATE || IsBuildingType(params.type))
        return CreateStructureOfType(create);
    return nullptr;
}

// Call this before the first structure of a game is made, as it empties the tables that structures
// are entered in. The resets come first, and the handlers and hooks are installed on top of the
// cleared state.
void InitStructureModule()
{
    CStructure::ResetStructures();
    CPipeNetwork::ResetNumbering();
    CResearchSite::ResetAvailableSites();
    CBuilding::InstallEventHandlers();
    CFactory::InitFactoryModule();
    CRemoteViewing::InitRemoteViewingModule();
    CWarpGate::InitWarpGateModule();
    InstallConstructionHooks();
    CPipeNetwork::InstallEventHandlers();
    CFountain::InstallUnitHooks();
}

} // namespace Game
