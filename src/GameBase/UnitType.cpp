/*
 * Turns unit and weapon types into names, names back into unit types, and a unit type into its
 * default design or a counter unit. Both name tables put "Unknown" at index 0, so each look-up
 * adds 1 to the type. The same tables feed the widened texts, which need no string object, and the
 * strings that GetThreadUnitName makes on demand for each thread. FindUnitTypeByName runs the
 * other way, through a checksum map built from the untranslated names.
 */
#include "GameBase/UnitType.h"

#include "GameBase/LowerCase.h"

#include "outside/Base/Assert.h"
#include "outside/Base/Printf.h"
#include "outside/Base/Random.h"

#include <map>
#include <string_view>

namespace Game
{

// These stay null until the default designs are built, so GetUnitDesign has nothing to return
// before then. Some names differ from the type they serve: g_pdesignBasicTank belongs to
// U_TANK_CAR and g_pdesignShotgun to U_PEACEKEEPER.
CDesign* g_pdesignFlameBike = nullptr;
CDesign* g_pdesignGatBike = nullptr;
CDesign* g_pdesignFlameCar = nullptr;
CDesign* g_pdesignGatCar = nullptr;
CDesign* g_pdesignBasicTank = nullptr;
CDesign* g_pdesignSuperTank = nullptr;
CDesign* g_pdesignFlameTank = nullptr;
CDesign* g_pdesignDumpTruck = nullptr;
CDesign* g_pdesignSemi = nullptr;
CDesign* g_pdesignFireTruck = nullptr;
CDesign* g_pdesignMechanic = nullptr;
CDesign* g_pdesignShotgun = nullptr;
CDesign* g_pdesignStinger = nullptr;
CDesign* g_pdesignGunship = nullptr;
CDesign* g_pdesignZeppelin = nullptr;
CDesign* g_pdesignRoach = nullptr;
CDesign* g_pdesignThrall = nullptr;
CDesign* g_pdesignMindblaster = nullptr;
CDesign* g_pdesignProtec = nullptr;
CDesign* g_pdesignBrawler = nullptr;
CDesign* g_pdesignSuperBrawler = nullptr;
CDesign* g_pdesignKarkino = nullptr;
CDesign* g_pdesignExtender = nullptr;
CDesign* g_pdesignAmplicon = nullptr;
CDesign* g_pdesignChieftain = nullptr;
CDesign* g_pdesignGateTwins = nullptr;
CDesign* g_pdesignGateTwin = nullptr;

namespace
{

// Indexed by type + 1.
constexpr const char* s_apszUnitNames[U_TOTAL + 1] = {
    "Unknown",    "Flame Bike",    "Gatling Bike", "Flame Car",  "Gatling Car", "Tank Car",     "Super Tank",
    "Flame Tank", "Dump Truck",    "Semi",         "Fire Truck", "Subjugator",  "Mechanic",     "Peacekeeper",
    "Stinger",    "Gunship",       "Zeppelin",     "Roach",      "Thrall",      "Mind Blaster", "Protec",
    "Brawler",    "Super Brawler", "Shaman",       "Karkino",    "Extender",    "Amplicon",     "Chieftain",
    "Gate Twins", "Gate Twin",     "Lightning",    "Scooter",    "Prowler",     "Prowler Peon", "Warship",
    "Glider",     "Ballon",
};

// Takes a table index, not a unit type. It is used twice below, to add up the lengths and to copy
// the characters, so both see the same names.
constexpr auto c_unitName = [](int i) { return std::string_view(s_apszUnitNames[i]); };
// The untranslated names' characters (GetUnitNameText).
constexpr Base::TWidenedNames<U_TOTAL + 1, Base::TotalNamesLength(U_TOTAL + 1, c_unitName)> s_unitNameTexts{c_unitName};

// Also indexed by type + 1, so the order must follow W_TYPE: W_LASER is 10 and its name stands at
// index 11. A new type needs its name at the matching place, or the later names shift.
constexpr const char* s_apszWeaponNames[W_TOTAL + 1] = {
    "Unknown",   "Gatling",  "Cannon",   "Stinger", "Artillery", "Missile", "MindBlaster",
    "Acid Bomb", "Amplicon", "Extender", "Fear",    "Laser",     "Net",     "Pipe Torpedo",
    "Super Gun", "Flame",    "Brawler",  "Roach",   "Shotgun",   "Drill",
};

constexpr auto c_weaponName = [](int i) { return std::string_view(s_apszWeaponNames[i]); };
// The weapon names' characters (GetWeaponNameText).
constexpr Base::TWidenedNames<W_TOTAL + 1, Base::TotalNamesLength(W_TOTAL + 1, c_weaponName)>
    s_weaponNameTexts{c_weaponName};

// CRC of each lower-cased unit name (as wide text) to the unit type; the names are distinct,
// so one type per checksum, and a hit is confirmed against the name itself.
const std::map<uint32_t, U_TYPE>& GetUnitNameCrcs()
{
    // Built once at the first call; the language makes that initialisation thread-safe, and the
    // map is only read afterwards.
    static const std::map<uint32_t, U_TYPE> s_map = []
    {
        std::map<uint32_t, U_TYPE> map;
        // Starting at 0 leaves "Unknown" out of the map, so that text is not found as a unit name.
        for (int type = 0; type < U_TOTAL; ++type)
        {
            // The untranslated name keeps the keys independent of the player's language.
            const Base::CString strLower = LowerCaseCopy(GetUnitName(U_TYPE(type), false));
            map.emplace(strLower.GetHash(), U_TYPE(type));
        }
        return map;
    }();
    return s_map;
}

} // namespace

const char* GetWeaponName(W_TYPE type)
{
    BASE_ASSERT(type >= W_UNKNOWN && type < W_TOTAL);
    // Where the assertion lets execution go on, this keeps the index inside the table: W_TOTAL
    // would otherwise read index 20 of 20 entries.
    if (type < W_UNKNOWN || type >= W_TOTAL)
        return s_apszWeaponNames[0];
    return s_apszWeaponNames[type + 1];
}

// The view points into static storage, so it stays valid for the whole run and may be read from
// any thread.
std::u16string_view GetWeaponNameText(W_TYPE type)
{
    BASE_ASSERT(type >= W_UNKNOWN && type < W_TOTAL);
    const int iName = (type < W_UNKNOWN || type >= W_TOTAL) ? 0 : type + 1;
    return {s_weaponNameTexts.Text(iName), size_t(s_weaponNameTexts.Length(iName))};
}

// The reference belongs to the calling thread and must not be passed to another one. Out-of-range
// types share slot 0 with U_UNKNOWN.
const Base::CString& GetThreadUnitName(U_TYPE type, bool bTranslate)
{
    BASE_ASSERT(type >= U_UNKNOWN && type < U_TOTAL);
    const int iName = (type >= U_UNKNOWN && type < U_TOTAL) ? type + 1 : 0;
    // Traced at every hit: each name is made once and shared. Strings count their sharers without
    // a guard, so each thread keeps its own.
    thread_local Base::CString s_astrNames[2][U_TOTAL + 1];
    // Row 0 holds the untranslated names and row 1 the translated ones, so the two never overwrite
    // each other.
    Base::CString& str = s_astrNames[bTranslate ? 1 : 0][iName];
    // An empty string marks a name not converted yet. A filled slot is not converted again, so a
    // translated name keeps the language it was first made in.
    if (str.IsEmpty())
        str.SetFromAnsi(s_apszUnitNames[iName], bTranslate);
    return str;
}

std::u16string_view GetUnitNameText(U_TYPE type)
{
    BASE_ASSERT(type >= U_UNKNOWN && type < U_TOTAL);
    const int iName = (type >= U_UNKNOWN && type < U_TOTAL) ? type + 1 : 0;
    return {s_unitNameTexts.Text(iName), size_t(s_unitNameTexts.Length(iName))};
}

Base::CString GetUnitName(U_TYPE type, bool bTranslate)
{
    return GetThreadUnitName(type, bTranslate);
}

// Depends on the numeric order of U_TYPE: 16 to 29 count except 24, plus 12 and 13. U_SHAMAN (22)
// is organic, U_GUNSHIP (14) and U_SCOOTER (30) are not. A type inserted between U_ROACH and
// U_LIGHTNING becomes organic unless excluded here.
bool IsOrganicHull(U_TYPE type)
{
    return type == U_PEACEKEEPER || type == U_STINGER ||
           (type >= U_ROACH && type <= U_LIGHTNING && type != U_EXTENDER);
}

CDesign* GetUnitDesign(U_TYPE type)
{
    switch (type)
    {
    case U_FLAME_BIKE:
        return g_pdesignFlameBike;
    case U_GATLING_BIKE:
        return g_pdesignGatBike;
    case U_FLAME_CAR:
        return g_pdesignFlameCar;
    case U_GATLING_CAR:
        return g_pdesignGatCar;
    case U_TANK_CAR:
        return g_pdesignBasicTank;
    case U_SUPER_TANK:
        return g_pdesignSuperTank;
    case U_FLAME_TANK:
        return g_pdesignFlameTank;
    case U_DUMP_TRUCK:
        return g_pdesignDumpTruck;
    case U_SEMI:
        return g_pdesignSemi;
    case U_FIRE_TRUCK:
        return g_pdesignFireTruck;
    case U_MECHANIC:
        return g_pdesignMechanic;
    case U_PEACEKEEPER:
        return g_pdesignShotgun;
    case U_STINGER:
        return g_pdesignStinger;
    case U_GUNSHIP:
        return g_pdesignGunship;
    case U_ZEPPELIN:
        return g_pdesignZeppelin;
    case U_ROACH:
        return g_pdesignRoach;
    case U_THRALL:
        return g_pdesignThrall;
    case U_MIND_BLASTER:
        return g_pdesignMindblaster;
    case U_PROTEC:
        return g_pdesignProtec;
    case U_BRAWLER:
        return g_pdesignBrawler;
    case U_SUPER_BRAWLER:
        return g_pdesignSuperBrawler;
    case U_KARKINO:
        return g_pdesignKarkino;
    case U_EXTENDER:
        return g_pdesignExtender;
    case U_AMPLICON:
        return g_pdesignAmplicon;
    case U_CHIEFTAIN:
        return g_pdesignChieftain;
    case U_GATE_TWINS:
        return g_pdesignGateTwins;
    case U_GATE_TWIN:
        return g_pdesignGateTwin;
    // Types without a default design, such as U_SUBJUGATOR, U_SHAMAN and U_LIGHTNING, end here.
    // Callers must expect null.
    default:
        return nullptr;
    }
}

// The caller lower-cases the name first; it is not folded here. The checksum only picks a
// candidate, and the comparison at the end decides.
U_TYPE FindUnitTypeByName(const Base::CString& strLowerName)
{
    const auto& map = GetUnitNameCrcs();
    const auto it = map.find(strLowerName.GetHash());
    if (it == map.end())
        return U_UNKNOWN;
    // A checksum collision with another text must not resolve to this type.
    return LowerCaseCopy(GetUnitName(it->second, false)) == strLowerName ? it->second : U_UNKNOWN;
}

// A call draws from rng at most once. Adding or dropping a draw shifts every later number taken
// from the same generator.
U_TYPE GetCounterUnit(U_TYPE enemy, RACE_TYPE race, Base::CRandomNumberGenerator& rng)
{
    if (race == RT_HUMAN)
    {
        switch (enemy)
        {
        case U_FLAME_BIKE:
        {
            // One draw decides between three answers: 0.1 gives the Gunship, 0.3 the Fire Truck
            // and 0.7 the Gatling Car. Drawing again for the second test would change the odds.
            const float r = rng.Random(1.0f);
            return r < 0.2f ? U_GUNSHIP : (r < 0.4f ? U_FIRE_TRUCK : U_GATLING_CAR);
        }
        case U_FLAME_CAR:
        case U_GATLING_CAR:
            return U_TANK_CAR;
        case U_TANK_CAR:
        case U_SUPER_TANK:
        case U_ROACH:
        case U_BRAWLER:
            return U_GUNSHIP;
        case U_FLAME_TANK:
            return rng.Random(1.0f) < 0.3f ? U_FIRE_TRUCK : U_GUNSHIP;
        case U_SEMI:
        case U_AMPLICON:
            return U_FLAME_BIKE;
        // Also answers for U_UNKNOWN, so a human player gets a buildable type whatever the enemy
        // is.
        default:
            return U_GATLING_CAR;
        }
    }
    if (race == RT_MUTANT)
    {
        switch (enemy)
        {
        case U_FLAME_CAR:
            return U_KARKINO;
        case U_GATLING_CAR:
        case U_PEACEKEEPER:
        case U_GUNSHIP:
        case U_EXTENDER:
            return U_AMPLICON;
        case U_TANK_CAR:
        case U_SUPER_TANK:
            return rng.Random(1.0f) < 0.2f ? U_KARKINO : U_MIND_BLASTER;
        case U_FLAME_TANK:
            return rng.Random(1.0f) < 0.4f ? U_KARKINO : U_BRAWLER;
        case U_SEMI:
            return U_BRAWLER;
        case U_FIRE_TRUCK:
        case U_STINGER:
        case U_ZEPPELIN:
        case U_PROTEC:
        case U_BRAWLER:
        case U_KARKINO:
            return U_MIND_BLASTER;
        case U_AMPLICON:
            return rng.Random(1.0f) < 0.4f ? U_MIND_BLASTER : U_BRAWLER;
        // The mutant fallback, reached for U_FLAME_BIKE, U_ROACH and U_UNKNOWN among others.
        default:
            return U_EXTENDER;
        }
    }
    // Reached for a race that is neither human nor mutant; the caller then gets U_UNKNOWN, which
    // is no unit to build.
    BASE_ASSERT_TEXT(false, "0");
    return U_UNKNOWN;
}

} // namespace Game
