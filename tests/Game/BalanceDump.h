// A text dump of every member of the balance record (and of a design), for comparing two loads
// member by member: floats as their bit patterns, designs by their ids, blocks by name and text.
#pragma once

#include "GameBase/Balance.h"
#include "GameBase/Design.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>

namespace GameTest
{

// Writes the float's 32 raw bits in hex behind an "f", so two dumps agree only when the values are
// bit for bit the same, with no rounding to a few decimals. For example 1.0f becomes "f3f800000 ",
// and 0.0f and -0.0f come out apart as "f0 " and "f80000000 ". The trailing space separates the
// value from the next one; the other overloads end the same way.
inline void Dump(std::ostream& os, float f)
{
    uint32_t n = 0;
    // Copying the bytes is the well-defined way to read a float's representation; reading it
    // through a uint32_t pointer would break the aliasing rules.
    std::memcpy(&n, &f, sizeof(n));
    // std::hex stays set on the stream until it is changed, so std::dec must follow at once.
    // Without it, each integer written after the first float would come out in hex.
    os << "f" << std::hex << n << std::dec << ' ';
}

// Takes integers, bools and enums in one template. The constraint keeps floats, pointers and
// structs out, so those go to their own overloads instead of being cast to an integer here.
template <class T>
requires(std::is_integral_v<T> || std::is_enum_v<T>) inline void Dump(std::ostream& os, T n)
{
    // The cast makes one-byte types print as numbers and not as characters, and gives scoped
    // enums, which have no stream operator, a printable form. A bool gives "0 " or "1 ", and a
    // char holding 'A' gives "65 ".
    os << int64_t(n) << ' ';
}

// The quotes keep an empty string visible as "" and show leading or trailing spaces. The text goes
// out as a C string without escaping, so the result is meant to be compared, not parsed back.
inline void Dump(std::ostream& os, const Base::CAnsiString& str)
{
    os << '"' << str.c_str() << "\" ";
}

// Identifies a design by its id, since the address of the same design can differ from one load to
// the next. A null pointer prints as "design#0 ". The contents of the design are not written here,
// so a change inside it doesn't show wherever it is merely pointed to; DumpDesign writes the
// fields.
inline void Dump(std::ostream& os, const Game::CDesign* p)
{
    os << "design#" << (p ? p->GetId() : 0) << ' ';
}

// The pointer form gives only the id, with null as "weapon#0 ". The overload that takes a
// CWeaponDesign by reference writes the fields instead, so whether a member is held by pointer or
// by value decides how much of it lands in the dump.
inline void Dump(std::ostream& os, const Game::CWeaponDesign* p)
{
    os << "weapon#" << (p ? p->GetId() : 0) << ' ';
}

// Catches object pointers that have no closer overload. Conversion to const void* ranks below an
// exact or qualification-only match, so CDesign and CWeaponDesign pointers never end up here. Only
// null or not null is recorded, because an address would make two equal loads look different.
inline void Dump(std::ostream& os, const void* p)
{
    os << (p ? "ptr" : "null") << ' ';
}

// These four are declared ahead of their bodies because the struct overloads below already call
// them for their members, and because containers can nest in one another. A call inside a template
// finds only the overloads declared before that template's body, plus those in the namespaces of
// the argument types. Dump lives in GameTest while the dumped types live in Game, Base and Util,
// so that second route doesn't reach it. An overload for a type held by value in a container must
// therefore stand above the container bodies.
template <class T, size_t N> void Dump(std::ostream& os, const T (&a)[N]);
template <class T> void Dump(std::ostream& os, const Base::TStack<T>& a);
template <class K, class V> void Dump(std::ostream& os, const std::map<K, V>& map);
template <class T> void Dump(std::ostream& os, const Base::TList<T>& list);

// Writes the samples in index order, then the X interval, the scale and, for tables that cache it,
// the total area. Tables of a class derived from CGraphTable2d also arrive here through the base
// reference, unless a closer overload is added.
inline void Dump(std::ostream& os, const Util::CGraphTable2d& t)
{
    os << "table{";
    for (int i = 0; i < t.GetCount(); ++i)
        Dump(os, t.GetValueAt(i));
    // The samples alone don't fix the curve: the same values spread over another X interval are a
    // different table, so the bounds and the scale are written too.
    Dump(os, t.GetStartX());
    Dump(os, t.GetEndX());
    Dump(os, t.GetScale());
    // The pointer form of dynamic_cast gives null for a table of another class, where the
    // reference form would throw. The area is an extra entry at the end, so a plain table and a
    // caching one with equal samples still give different text.
    if (auto* p = dynamic_cast<const Util::CGraphTableWithAreaCache*>(&t))
        Dump(os, p->GetTotalArea());
    os << "} ";
}

// Compares a block by its name and raw text, not by parsed values, so a difference in spacing or
// comments within the text counts as a difference too.
inline void Dump(std::ostream& os, const Base::CSettingsBlock& b)
{
    Dump(os, b.GetName());
    Dump(os, b.GetText());
}

// Writes the length, a colon and then each byte in decimal followed by a comma. The bytes 0x01 and
// 0xFF give "bytes{2:1,255,} ", and an empty buffer gives "bytes{0:} ".
inline void Dump(std::ostream& os, const Base::COutBuffer& b)
{
    // The temporary string is built from exactly the written size, so its size() is that same
    // number; the bytes themselves are written by the loop that follows. The written size must not
    // be negative, as the cast to size_t would turn it into a huge length.
    os << "bytes{" << std::string(b.GetData(), size_t(b.GetWrittenSize())).size() << ':';
    // Each byte passes through uint8_t before int. With a signed char, 0xFF would otherwise print
    // as -1, and without the int it would print as a raw character.
    for (int i = 0; i < b.GetWrittenSize(); ++i)
        os << int(uint8_t(b.GetData()[i])) << ',';
    os << "} ";
}

// As in the other struct overloads here, the fields go out by position and without names. A new
// field has to be added by hand: nothing fails to compile when one is left out, the dump merely
// stops noticing changes in it.
inline void Dump(std::ostream& os, const Game::SRequirements& r)
{
    Dump(os, r.m_bFlag);
    Dump(os, r.m_nGameAge);
    Dump(os, r.m_aTechs);
    Dump(os, r.m_aBuildings);
}

// This overload has to precede the container bodies so that a map or stack with SResearchCost
// elements can find it. The three costs come out in fixed order, so swapping two of these lines
// changes every dump that contains a cost.
inline void Dump(std::ostream& os, const Game::SResearchCost& c)
{
    Dump(os, c.nPrimary);
    Dump(os, c.nGas);
    Dump(os, c.nPeople);
}

// Offsets first, then the third field. No marker surrounds the values, so inside a container each
// layout is simply the next three entries of the sequence.
inline void Dump(std::ostream& os, const Game::SExtensionLayout& e)
{
    Dump(os, e.dx);
    Dump(os, e.dy);
    Dump(os, e.f);
}

// The structure value comes before the unit value. Both are written even when equal, which keeps
// the number of entries per record constant and the positions comparable.
inline void Dump(std::ostream& os, const Game::SAfterburn& a)
{
    Dump(os, a.fStructures);
    Dump(os, a.fUnits);
}

// The two fixed fields are dumped along with the detection range, although their names say nothing
// of a use: the aim is to compare whole records, not just the values whose role is known.
inline void Dump(std::ostream& os, const Game::SDetectorScanBalance& d)
{
    Dump(os, d.afFixed);
    Dump(os, d.nDetectionRange);
    Dump(os, d.anFixed);
}

// Writes the fields shared by the ability shots. The overloads for the derived structs call this
// one first, so a field added here appears in their dumps as well. A derived struct without an
// overload of its own would still compile by binding to this one, and its added fields would then
// be absent from the dump.
inline void Dump(std::ostream& os, const Game::SAbilityShotBalance& s)
{
    Dump(os, s.moShot);
    Dump(os, s.nFlag);
    Dump(os, s.orderType);
    Dump(os, s.tech);
    Dump(os, s.ticksCooldown);
    Dump(os, s.fRange);
    Dump(os, s.fArea);
    Dump(os, s.fShotSpeed);
}

// The shared shot fields come first and the bomb's own follow, so the start of the entry lines up
// with that of a plain SAbilityShotBalance.
inline void Dump(std::ostream& os, const Game::SStickyBombBalance& s)
{
    // The cast to the base selects the overload for the shared fields. Passing s as it is would
    // match this very function best and recurse without end.
    Dump(os, static_cast<const Game::SAbilityShotBalance&>(s));
    Dump(os, s.fDamage);
    Dump(os, s.nUnused);
    Dump(os, s.ticksTimer);
    Dump(os, s.m_accuracyGround);
}

// Built like the sticky bomb's overload: the base fields, then the duration and the field marked
// unused, which is still compared so that a load that fills it differently is noticed.
inline void Dump(std::ostream& os, const Game::SSlownessBalance& s)
{
    // The cast is needed here too, since an uncast s would call this same overload again.
    Dump(os, static_cast<const Game::SAbilityShotBalance&>(s));
    Dump(os, s.ticksDuration);
    Dump(os, s.nUnused);
}

// Writes a structure's whole record, including its nested requirements, costs, designs and
// layouts, each through its own overload. The opening "structure{" and the closing brace let a
// reader find where one structure ends and the next starts when many of them share one long line.
inline void Dump(std::ostream& os, const Game::SStructureBalance& s)
{
    os << "structure{";
    Dump(os, s.nGrunkCost);
    Dump(os, s.nPeople);
    Dump(os, s.fHitPoints);
    Dump(os, s.ticksBuildTime);
    // The current build time is kept in a field of its own beside the base time, so both are
    // written; a load that sets one but not the other shows up as a difference.
    Dump(os, s.ticksBuildTimeCurrent);
    Dump(os, s.nUnused);
    Dump(os, s.fAttackeeParam);
    Dump(os, s.nPowerPriority);
    Dump(os, s.m_aPowerRequirement);
    Dump(os, s.nConcurrentUnloaders);
    Dump(os, s.moSiteNeeded);
    Dump(os, s.fRebuildCostFactor);
    Dump(os, s.m_abBuildSite);
    Dump(os, s.bUnused);
    Dump(os, s.bDestroySite);
    Dump(os, s.bDestroySiteNonGas);
    // Expands to the four entries of SRequirements in place, without a marker, so the resistances
    // begin right after the last requirement entry.
    Dump(os, s.m_requirements);
    Dump(os, s.m_afResistance);
    Dump(os, s.m_aResearch);
    // Each key is followed directly by its cost's three entries: primary, gas and people.
    Dump(os, s.m_mapResearchCost);
    Dump(os, s.m_aDesigns);
    Dump(os, s.m_aExtensionLayout);
    Dump(os, s.m_aUpgradedClasses);
    os << "} ";
}

// Writes the settings of one researchable tech in a fixed order without a surrounding marker. When
// these settings are the values of a map, the key printed in front of them is what tells where the
// next tech begins.
inline void Dump(std::ostream& os, const Game::SBalance::SResearchTechSetting& s)
{
    Dump(os, s.m_requirements);
    Dump(os, s.ticksResearchTime);
    Dump(os, s.nGrunkCost);
    Dump(os, s.nPeopleCost);
    Dump(os, s.nGasCost);
    Dump(os, s.m_aResearchBuildings);
    Dump(os, s.fRebuildCostFactor);
    Dump(os, s.bTechDrop);
    Dump(os, s.bTechUsageScaled);
    Dump(os, s.fTechsInitial);
    Dump(os, s.fTechsReserve);
    // The delay per produced tech and its counterpart for old techs are separate settings, so both
    // are written even when they hold the same number.
    Dump(os, s.ticksDelayPerTechProduced);
    Dump(os, s.ticksDelayPerTechProducedIfOld);
}

// Writes the elements in index order between square brackets. No count is needed, as N is part of
// the type and is the same for both loads. An int array holding 1 and 2 gives "[1 2 ] ". For a
// two-dimensional array each element is itself an array, so the call comes back here and the
// brackets nest.
template <class T, size_t N> void Dump(std::ostream& os, const T (&a)[N])
{
    os << '[';
    for (size_t i = 0; i < N; ++i)
        Dump(os, a[i]);
    os << "] ";
}

// Puts the element count in front, so a missing or extra element shows at the start of the value
// and not only as a shift of what follows. Two ints 5 and 7 give "(2:5 7 ) ", and an empty stack
// gives "(0:) ". Element order counts: the same elements in another order are a difference.
template <class T> void Dump(std::ostream& os, const Base::TStack<T>& a)
{
    os << '(' << a.GetCount() << ':';
    for (int i = 0; i < a.GetCount(); ++i)
        Dump(os, a[i]);
    os << ") ";
}

// Same layout as the stack, but with angle brackets, which tells the two container kinds apart in
// the text, and with Count() in place of GetCount(). An empty list gives "<0:> ".
template <class T> void Dump(std::ostream& os, const Base::TList<T>& list)
{
    os << '<' << list.Count() << ':';
    for (int i = 0; i < list.Count(); ++i)
        Dump(os, list[i]);
    os << "> ";
}

// std::map iterates in key order, so the text doesn't depend on the order in which the load
// inserted the entries. Keys 2 and 1 with values 9 and 8, inserted in that order, still give "{1 8
// 2 9 } ". That holds for keys with a stable order; a map keyed by pointers would be walked by
// address. The signature accepts only maps with the default comparison.
template <class K, class V> void Dump(std::ostream& os, const std::map<K, V>& map)
{
    os << '{';
    for (const auto& [k, v] : map)
    {
        // Key and value go out as neighbours with no sign between them, so both must keep their
        // order: key first, then value.
        Dump(os, k);
        Dump(os, v);
    }
    os << "} ";
}

// Writes the design's contents, where the pointer overload gives only its id. It stands below the
// container bodies, so a container holding CWeaponDesign objects by value wouldn't find it there;
// such a use would need this overload declared before them. Containers of pointers are unaffected.
inline void Dump(std::ostream& os, const Game::CWeaponDesign& w)
{
    Dump(os, w.m_weaponclass);
    // The class flags, the share and the count are written next to the class itself, so two
    // designs that agree on the class but differ in this related data don't compare equal.
    Dump(os, w.m_abWeaponClass);
    Dump(os, w.m_fClassShare);
    Dump(os, w.m_nClassCount);
    Dump(os, w.m_bFriendlyFire);
    Dump(os, w.m_fAutoMinimizeArea);
    Dump(os, w.m_type);
    Dump(os, w.m_size);
    Dump(os, w.m_fTurretRotation);
    Dump(os, w.m_fBaseArea);
    Dump(os, w.m_fAttackMinRange);
    Dump(os, w.m_accuracyGround);
    Dump(os, w.m_accuracyAir);
    Dump(os, w.m_fAccuracyBonusFactorForAltitude);
    Dump(os, w.m_fAccuracyBonusCloseRange);
    Dump(os, w.m_fAccuracyBonusCloseRangeAirGroundMismatch);
    // Despite the name this is an interval and not a rate: MakeWeaponDesign in ArmedTestSupport.h
    // stores its ticksReload here and in the moving variant. A larger number means slower fire.
    Dump(os, w.m_nRateOfFireContinue);
    Dump(os, w.m_nRateOfFireContinueMoving);
    Dump(os, w.m_nSuperShotRateOfFireContinue);
    Dump(os, w.m_nRateOfFireStart);
    Dump(os, w.m_nRateOfFireStartMoving);
    Dump(os, w.m_bRunAndGun);
    Dump(os, w.m_bHitGround);
    Dump(os, w.m_bMustDescendToHitGround);
    Dump(os, w.m_nHitAirMode);
    Dump(os, w.m_aUpgradeBuildings);
    // The damage, range and area curves are separate members, with their own versions for moving
    // fire and super shots. They are written in full, so a change at a single level is visible.
    Dump(os, w.m_afDamage);
    Dump(os, w.m_afDamageMoving);
    Dump(os, w.m_afRange);
    Dump(os, w.m_afArea);
    Dump(os, w.m_afSuperShotDamage);
    Dump(os, w.m_afSuperShotArea);
    // The id comes last here, while the pointer overload prints nothing else. Two designs with
    // equal fields but different ids therefore compare as different.
    Dump(os, w.m_id);
}

// Every field of a design that the balance fills.
inline std::string DumpDesign(const Game::CDesign& d)
{
    // A fresh stream starts in decimal, and the float overload restores decimal after each value,
    // so the result doesn't depend on anything dumped earlier. The returned text is unlabelled and
    // positional: to find a differing field, count the entries against the calls below.
    std::ostringstream os;
    Dump(os, d.m_utype);
    Dump(os, d.m_afResistance);
    // Sixteen flags, written as 0 or 1 in the order listed. All entries must have the same type,
    // or the braced list doesn't compile; a flag changed to an int would have to be moved out of
    // the loop.
    for (bool b : {d.m_bPartUnnamed, d.m_bInvisibility, d.m_bDetector, d.m_bCloakProvider, d.m_bBuilder,
                   d.m_bFurtherPart1, d.m_bFurtherPart2, d.m_bAntiMissile, d.m_bGravityWell,
                   d.m_bSuperGunFlag, d.m_bCanUseGrenades, d.m_bBehaviour1, d.m_bBehaviour2,
                   d.m_bHasSpecialPart, d.m_bMachineHull, d.m_bHasWeapon})
        Dump(os, b);
    Dump(os, d.m_race);
    Dump(os, d.m_nClass);
    Dump(os, d.m_ticksBuildTime);
    Dump(os, d.m_ticksBuildTimeCurrent);
    Dump(os, d.m_ticksBuildTime2);
    Dump(os, d.m_nProductionDropAfter);
    Dump(os, d.m_fHitPoints);
    Dump(os, d.m_distRadius);
    Dump(os, d.m_distRadius_Moving);
    Dump(os, d.m_nPartSpace);
    Dump(os, d.m_nGasCost);
    Dump(os, d.m_nPrimaryCost);
    Dump(os, d.m_nPeopleCost);
    Dump(os, d.m_nCountProduced);
    // Only these two values of the kinematics are written, each on its own, because there is no
    // Dump overload for the struct as a whole.
    Dump(os, d.m_kinematics.fAcceleration);
    Dump(os, d.m_kinematics.fTopSpeed);
    // Only the type of each order is recorded, so orders that differ in other data give the same
    // text. Unlike the container overloads, this loop writes no count: the number of orders shows
    // only in how many entries stand before the player id.
    for (int i = 0; i < d.m_aOrders.GetCount(); ++i)
        Dump(os, int(d.m_aOrders[i].type));
    Dump(os, d.m_idPlayerMade);
    // The declared type of the member picks the overload: a weapon held by value is written out
    // field by field, a pointer to one only as its id.
    Dump(os, d.m_weapon);
    Dump(os, d.m_aFactories);
    Dump(os, d.m_id);
    Dump(os, d.m_fPopLimitScore);
    Dump(os, d.m_fTechUsageScore);
    Dump(os, d.m_nHotkey);
    return os.str();
}

// Applies the macro passed as X to each listed member, so the list is kept apart from what is done
// with it. An entry must name an accessible SBalance member whose type has a Dump overload, or
// DumpBalance doesn't compile; a member left out of the list raises no error and is simply not
// compared. List order is output order. Every line but the last needs its backslash, and a //
// comment inside the list would swallow the entries after it, because lines are joined before
// comments are removed.
#define GRUNK_BALANCE_MEMBERS(X)                                                                             \
    X(m_aGameAgeStartTicks)                                                                                  \
    X(nRefineryRate)                                                                                         \
    X(nGasRate)                                                                                              \
    X(nPeopleRate)                                                                                           \
    X(nCapturedHutRate)                                                                                      \
    X(nRefineAmount)                                                                                         \
    X(ticksRefineFixed)                                                                                      \
    X(m_aaTicksHarvestDelay)                                                                                 \
    X(m_aaTicksUnloadDelay)                                                                                  \
    X(m_aDesigns)                                                                                            \
    X(fFixedPart3A)                                                                                          \
    X(fFixedPart3B)                                                                                          \
    X(m_aTicksHullBuildTime)                                                                                 \
    X(m_aTicksWeaponBuildTime)                                                                               \
    X(m_anUnitGrunkCost)                                                                                     \
    X(m_anUnitPeopleCost)                                                                                    \
    X(m_anUnitGasCost)                                                                                       \
    X(ticksPeonBuildTime)                                                                                    \
    X(m_anFixedPart2)                                                                                        \
    X(m_afFixedPart2)                                                                                        \
    X(m_afBrawlerSkinResistance)                                                                             \
    X(fFixedPart2A)                                                                                          \
    X(fFixedPart2B)                                                                                          \
    X(m_afRoachShellResistance)                                                                              \
    X(m_afFixedPart34)                                                                                       \
    X(fSlownessPathMultiplier)                                                                               \
    X(fSlownessPathAddend)                                                                                   \
    X(fFixedSlownessA)                                                                                       \
    X(fFixedSlownessB)                                                                                       \
    X(nGrunkPileAmount)                                                                                      \
    X(nSuperGunShotGrunkCost)                                                                                \
    X(nPipeTorpedoShotGrunkCost)                                                                             \
    X(ticksSteepRoadSegment)                                                                                 \
    X(fFixedTeleport)                                                                                        \
    X(m_afRoadFactor)                                                                                        \
    X(fTeleportDamageFactor)                                                                                 \
    X(ticksTeleportCooldown)                                                                                 \
    X(ticksEnhancedSpeedCooldown)                                                                            \
    X(ticksEnhancedSpeedDuration)                                                                            \
    X(fTeleportTimePhaseInRatio)                                                                             \
    X(fTeleportTimeBasis)                                                                                    \
    X(fTeleportTimeExponent)                                                                                 \
    X(fTeleportTimeDivisorConstant)                                                                          \
    X(fTeleportTimeMin)                                                                                      \
    X(fTeleportRangePerLevel)                                                                                \
    X(fGateTwinTeleportPenalty)                                                                              \
    X(fNitroUpgradeFactor)                                                                                   \
    X(fSpeedNotActive)                                                                                       \
    X(fSpeedActive)                                                                                          \
    X(nFixedNitro)                                                                                           \
    X(ticksSimpleEventDelay)                                                                                 \
    X(m_stickyBomb)                                                                                          \
    X(m_slowness)                                                                                            \
    X(fMadnessDuration)                                                                                      \
    X(m_madness)                                                                                             \
    X(m_emp)                                                                                                 \
    X(m_forcedDescent)                                                                                       \
    X(m_taunt)                                                                                               \
    X(m_detectorScan)                                                                                        \
    X(nRemoteViewMoveRemove)                                                                                 \
    X(ticksGateTwinMakeGate)                                                                                 \
    X(fZeppelinCargoSize)                                                                                    \
    X(nThrallCargoSize)                                                                                      \
    X(nDumpTruckCargoSize)                                                                                   \
    X(nFixedCargo)                                                                                           \
    X(m_anOptionSpaceNeeded)                                                                                 \
    X(nSpaceUsedPerGrunk)                                                                                    \
    X(nSpaceUsedPerGas)                                                                                      \
    X(nSpaceUsedPerPeople)                                                                                   \
    X(nDumptrucksAtStart)                                                                                    \
    X(nThrallsAtStart)                                                                                       \
    X(nHumanGrunkStartGame)                                                                                  \
    X(nMutantGrunkStartGame)                                                                                 \
    X(nMutantPeopleStartGame)                                                                                \
    X(nHumanGasStartGame)                                                                                    \
    X(m_aRoundRewardTables)                                                                                  \
    X(fExplosionDamage)                                                                                      \
    X(fExplosionArea)                                                                                        \
    X(fUnitSpeedFactor)                                                                                      \
    X(fUnitSpeedFactorCarrying)                                                                              \
    X(ticksCountdownPlantedBomb)                                                                             \
    X(ticksUnitBuyPeriod)                                                                                    \
    X(ticksRoundRespawn)                                                                                     \
    X(ticksMaxRoundTime)                                                                                     \
    X(bClearUnitsEachRound)                                                                                  \
    X(m_aBombRoundResearch)                                                                                  \
    X(m_amapBombRoundResearchCost)                                                                           \
    X(nPlayerPopLimit)                                                                                       \
    X(bTechDropDefault)                                                                                      \
    X(ticksTechDropExpire)                                                                                   \
    X(fFixedTechDrop)                                                                                        \
    X(m_apWeaponDesigns)                                                                                     \
    X(m_sprayWithoutTargetTracking)                                                                          \
    X(m_afSprayWithoutTT)                                                                                    \
    X(fTargetTrackingChanceOfPenalty)                                                                        \
    X(m_runAndGunSpray)                                                                                      \
    X(m_runAndGunChanceOfPenalty)                                                                            \
    X(fDamageExponent)                                                                                       \
    X(fDamageFactor)                                                                                         \
    X(fAreaExponent)                                                                                         \
    X(fAreaFactor)                                                                                           \
    X(fRangeExtraLevel)                                                                                      \
    X(fMutantDamageBenefitFromHumans)                                                                        \
    X(fMutantRangeBenefitFromHumans)                                                                         \
    X(fMutantAreaBenefitFromHumans)                                                                          \
    X(fAmpliconAuraLevelModifier)                                                                            \
    X(fExtenderAuraLevelModifier)                                                                            \
    X(fKarkinoAuraLevelModifier)                                                                             \
    X(fImplosionFactor)                                                                                      \
    X(fTankShotSpeed)                                                                                        \
    X(fSuperTankShotSpeed)                                                                                   \
    X(fStingerShotSpeed)                                                                                     \
    X(fStingerShotDivisor)                                                                                   \
    X(fAmpliconShotSpeed)                                                                                    \
    X(fFireTruckShotSpeed)                                                                                   \
    X(m_afAttackerFixed)                                                                                     \
    X(distMaxVulnerabilityRadius)                                                                            \
    X(nFixedVulnerability)                                                                                   \
    X(nFixedAttackerInt)                                                                                     \
    X(nShotStepTicks)                                                                                        \
    X(nShotStepCount)                                                                                        \
    X(fFireBurnDamage)                                                                                       \
    X(m_aAfterburn)                                                                                          \
    X(nFixedAttackee)                                                                                        \
    X(fFixedAttackee)                                                                                        \
    X(fHoseProtection)                                                                                       \
    X(fRepairStructureCost)                                                                                  \
    X(fThrallRepairRate)                                                                                     \
    X(fDumpTruckRepairRate)                                                                                  \
    X(fFixedPlayer)                                                                                          \
    X(fFriendlyFirePenalty)                                                                                  \
    X(fFixedUnitMultiplier)                                                                                  \
    X(nFixedUnitTicks)                                                                                       \
    X(fCaptureBasisTime)                                                                                     \
    X(ticksActivateLevitationDelay)                                                                          \
    X(ticksMindBlasterDisruption)                                                                            \
    X(ticksStingerDisruption)                                                                                \
    X(ticksEmpDuration)                                                                                      \
    X(ticksForcedDescentDuration)                                                                            \
    X(fRangeToAttackAir)                                                                                     \
    X(nTechLossMode)                                                                                         \
    X(ticksTunnelTime)                                                                                       \
    X(nFixedOther)                                                                                           \
    X(fFixedOther)                                                                                           \
    X(fPipeTorpedoAcceleration)                                                                              \
    X(fPipeTorpedoTopSpeed)                                                                                  \
    X(nFixedSites)                                                                                           \
    X(nPowerPlantOutput)                                                                                     \
    X(nWindmillOutput)                                                                                       \
    X(ticksRoachBuildTime)                                                                                   \
    X(m_afMechanicHealRate)                                                                                  \
    X(fRepairStationHealRate)                                                                                \
    X(fFountainHealRate)                                                                                     \
    X(fPassiveHealInitial)                                                                                   \
    X(fPassiveHealDecay)                                                                                     \
    X(ticksResumeAfterBattle)                                                                                \
    X(ticksSalvageUpgradeDuration)                                                                           \
    X(nSalvageUpgradeFixed)                                                                                  \
    X(fSalvageUpgradeRange)                                                                                  \
    X(ticksFountainUpgradeDuration)                                                                          \
    X(ticksFireDomeUpgradeDuration)                                                                          \
    X(ticksMechanicUpgradeDuration)                                                                          \
    X(nHealRate)                                                                                             \
    X(nMechanicHealRange)                                                                                    \
    X(nFountainHealRange)                                                                                    \
    X(nRepairStationHealRange)                                                                               \
    X(nFountainFireFieldRange)                                                                               \
    X(nFireDomeFireFieldRange)                                                                               \
    X(nDisposalInitialCount)                                                                                 \
    X(nWindmillInitialCount)                                                                                 \
    X(nRefineryInitialCount)                                                                                 \
    X(nCapturedHutInitialCount)                                                                              \
    X(fTauntAreaOfEffect)                                                                                    \
    X(ticksTauntDuration)                                                                                    \
    X(ticksTauntCooldown)                                                                                    \
    X(fStackedResearchTimeFactor)                                                                            \
    X(fSiteDropRate)                                                                                         \
    X(fSiteHitPointsDrop)                                                                                    \
    X(fDisassembleRateFriendly)                                                                              \
    X(fDisassembleRateEnemy)                                                                                 \
    X(fDisassembleRateWalls)                                                                                 \
    X(fFlameResistanceForMetalUnits)                                                                         \
    X(fGlobalHitPointModifierUnits)                                                                          \
    X(fGlobalHitPointModifierStructures)                                                                     \
    X(fTechProductionGlobalModifier)                                                                         \
    X(fTechProductionModifierIfOld)                                                                          \
    X(m_aaBaseSitesGas)                                                                                      \
    X(m_aaBaseSitesMetal)                                                                                    \
    X(m_aaBaseSitesToxic)                                                                                    \
    X(m_aaBaseHutCount)                                                                                      \
    X(m_aaBaseGrunkCount)                                                                                    \
    X(m_afAdvMatResistStep)                                                                                  \
    X(m_afProtecResistStep)                                                                                  \
    X(m_anMaxAuraProvide)                                                                                    \
    X(m_anMaxAuraRange)                                                                                      \
    X(m_afMutantGarageCostFactor)                                                                            \
    X(m_afHumanChamberCostFactor)                                                                            \
    X(m_structureDefaults)                                                                                   \
    X(m_levitationDuration)                                                                                  \
    X(ticksLevitationCooldown)                                                                               \
    X(bTechUsageScaledDefault)                                                                               \
    X(fTechsReserveDefault)                                                                                  \
    X(fTechsInitialDefault)                                                                                  \
    X(ticksTechProductionDefault)                                                                            \
    X(m_aStructures)                                                                                         \
    X(m_mapResearchTechSettings)                                                                             \
    X(m_aResearchTechOrder)                                                                                  \
    X(m_aUnitRequirements)                                                                                   \
    X(m_aRangeClasses)                                                                                       \
    X(m_afAttackClassCountFactor)                                                                            \
    X(m_aBuildPlans)                                                                                         \
    X(m_bInitialized)                                                                                        \
    X(m_binaryOut)                                                                                           \
    X(m_aWeaponClassUpgrade_Dmg)                                                                             \
    X(m_aWeaponClassUpgrade_Range)                                                                           \
    X(m_aWeaponClassUpgrade_Area)

// Every member of the record but the load's own state (the mission sink, the blocks in use and
// the copy being parsed).
inline std::string DumpBalance(const Game::SBalance& b)
{
    // Each member gets its name, an equals sign, its value and a line break, so comparing two
    // dumps line by line leads to the name of the member that differs. Strings are written raw, so
    // a settings block whose text contains line breaks spreads its member over several lines.
    std::ostringstream os;
// #m turns the member's name into text, so an integer nGasRate of 5 gives the line "nGasRate=5 ".
// The macro relies on os and b being in scope where it is expanded. It is three bare statements,
// not one, so it suits a plain sequence like the one below but not the body of an if or a loop
// without braces.
#define GRUNK_DUMP_MEMBER(m)                                                                                 \
    os << #m << '=';                                                                                         \
    Dump(os, b.m);                                                                                           \
    os << '\n';
    // Expands to one dump per listed member. No semicolon follows, since each expansion already
    // ends with its own. The helper macro has to exist by this point, but not where the list is
    // defined, because the name is resolved only on expansion. It is removed right after, so files
    // that include this header don't inherit it, while the member list itself stays available to
    // them.
    GRUNK_BALANCE_MEMBERS(GRUNK_DUMP_MEMBER)
#undef GRUNK_DUMP_MEMBER
    return os.str();
}

} // namespace GameTest
