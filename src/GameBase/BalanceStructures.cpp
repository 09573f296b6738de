// The built-in structure values and footprints, written before the structure sections are read.
// A section replaces the values it has keys for; no key changes a footprint.
#include "GameBase/Balance.h"

#include <initializer_list>

namespace Game
{

namespace
{

// Writes the starting cost, hit points, build time, power values and footprint of the structures
// from tables of rows. WriteBuiltInStructureValues sets the order, WriteRow applies one row and
// AppendShape adds its footprint offset by offset. The pipe row must come first, because rows
// priced in pipes multiply the pipe's cost as it stands when they are written. Between the groups
// an optional callback is told which step has been reached.
struct SOffset
{
    int dx;
    int dy;
};

using Shape = std::initializer_list<SOffset>;

// Holds the same eight neighbours as s_gridRing in another order, and AppendShape adds extensions
// in list order, so swapping one for the other changes the order of the footprint. The three cross
// shapes differ from each other in the same way.
const Shape s_ring = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {-1, 1}, {-1, -1}, {1, -1}, {1, 1}};
const Shape s_gridRing = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
// Together with the origin these offsets make a 2 by 2 block. s_mechanicDepot covers the same
// cells in reverse order.
const Shape s_corner = {{0, -1}, {1, -1}, {1, 0}};
// Rows without a footprint point here instead of at null, since WriteRow dereferences pShape
// without a test. An empty list adds nothing.
const Shape s_none = {};
// Extends s_ring for the gate. The origin, the 8 ring cells and these 7 make 16 cells, a 4 by 4
// block running from -1 to 2 both ways.
const Shape s_gateTail = {{2, -1}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {-1, 2}};
const Shape s_refinery = {{-1, 0}, {1, 0}, {0, 1}};
const Shape s_up = {{0, -1}};
const Shape s_down = {{0, 1}};
const Shape s_left = {{-1, 0}};
const Shape s_cross = {{0, -1}, {0, 1}, {1, 0}, {-1, 0}};
const Shape s_crossDownFirst = {{0, 1}, {-1, 0}, {1, 0}, {0, -1}};
const Shape s_crossSides = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
const Shape s_downUp = {{0, 1}, {0, -1}};
const Shape s_mechanicDepot = {{1, 0}, {1, -1}, {0, -1}};
const Shape s_warpResearch = {{0, -1}, {-1, -1}, {-1, 0}};
// With the origin this is a block 3 wide and 2 high.
const Shape s_garage = {{-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
// The full ring without {0, -1}, which leaves a gap in the middle of that side.
const Shape s_bigFactory = {{-1, 0}, {0, 1}, {-1, 1}, {-1, -1}, {1, -1}, {1, 0}, {1, 1}};
const Shape s_chamber = {{0, -1}, {0, 1}, {1, 1}};
const Shape s_roachBeacon = {{0, 1}, {1, 1}, {1, 0}};
const Shape s_remoteViewing = {{-1, 0}, {0, -1}, {1, 0}};
const Shape s_powerPlant = {{0, -1}, {0, 1}, {-1, 0}};

// Honoured for the cost, the build time and the power priority only. The value lies far from every
// number in the tables, so 0 remains a real entry.
constexpr int c_nKeep = -1000000; // the field keeps its construction value

// One built-in row. A cost of nPipes > 0 is that many pipe costs; bLayoutFirst appends the
// footprint before the cost is set (so the pipes under it are counted, as for the Hut).
struct SRow
{
    MO_TYPE type;
    // Ignored when nPipes is above 0.
    int nCost;
    int nPipes;
    // Any negative value keeps the present hit points; 0 is written.
    float fHitPoints;
    int ticksBuild;
    // Has no keep value: what stands in the row is stored, as with nPowerUse.
    float fAttackee;
    int nPowerPriority;
    int nPowerUse;
    // Must not be null. The shapes live as long as the program, so a row can hold their address.
    const Shape* pShape;
    bool bLayoutFirst;
};

void AppendShape(SBalance& balance, MO_TYPE type, const Shape& shape)
{
    // Extensions are added to those already present and nothing is cleared. The gate relies on
    // this to take two shapes, and writing a row twice would double its footprint.
    for (const SOffset& o : shape)
        balance.AddStructureExtension(type, SExtensionLayout{o.dx, o.dy, 0.5f});
}

void WriteRow(SBalance& balance, const SRow& row)
{
    // This reference is used again after the calls that add extensions and set the cost, so
    // neither may move the structure's storage.
    SStructureBalance& s = balance.GetStructure(row.type);
    if (row.bLayoutFirst)
        AppendShape(balance, row.type, *row.pShape);
    // With a pipe cost of 1, a row of 4 pipes costs 4. The product is formed in 64 bits, so a
    // large pipe cost cannot overflow int before SetStructureCost sees it.
    if (row.nPipes > 0)
        balance.SetStructureCost(row.type, int64_t(row.nPipes) * balance.GetStructure(MO_PIPE).nGrunkCost);
    else if (row.nCost != c_nKeep)
        balance.SetStructureCost(row.type, row.nCost);
    // Tests the sign and not equality with c_fKeepHp, so no exact float comparison is needed.
    if (row.fHitPoints >= 0.0f)
        s.fHitPoints = row.fHitPoints;
    if (row.ticksBuild != c_nKeep)
        s.ticksBuildTime = row.ticksBuild;
    s.fAttackeeParam = row.fAttackee;
    if (row.nPowerPriority != c_nKeep)
        s.nPowerPriority = row.nPowerPriority;
    s.m_aPowerRequirement = row.nPowerUse;
    // The opposite of the test at the top, so the footprint is appended exactly once for each
    // call.
    if (!row.bLayoutFirst)
        AppendShape(balance, row.type, *row.pShape);
}

// Used by the hut row, whose hit points are left as they are.
const float c_fKeepHp = -1.0f;

// The buildings after the footprints of types 41 and 42, in type order.
const SRow s_aBuildingRows[] = {
    {MO_SALVAGE_YARD, 20, 0, 5000.0f, 1500, 10.0f, 10, 10, &s_ring, false},
    {MO_DISPOSAL, 30, 0, 1500.0f, 1000, 1.0f, 10, 5, &s_none, false},
    {MO_RECYCLER, 40, 0, 3000.0f, 1000, 1.0f, 10, 10, &s_none, false},
    {MO_REFINERY, 100, 0, 3000.0f, 2500, 1.0f, 11, 10, &s_refinery, false},
    {MO_GAS_PUMP, 100, 0, 3000.0f, 2000, 1.0f, 10, 10, &s_none, false},
    {MO_CAPTURED_HUT, 50, 0, 2000.0f, 1500, 1.0f, 0, 0, &s_corner, false},
    {MO_TOWER, 35, 0, 5000.0f, 6000, 1.0f, 12, 20, &s_none, false},
    {MO_SUPER_GUN, 250, 0, 1500.0f, 36000, 10.0f, 5, 180, &s_up, false},
    {MO_PIPE_TORPEDO, 200, 0, 2000.0f, 24000, 1.0f, 5, 90, &s_none, false},
    {MO_LASER_TOWER, 30, 0, 5000.0f, 6000, 1.0f, 12, 25, &s_none, false},
    {MO_FOUNTAIN, 20, 0, 3000.0f, 12000, 50.0f, 50, 90, &s_none, false},
    {MO_FIRE_DOME, 20, 0, 3000.0f, 12000, 50.0f, 50, 90, &s_none, false},
    {MO_REPAIR_STATION, 0, 4, 2500.0f, 3000, 1.0f, 15, 25, &s_corner, false},
    {MO_WATCH_TOWER, 3, 0, 2000.0f, 1000, 1.0f, 5, 0, &s_none, false},
    {MO_TRACTION_PLANT, 20, 0, 2000.0f, 2000, 1.0f, 10, 10, &s_none, false},
    {MO_DETECTION_FACILITY, 20, 0, 3000.0f, 2000, 1.0f, 10, 10, &s_none, false},
    {MO_CLOAK_PLANT, 40, 0, 2000.0f, 22000, 1.0f, 10, 10, &s_none, false},
    {MO_RADAR_STATION, 20, 0, 2000.0f, 22000, 1.0f, 10, 10, &s_none, false},
    {MO_FLAME_TOWER, 0, 4, 5000.0f, c_nKeep, 50.0f, 35, 45, &s_corner, true},
    {MO_FLAK_TOWER, 0, 1, 5000.0f, c_nKeep, 50.0f, 35, 45, &s_none, false},
    {MO_KINETIC_DAMAGE_UPGRADE, 20, 0, 2000.0f, 3000, 1.0f, 10, 15, &s_down, false},
    {MO_KINETIC_RANGE_UPGRADE, 20, 0, 2000.0f, 6000, 1.0f, 10, 15, &s_down, false},
    {MO_COMBUSTIVE_DAMAGE_UPGRADE, 20, 0, 2000.0f, 3000, 1.0f, 10, 15, &s_cross, false},
    {MO_COMBUSTIVE_RANGE_UPGRADE, 20, 0, 2000.0f, 6000, 1.0f, 10, 15, &s_none, false},
    {MO_COMBUSTIVE_AREA_UPGRADE, 20, 0, 2000.0f, 6000, 1.0f, 10, 15, &s_ring, false},
    {MO_AMPLICON_UPGRADE, 20, 0, 2000.0f, 3000, 1.0f, 10, 15, &s_none, false},
    {MO_EXTENDER_UPGRADE, 20, 0, 2000.0f, 3000, 1.0f, 10, 15, &s_downUp, false},
    {MO_KARKINO_UPGRADE, 20, 0, 2500.0f, 3000, 1.0f, 10, 15, &s_cross, false},
    {MO_CHIEFTAIN_UPGRADE, 20, 0, 2000.0f, 3000, 1.0f, 10, 15, &s_crossDownFirst, false},
    {MO_FIRE_STATION, 15, 0, 2000.0f, 2000, 1.0f, 10, 10, &s_crossSides, false},
    {MO_MECHANIC_DEPOT, 20, 0, 2500.0f, 3000, 1.0f, 10, 15, &s_mechanicDepot, false},
    {MO_NITRO_LAB, 20, 0, 1500.0f, 3000, 1.0f, 10, 10, &s_none, false},
    {MO_RUN_AND_GUN_RESEARCH, 20, 0, 2000.0f, 3000, 1.0f, 10, 15, &s_corner, false},
    {MO_WARP_RESEARCH, 20, 0, 2000.0f, 2000, 1.0f, 10, 10, &s_warpResearch, false},
    {MO_METABOLIC_RESEARCH, 20, 0, 1500.0f, 3000, 1.0f, 10, 10, &s_none, false},
    {MO_BIKE_SHOP, 20, 0, 2000.0f, 6000, 1.0f, 10, 10, &s_none, false},
    {MO_GARAGE, 20, 0, 2000.0f, 2500, 1.0f, 20, 20, &s_garage, false},
    {MO_ADVANCED_GARAGE, 30, 0, 2500.0f, 3000, 1.0f, 15, 25, &s_bigFactory, false},
    {MO_HUMAN_CHAMBER, 0, 4, 2500.0f, 3000, 1.0f, 15, 25, &s_corner, false},
    {MO_BARRACKS, 0, 4, 2500.0f, 3000, 1.0f, 15, 25, &s_corner, false},
    {MO_TRUCK_STOP, 20, 0, 2000.0f, 12000, 1.0f, 10, 10, &s_none, false},
    {MO_BALLISTICS_CENTER, 25, 0, 2000.0f, 7500, 1.0f, 10, 10, &s_none, false},
    {MO_ARTILLERY_INSTALLATION, 40, 0, 2000.0f, 7500, 1.0f, 10, 10, &s_left, false},
    {MO_CORRECTIONAL_INSTITUTION, 25, 0, 3000.0f, 3500, 1.0f, 10, 10, &s_none, false},
    {MO_ROCKETRY_LAB, 20, 0, 2000.0f, 5000, 1.0f, 10, 10, &s_none, false},
    {MO_ENGINEERING_RESEARCH, 20, 0, 1500.0f, 10000, 5.0f, 6, 20, &s_ring, false},
    {MO_CHAMBER, 20, 0, 2000.0f, 2500, 1.0f, 20, 40, &s_chamber, false},
    {MO_TEMPLE, 35, 0, 2500.0f, 4000, 1.0f, 15, 40, &s_ring, false},
    {MO_ROACH_BEACON, 100, 0, 2500.0f, 3000, 1.0f, 10, 40, &s_roachBeacon, false},
    {MO_REMOTE_VIEWING, 20, 0, 1500.0f, 2000, 1.0f, 10, 10, &s_remoteViewing, false},
    {MO_WARP_ADD_ON, 20, 0, 1500.0f, 500, 1.0f, 10, 10, &s_none, false},
    {MO_PROTEC_UPGRADE, 20, 0, 2500.0f, 3000, 1.0f, 10, 15, &s_none, false},
    {MO_ADVANCED_MATERIALS_LAB, 50, 0, 2000.0f, 2000, 1.0f, 10, 20, &s_none, false},
    {MO_ADVANCED_WEAPON_SYSTEMS, 20, 0, 2500.0f, 3000, 1.0f, 10, 15, &s_none, false},
    {MO_MUTANT_GARAGE, 35, 0, 2500.0f, 3000, 1.0f, 15, 25, &s_ring, false},
    {MO_MUTANT_TECH_CENTER, 20, 0, 5000.0f, 1500, 10.0f, 0, 0, &s_ring, false},
    {MO_HUMAN_TECH_CENTER, 20, 0, 5000.0f, 1500, 10.0f, 0, 0, &s_ring, false},
    {MO_SCOOTER_FACTORY, 15, 0, 3000.0f, 6000, 1.0f, 10, 10, &s_none, false},
    {MO_PROWLER_FACTORY, 20, 0, 3000.0f, 6500, 1.0f, 10, 10, &s_none, false},
    {MO_WARSHIP_FACTORY, 25, 0, 3000.0f, 7000, 1.0f, 10, 10, &s_none, false},
    {MO_PROTOTYPE_PLANT, 20, 0, 3000.0f, 5000, 1.0f, 10, 10, &s_none, false},
    {MO_OPTICS_LAB, 25, 0, 3000.0f, 5000, 1.0f, 10, 10, &s_none, false},
    {MO_CLOAKING_LAMP, 20, 0, 2000.0f, 5000, 1.0f, 10, 10, &s_none, false},
};

// Kept apart from the large table because these rows are written after the two tunnel rows. The
// generator costs 4 pipes, so it too depends on the pipe row.
const SRow s_aPowerRows[] = {
    {MO_WINDMILL, 20, 0, 1500.0f, 2000, 2.0f, 0, 0, &s_none, false},
    {MO_POWER_PLANT, 35, 0, 7000.0f, 2000, 2.0f, 0, 0, &s_powerPlant, false},
    {MO_GENERATOR, 0, 4, 3000.0f, 2000, 3.0f, 0, 0, &s_corner, false},
};

// Zeroes three types in a row, starting at the one given, then gives them growing footprints: none
// for the first, a 2 by 2 block for the second and a 3 by 3 block for the third. The three type
// numbers must be consecutive.
void WriteSceneryPass(SBalance& balance, MO_TYPE small)
{
    for (int i = 0; i < 3; ++i)
    {
        const MO_TYPE type = MO_TYPE(small + i);
        SStructureBalance& s = balance.GetStructure(type);
        // The cost and the float below go through setters, while the other values are plain
        // fields. fAttackeeParam is not touched.
        balance.SetStructureCost(type, 0);
        s.nPeople = 0;
        s.fHitPoints = 0.0f;
        balance.SetStructureFloat(type, 0.0f);
        s.ticksBuildTime = 0;
        s.nPowerPriority = 0;
        s.m_aPowerRequirement = 0;
    }
    AppendShape(balance, MO_TYPE(small + 1), s_corner);
    AppendShape(balance, MO_TYPE(small + 2), s_gridRing);
}

} // namespace

void SBalance::WriteBuiltInStructureValues(const std::function<void(BUILT_IN_READ)>& onRead)
{
    auto read = [&](BUILT_IN_READ step)
    {
        // Calling an empty std::function throws, so a caller that passes no callback is served by
        // this test.
        if (onRead)
            onRead(step);
    };

    // First because the hut and the later pipe-priced rows read this cost.
    WriteRow(*this, {MO_PIPE, 1, 0, 750.0f, 75, 1.0f, 1, 0, &s_none, false});
    m_afFixedPart34[2] = 100.0f;
    WriteRow(*this, {MO_ROAD, 0, 0, 8000.0f, 100, 0.0f, 1, 0, &s_none, false});
    // The callback runs at this exact point: the rows above are already written, and the rows
    // below can still overwrite what it does to their structures.
    read(BIR_STEEP_ROADS);
    WriteRow(*this, {MO_WALL, 2, 0, 4000.0f, 600, 1.0f, 1, 0, &s_none, false});
    // The 0 is not the cost, as 4 pipes take its place. The corner is laid before the cost is set.
    WriteRow(*this, {MO_HUT, 0, 4, c_fKeepHp, 100, 1.0f, 1, 0, &s_corner, true});
    WriteRow(*this, {MO_GATE, 10, 0, 12000.0f, 2500, 2.0f, 1, 0, &s_ring, false});
    // Comes after the gate's row, so the tail follows the ring and the gate ends with 15
    // extensions.
    AppendShape(*this, MO_GATE, s_gateTail);
    read(BIR_HUT);

    WriteSceneryPass(*this, MO_GFX_STRUCTURE_SMALL);
    WriteSceneryPass(*this, MO_GFX_GRUNK_STRUCTURE_SMALL);
    WriteRow(*this, {MO_YARD, 0, 0, 500.0f, 0, 0.00001f, 0, 0, &s_none, false});

    // Only footprints are written for these two types; their cost, hit points and other values are
    // left alone here.
    AppendShape(*this, MO_SUPER_TEMPLE, {{0, 1}, {-1, 0}, {1, 0}, {0, -1}});
    AppendShape(*this, MO_SUPER_TANK_FACTORY, s_bigFactory);
    read(BIR_SITES);
    nFixedSites = 20;

    for (const SRow& row : s_aBuildingRows)
        WriteRow(*this, row);

    // Set before the entrance row, which takes it as its build time. Moved below, the row would
    // get the member's earlier value.
    ticksTunnelTime = 3500;
    WriteRow(*this, {MO_TUNNEL_ENTRANCE, 30, 0, 1500.0f, ticksTunnelTime, 1.0f, 5, 90, &s_gridRing, false});
    WriteRow(*this, {MO_TUNNEL_EXIT, 30, 0, 5000.0f, 1000, 1.0f, 0, 0, &s_gridRing, false});
    for (const SRow& row : s_aPowerRows)
        WriteRow(*this, row);
}

} // namespace Game
