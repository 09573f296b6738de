/*
 * Keeps two tables indexed by U_TYPE, one of default designs and one of creators, and joins them.
 * RegisterUnitKindCreator may fill a creator row at any time, but a design sees the change only
 * when InstallUnitKindCreators copies the rows into the designs' m_pfnCreate. That call therefore
 * has to come after the designs exist, and it also sets up the super shot, Amplicon and taunt shot
 * hooks. The lookups by type answer null for a type out of range.
 */
#include "Game/Units/UnitCatalogue.h"

#include "Game/GameHooks.h"
#include "Game/Units/Amplicon.h"
#include "Game/Units/AuraUnits.h"
#include "Game/Units/Bike.h"
#include "Game/Units/Chieftain.h"
#include "Game/Units/Brawler.h"
#include "Game/Units/DisruptionUnits.h"
#include "Game/Units/FireTruck.h"
#include "Game/Units/GateTwins.h"
#include "Game/Units/Mechanic.h"
#include "Game/Units/Roach.h"
#include "Game/Units/SuperTank.h"
#include "Game/Units/Vehicles.h"
#include "Game/Units/Zeppelin.h"
#include "outside/Base/Assert.h"

namespace Game
{

namespace
{

// The exported reference of each unit type's default design, by type; null for the types that
// have a name and no design.
CDesign** const s_appDefaultDesigns[U_TOTAL] = {
    &g_pdesignFlameBike,  &g_pdesignGatBike,     &g_pdesignFlameCar,    &g_pdesignGatCar,     &g_pdesignBasicTank,
    &g_pdesignSuperTank,  &g_pdesignFlameTank,   &g_pdesignDumpTruck,   &g_pdesignSemi,       &g_pdesignFireTruck,
    nullptr,              &g_pdesignMechanic,    &g_pdesignShotgun,     &g_pdesignStinger,    &g_pdesignGunship,
    &g_pdesignZeppelin,   &g_pdesignRoach,       &g_pdesignThrall,      &g_pdesignMindblaster, &g_pdesignProtec,
    &g_pdesignBrawler,    &g_pdesignSuperBrawler, nullptr,              &g_pdesignKarkino,    &g_pdesignExtender,
    &g_pdesignAmplicon,   &g_pdesignChieftain,   &g_pdesignGateTwins,   &g_pdesignGateTwin,   nullptr,
    nullptr,              nullptr,               nullptr,               nullptr,              nullptr,
    nullptr,
};

// Starts out all null. A null row is a valid state that reaches the design as a null m_pfnCreate.
PFN_CREATE_UNIT s_apfnCreators[U_TOTAL] = {};

bool IsUnitType(U_TYPE type)
{
    // The range is returned as well as asserted, so the callers skip the table access wherever
    // execution carries on past the assertion.
    BASE_ASSERT_TEXT(type >= 0 && type < U_TOTAL, "type >= 0 && type < U_TOTAL");
    return type >= 0 && type < U_TOTAL;
}

} // namespace

void RegisterUnitKindCreator(U_TYPE type, PFN_CREATE_UNIT pfnCreate)
{
    if (IsUnitType(type))
        s_apfnCreators[type] = pfnCreate;
}

PFN_CREATE_UNIT GetUnitKindCreator(U_TYPE type)
{
    return IsUnitType(type) ? s_apfnCreators[type] : nullptr;
}

CDesign* GetUnitKindDesign(U_TYPE type)
{
    // Two nulls are possible: the table row, for a type with no design, and the exported pointer
    // it refers to, while that design has not been built. The row is tested before it is followed.
    return IsUnitType(type) && s_appDefaultDesigns[type] ? *s_appDefaultDesigns[type] : nullptr;
}

void InstallUnitKindCreators()
{
    // The kinds this library builds fill their rows unless a creator was registered for them.
    static const struct
    {
        U_TYPE type;
        PFN_CREATE_UNIT pfnCreate;
    } s_aKinds[] = {
        {U_FLAME_BIKE, &CBikeImpl::Create},          {U_GATLING_BIKE, &CBikeImpl::Create},
        {U_TANK_CAR, &CTankImpl::Create},            {U_SUPER_TANK, &CSuperTankImpl::Create},
        {U_FLAME_TANK, &CTankImpl::Create},          {U_SEMI, &CSemiImpl::Create},
        {U_FIRE_TRUCK, &CFireTruckImpl::Create},     {U_PEACEKEEPER, &CSoldierImpl::Create},
        {U_STINGER, &CSoldierImpl::Create},          {U_GUNSHIP, &CGunshipImpl::Create},
        {U_MIND_BLASTER, &CMindblasterImpl::Create}, {U_BRAWLER, &CBrawlerImpl::Create},
        {U_SUPER_BRAWLER, &CBrawlerImpl::Create},    {U_MECHANIC, &CMechanicImpl::Create},
        {U_CHIEFTAIN, &CChieftainImpl::Create},      {U_EXTENDER, &CExtenderImpl::Create},
        {U_KARKINO, &CKarkinoImpl::Create},          {U_PROTEC, &CProtecImpl::Create},
        {U_AMPLICON, &CAmpliconImpl::Create},        {U_ROACH, &CRoachImpl::Create},
        {U_ZEPPELIN, &CZeppelinImpl::Create},        {U_GATE_TWINS, &CGateTwinImpl::Create},
        {U_GATE_TWIN, &CGateTwinImpl::Create},
    };
    // Only empty rows are filled, so a creator registered earlier wins and a second call leaves
    // the rows as they are. A listed kind whose row was set back to null gets its creator from
    // this list again.
    for (const auto& kind : s_aKinds)
        if (!s_apfnCreators[kind.type])
            s_apfnCreators[kind.type] = kind.pfnCreate;
    // The launchers ask the kinds through these.
    g_pfnConsumeSuperShot = &IsSuperShot;
    InstallAmpliconHooks();
    InstallTauntShotCreator();
    // Each existing design is written, even from a null row, so a creator left in a design from
    // before is replaced and not kept.
    for (int type = 0; type < U_TOTAL; ++type)
        if (CDesign* pDesign = GetUnitKindDesign(U_TYPE(type)))
            pDesign->m_pfnCreate = s_apfnCreators[type];
}

} // namespace Game
