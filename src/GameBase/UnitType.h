// Unit types (the kind of a unit's design) and weapon types, with their names and the small
// look-ups that go with them.
#pragma once

#include "GameBase/RaceType.h"
#include "base/CString.h"

#include <cstdint>
#include <string_view>

namespace Base
{
class CRandomNumberGenerator;
}

namespace Game
{

class CDesign;

enum U_TYPE : int32_t
{
    U_UNKNOWN = -1,
    U_FLAME_BIKE = 0,
    U_GATLING_BIKE = 1,
    U_FLAME_CAR = 2,
    U_GATLING_CAR = 3,
    U_TANK_CAR = 4,
    U_SUPER_TANK = 5,
    U_FLAME_TANK = 6,
    U_DUMP_TRUCK = 7,
    U_SEMI = 8,
    U_FIRE_TRUCK = 9,
    U_SUBJUGATOR = 10,
    U_MECHANIC = 11,
    U_PEACEKEEPER = 12,
    U_STINGER = 13,
    U_GUNSHIP = 14,
    U_ZEPPELIN = 15,
    U_ROACH = 16,
    U_THRALL = 17,
    U_MIND_BLASTER = 18,
    U_PROTEC = 19,
    U_BRAWLER = 20,
    U_SUPER_BRAWLER = 21,
    U_SHAMAN = 22,
    U_KARKINO = 23,
    U_EXTENDER = 24,
    U_AMPLICON = 25,
    U_CHIEFTAIN = 26,
    U_GATE_TWINS = 27,
    U_GATE_TWIN = 28,
    U_LIGHTNING = 29,
    U_SCOOTER = 30,
    U_PROWLER = 31,
    U_PROWLER_PEON = 32,
    U_WARSHIP = 33,
    U_GLIDER = 34,
    U_BALLON = 35,
    U_TOTAL = 36,
};

enum W_TYPE : int32_t
{
    W_UNKNOWN = -1,
    W_GATLING = 0,
    W_CANNON = 1,
    W_STINGER = 2,
    W_ARTILLERY = 3,
    W_MISSILE = 4,
    W_MINDBLASTER = 5,
    W_ACID_BOMB = 6,
    W_AMPLICON = 7,
    W_EXTENDER = 8,
    W_FEAR = 9,
    W_LASER = 10,
    W_NET = 11,
    W_PIPE_TORPEDO = 12,
    W_SUPER_GUN = 13,
    W_FLAME = 14,
    W_BRAWLER = 15,
    W_ROACH = 16,
    W_SHOTGUN = 17,
    W_DRILL = 18,
    W_TOTAL = 19,
};

enum WEAPON_SIZE : int32_t
{
    WS_SMALL = 0,
    WS_MEDIUM = 1,
    WS_LARGE = 2,
    WS_TOTAL = 3,
};

// "Gatling", "Cannon", ...; "Unknown" for W_UNKNOWN.
const char* GetWeaponName(W_TYPE type);
// The characters of GetWeaponName(type), widened where the program is compiled.
std::u16string_view GetWeaponNameText(W_TYPE type);
// "Flame Bike", "Gatling Bike", ...; the flag is the translation flag of the conversion.
Base::CString GetUnitName(U_TYPE type, bool bTranslate);
// The same name as this thread keeps it, for as long as the thread lives: appended to traced text
// without a copy of the string.
const Base::CString& GetThreadUnitName(U_TYPE type, bool bTranslate);
// The characters of GetUnitName(type, false), widened where the program is compiled and read by
// every thread (no string of them counts its sharers): traced lines name units at every hit.
std::u16string_view GetUnitNameText(U_TYPE type);
// Peacekeeper, Stinger and the mutant hulls other than the Extender.
bool IsOrganicHull(U_TYPE type);
// The built-in default design of a unit type; null for types without one.
CDesign* GetUnitDesign(U_TYPE type);
// The unit type whose lower-case name is strLowerName; U_UNKNOWN when none.
U_TYPE FindUnitTypeByName(const Base::CString& strLowerName);
// The unit type a player of the race builds against an enemy unit type; draws from rng only
// for the rows whose answer is random.
U_TYPE GetCounterUnit(U_TYPE enemy, RACE_TYPE race, Base::CRandomNumberGenerator& rng);

// References to the built-in default designs, filled when the default designs are built.
extern CDesign* g_pdesignFlameBike;
extern CDesign* g_pdesignGatBike;
extern CDesign* g_pdesignFlameCar;
extern CDesign* g_pdesignGatCar;
extern CDesign* g_pdesignBasicTank;
extern CDesign* g_pdesignSuperTank;
extern CDesign* g_pdesignFlameTank;
extern CDesign* g_pdesignDumpTruck;
extern CDesign* g_pdesignSemi;
extern CDesign* g_pdesignFireTruck;
extern CDesign* g_pdesignMechanic;
extern CDesign* g_pdesignShotgun;
extern CDesign* g_pdesignStinger;
extern CDesign* g_pdesignGunship;
extern CDesign* g_pdesignZeppelin;
extern CDesign* g_pdesignRoach;
extern CDesign* g_pdesignThrall;
extern CDesign* g_pdesignMindblaster;
extern CDesign* g_pdesignProtec;
extern CDesign* g_pdesignBrawler;
extern CDesign* g_pdesignSuperBrawler;
extern CDesign* g_pdesignKarkino;
extern CDesign* g_pdesignExtender;
extern CDesign* g_pdesignAmplicon;
extern CDesign* g_pdesignChieftain;
extern CDesign* g_pdesignGateTwins;
extern CDesign* g_pdesignGateTwin;

} // namespace Game
