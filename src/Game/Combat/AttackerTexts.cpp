// The attacker's mouse-over texts: whether its line of fire is blocked, how much its target
// resists its damage, its damage per second, range, area and chance to hit, and what each
// research, upgrade building and aura does to its weapon.
#include "Game/Combat/Attacker.h"
#include "Game/Combat/Weapon.h"
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/TechDesign.h"
#include "GameBase/TimeLine.h"
#include "GameBase/UnitType.h"
#include "outside/Base/NumberWords.h"

#include <cmath>

namespace Game
{

namespace
{

// An obstruction noted at tick 1000 is still reported at tick 1150 and no longer at 1151, since
// the test adds one to this span.
constexpr int c_ticksObstructionShown = 150;
constexpr int c_cchLine = 256;
constexpr int c_nTechDetection = 7;
constexpr int c_nTechTargetTracking = 11;
constexpr int c_nTechTurretRotation = 34;
constexpr int c_nRunAndGunBuilding = 62;
// Added to a building number to get its tech number: building 62 has its name under tech 119.
constexpr int c_nFirstBuildingTech = 57;
constexpr int c_nRaceMutant = 1;
// A range below this counts as melee: the texts then say "Melee" or speak of a melee unit instead
// of giving a number.
constexpr float c_fMeleeRange = 2.0f;
// An area below this counts as none, so a Karkino's aura is said to give the area rather than to
// increase it.
constexpr float c_fNoArea = 0.25f;

// What an explanation's numbers are about: damage, range or area (none adds no numbers).
enum ENumbersKind
{
    NK_NONE = -1,
    // The values from 0 to 2 are used as numbers too: they index the word table, select the
    // weapon's upgrade level and, with 4 added, give the aura code. Renumbering them breaks all
    // three.
    NK_DAMAGE = 0,
    NK_RANGE = 1,
    NK_AREA = 2,
};

// The explanation's numbers: the kind, the level the weapon would have without what is explained,
// the level one more of it adds, and whether the value is given outright (appended to the effect).
struct STechNumbers
{
    ENumbersKind kind = NK_NONE;
    float fLevelWithout = 0.0f;
    float fFactor = 0.0f;
    bool bGiven = false;
};

// The aura modifier of the kind's provider (Amplicon, Extender, Karkino).
float AuraModifier(ENumbersKind kind)
{
    switch (kind)
    {
    case NK_DAMAGE: return g_balance.fAmpliconAuraLevelModifier;
    case NK_RANGE: return g_balance.fExtenderAuraLevelModifier;
    case NK_AREA: return g_balance.fKarkinoAuraLevelModifier;
    default: return 0.0f;
    }
}

// For a weapon whose owner is a mutant, this is the level step of one more upgrade, in place of
// the share worked out from the weapon classes. The default case serves area.
float MutantBenefit(ENumbersKind kind)
{
    switch (kind)
    {
    case NK_DAMAGE: return g_balance.fMutantDamageBenefitFromHumans;
    case NK_RANGE: return g_balance.fMutantRangeBenefitFromHumans;
    default: return g_balance.fMutantAreaBenefitFromHumans;
    }
}

// The aura kind codes of the attacker's providers: 4 damage, 5 range, 6 area.
int AuraCode(ENumbersKind kind)
{
    return 4 + int(kind);
}

// Gives the building that upgrades this kind of value for one weapon class. A building may serve
// several kinds and classes, so callers go through all the combinations.
MO_TYPE UpgradeBuildingOf(const CWeaponDesign& design, ENumbersKind kind, int iClass)
{
    switch (kind)
    {
    case NK_DAMAGE: return design.GetDamageUpgradeBuilding(iClass);
    case NK_RANGE: return design.GetRangeUpgradeBuilding(iClass);
    default: return design.GetAreaUpgradeBuilding(iClass);
    }
}

bool IsAuraUnitDesign(const CDesign* pDesign)
{
    // The null test comes first so that a missing design cannot match a global design pointer that
    // is itself null.
    return pDesign && (pDesign == g_pdesignAmplicon || pDesign == g_pdesignExtender || pDesign == g_pdesignKarkino);
}

// Damage per second at the level, standing; 0 for a design that gives no fire interval.
int DamagePerSecond(const CWeaponDesign& design, float fLevel)
{
    // Zero would otherwise be the divisor below.
    if (design.m_nRateOfFireContinue == 0)
        return 0;
    // A damage of 30 with a fire interval of 150 gives 30 * 100 / 150 = 20 per second, rounded to
    // the nearest whole number.
    return int(std::lround(design.GetDamage(fLevel, false, false) * 100.0f / float(design.m_nRateOfFireContinue)));
}

// "two" for 2, "2.5" for a fraction.
Base::CString CountText(float f)
{
    if (f == std::floor(f))
        return Base::IntToStr_WordForm(int(f), false);
    return Base::CString(32, u"%g", double(f));
}

// Joins a value onto the sentence added last, so nothing may be added to the effects between an
// open-ended sentence and its number. With no effect yet, the text becomes an entry of its own.
void AppendToLastEffect(CAttacker::STechInfo& info, const Base::CString& str)
{
    if (info.aEffect.IsEmpty())
        info.aEffect.Add(str);
    else
        info.aEffect.GetLast() = Base::CString(c_cchLine, u"%s%s", info.aEffect.GetLast().c_str(), str.c_str());
}

// Structures, and units that have no design, give U_UNKNOWN, so callers can compare the result
// without testing for null. The attackee itself must not be null.
U_TYPE UnitTypeOf(const CAttackee* p)
{
    const CUnit* pUnit = p->CastToUnit();
    return pUnit && pUnit->GetDesign() ? pUnit->GetDesign()->GetUnitType() : U_UNKNOWN;
}

// The multiplier is the share of damage that gets through, not the share resisted: 0.75 against
// "Armor" reads "75% dmg vs Armor".
Base::CString Percent(float m, const Base::CString& strWhat)
{
    return Base::CString(128, u"%0.0f%% dmg vs %s", double(m * 100.0f), strWhat.c_str());
}

// The attacker is itself the provider of the aura it receives.
bool IsOwnAuraProvider(const CAttacker& attacker, const CAuraProvider* pProvider)
{
    // Without the null test, an attacker with neither a received aura nor a provider of its own
    // would compare null with null and pass for its own provider.
    return pProvider && pProvider == attacker.GetOwnAuraProvider();
}

// Writes the title and the opening sentence for the aura and leaves in numbers what AddTechNumbers
// needs to finish it. The weapon and info.pAuraDesign must be set. A design of another unit type
// leaves the kind at NK_NONE, and no numbers follow.
void ExplainAura(const CAttacker& attacker, CAttacker::STechInfo& info, STechNumbers& numbers)
{
    const CWeapon* pWeapon = attacker.GetWeapon();
    const CWeaponDesign& design = *pWeapon->GetDesign();
    switch (int(info.pAuraDesign->GetUnitType()))
    {
    case U_KARKINO:
        numbers = {NK_AREA, 0.0f, AuraModifier(NK_AREA), false};
        info.strTitle = u"Karkino Aura";
        // When the value is given outright the sentence below ends in "of ", and AddTechNumbers
        // later joins the area onto it.
        numbers.bGiven = design.GetArea(pWeapon->GetUpgradeLevel(NK_AREA), false) < c_fNoArea;
        info.aEffect.Add(Base::CString(numbers.bGiven
                                           ? u"A nearby Karkino has temporarily given this unit an attack area-of-effect of "
                                           : u"A nearby Karkino is increasing attack area of effect"));
        break;
    case U_EXTENDER:
        numbers = {NK_RANGE, pWeapon->GetUpgradeLevel(NK_RANGE), AuraModifier(NK_RANGE), false};
        info.strTitle = u"Extension Aura";
        // Judged on the upgrade level alone, without the aura: a unit that would be melee by its
        // own upgrades gets the open-ended sentence, completed later with its present range.
        numbers.bGiven = design.GetRange(pWeapon->GetUpgradeLevel(NK_RANGE)) < c_fMeleeRange;
        if (numbers.bGiven)
            info.aEffect.Add(Base::CString(
                u"This unit is normally a melee unit, but a nearby Extender has temporarily given this a range of "));
        else if (IsOwnAuraProvider(attacker, attacker.GetRangeAuraProvider()))
            info.aEffect.Add(Base::CString(u"Extension is increasing attack range"));
        else
            info.aEffect.Add(Base::CString(u"A nearby Extender is increasing attack range"));
        break;
    case U_AMPLICON:
        numbers = {NK_DAMAGE, pWeapon->GetUpgradeLevel(NK_DAMAGE), AuraModifier(NK_DAMAGE), false};
        info.aEffect.Add(Base::CString(IsOwnAuraProvider(attacker, attacker.GetDamageAuraProvider())
                                           ? u"Amplification is increasing attack damage"
                                           : u"A nearby Amplicon is increasing attack damage"));
        info.strTitle = u"Amplicon Aura";
        break;
    default:
        break;
    }
}

// Looks for the first weapon class and kind that the building upgrades, and takes the word, the
// kind and the level without the upgrades from that match. A building that upgrades several kinds
// is therefore described by one of them, with damage tried before range and range before area.
void ExplainUpgradeBuilding(const CAttacker& attacker, CAttacker::STechInfo& info, STechNumbers& numbers)
{
    const CWeapon* pWeapon = attacker.GetWeapon();
    const CWeaponDesign& design = *pWeapon->GetDesign();
    const MO_TYPE building = MO_TYPE(info.nUpgradeBuilding);
    if (info.nUpgradeBuilding == c_nRunAndGunBuilding)
        info.aDescription.Add(Base::CString(u"Run-And-Gun Research allows this unit to attack while moving."));
    const int cClasses = std::min(design.GetWeaponClassCount(), int(WC_TOTAL));
    const ENumbersKind aKinds[3] = {NK_DAMAGE, NK_RANGE, NK_AREA};
    // Reads the kind that ExplainAura has stored, so the aura has to be explained before the
    // building.
    if (IsAuraUnitDesign(info.pAuraDesign))
        numbers.fFactor = AuraModifier(numbers.kind);
    else
    {
        int cUpgraded = 0;
        for (int i = 0; i < cClasses; ++i)
            for (ENumbersKind kind : aKinds)
                cUpgraded += UpgradeBuildingOf(design, kind, i) == building;
        // Each class and kind the building serves adds one class share: with a share of 0.5 and a
        // building that raises the damage of two classes, one more upgrade counts as 0.5 * 2 = 1
        // level.
        numbers.fFactor = design.GetClassShare() * float(cUpgraded);
    }
    static const char16_t* const s_apszWords[3] = {u"damage", u"range", u"area"};
    const char16_t* pszWord = nullptr;
    // The word doubles as the found flag: the break below leaves only the inner loop, and the test
    // here then ends the outer one.
    for (int i = 0; i < cClasses && !pszWord; ++i)
        for (ENumbersKind kind : aKinds)
        {
            if (UpgradeBuildingOf(design, kind, i) != building)
                continue;
            if (pWeapon->GetOwnerRace() == c_nRaceMutant)
                numbers.fFactor = MutantBenefit(kind);
            numbers.kind = kind;
            // Takes the explained upgrades off the upgrade level and adds the aura's part, so that
            // the aura is not mistaken for a gain from the building. With level 3, a share of 0.5,
            // two upgrades and an aura worth 1 level, this is 3 - 1 + 1 = 3.
            numbers.fLevelWithout = pWeapon->GetUpgradeLevel(kind) - design.GetClassShare() * info.cUpgrades +
                                    attacker.GetAuraLevel(AuraCode(kind)) * AuraModifier(kind);
            pszWord = s_apszWords[kind];
            break;
        }
    // A building that upgrades no damage, range or area of this weapon gets no title or effect
    // here. The run-and-gun description added above stays.
    if (!pszWord)
        return;
    info.strTitle = CGameTechDesign::GetGameTechName(GAME_TECH(info.nUpgradeBuilding + c_nFirstBuildingTech), true);
    if (info.cUpgrades > 1.0f)
        info.aEffect.Add(Base::CString(c_cchLine, u"%s upgrade levels has increased", CountText(info.cUpgrades).c_str()));
    else
        info.aEffect.Add(Base::CString(c_cchLine, u"This upgrade has increased attack %s", pszWord));
}

// Compares the level without the explained thing to the weapon's present level, then predicts the
// value after one more step of fFactor. It must run after the explanations, which choose the kind
// and may leave a sentence for it to complete.
void AddTechNumbers(const CWeapon* pWeapon, CAttacker::STechInfo& info, const STechNumbers& numbers)
{
    const CWeaponDesign& design = *pWeapon->GetDesign();
    switch (numbers.kind)
    {
    case NK_DAMAGE:
    {
        const float fNow = pWeapon->GetEffectiveLevel();
        // Both figures are rounded on their own, so a small gain can show the same number twice.
        info.aEffect.Add(Base::CString(c_cchLine, u"from %d HP per second to %d",
                                       DamagePerSecond(design, numbers.fLevelWithout), DamagePerSecond(design, fNow)));
        info.aNext.Add(Base::CString(c_cchLine, u"Another upgrade of this type would raise to %d",
                                     DamagePerSecond(design, fNow + numbers.fFactor)));
        break;
    }
    case NK_RANGE:
    {
        const float fNow = pWeapon->GetRangeLevel();
        const float fRange = design.GetRange(fNow);
        // A range that exists only through the aura has no useful "from" value, so the present
        // range completes the sentence instead.
        if (numbers.bGiven)
            AppendToLastEffect(info, Base::CString(32, u"%0.0f", double(fRange)));
        else
        {
            const float fWithout = design.GetRange(numbers.fLevelWithout);
            // A range of 1.5 without the upgrade and 5 with it reads "from Melee to 5".
            const Base::CString strWithout =
                fWithout < c_fMeleeRange ? Base::CString(u"Melee") : Base::CString(32, u"%0.0f", double(fWithout));
            info.aEffect.Add(Base::CString(c_cchLine, u"from %s to %0.0f", strWithout.c_str(), double(fRange)));
        }
        info.aNext.Add(Base::CString(c_cchLine, u"Another upgrade of this type would raise to %d",
                                     int(std::lround(design.GetRange(fNow + numbers.fFactor)))));
        break;
    }
    case NK_AREA:
    {
        const float fNow = pWeapon->GetAreaLevel();
        const float fArea = design.GetArea(fNow, false);
        // Same split as for range, but with one decimal, so that a change from 0.5 to 0.8 remains
        // visible.
        if (numbers.bGiven)
            AppendToLastEffect(info, Base::CString(32, u"%0.1f", double(fArea)));
        else
            info.aEffect.Add(Base::CString(c_cchLine, u"from %0.1f to %0.1f",
                                           double(design.GetArea(numbers.fLevelWithout, false)), double(fArea)));
        info.aNext.Add(Base::CString(c_cchLine, u"Another upgrade of this type would raise to %0.1f",
                                     double(design.GetArea(fNow + numbers.fFactor, false))));
        break;
    }
    default:
        break;
    }
}

} // namespace

// An obstructed line of fire takes precedence and is the only case that returns true. Resistance
// texts are written into text as well, but the result is then false, so false does not mean that
// text is untouched.
bool CAttacker::GetAttackerMouseOverText(SMouseOverText& text) const
{
    if (!m_pWeapon || IsDisabled())
        return false;
    const int now = ITimeLine::s_ticksNow;
    STileIndex tiBlock;
    CAttackee* pTarget = m_pWeapon->GetTargetAttackee();
    bool bBlocked = false;
    // The line of fire is tested only while both sides stand on the map, because it runs between
    // their tiles.
    if (pTarget && pTarget->IsOnMap() && IsOnMap())
    {
        STileIndex ti = pTarget->GetTileIndex();
        // The search for a blocking tile is made only for direct-fire weapons.
        bBlocked = m_pWeapon->IsDirectFire() && m_pWeapon->FindBlockingTile(ti);
    }
    // A recent obstruction keeps the text up after the line clears, so it doesn't flicker. The
    // first test leaves out the opening 150 ticks; together with the second it keeps a stored tick
    // of 0 from ever reading as recent.
    if (bBlocked || (now > c_ticksObstructionShown && now - m_tickLastObstruction < c_ticksObstructionShown + 1))
    {
        text.bHighlight = 1;
        text.strDescription =
            Base::CString(u"Attacker does not have a direct line-of-fire to its target.  Attacks may not reach target.");
        text.strTitle = Base::CString(u"Line-Of-Fire Obstructed");
        return true;
    }
    if (!pTarget)
        return false;

    const CWeaponDesign* pDesign = m_pWeapon->GetDesign();
    IGamePlayer* pSource = const_cast<CAttacker*>(this)->GetGamePlayer();
    Base::CString c;
    // c names the cause of the resistance and is carried through the three class checks below. A
    // general name is filled in only while c is empty, whereas a more specific cause replaces what
    // is there.
    if (pTarget->CastToStructure() || pTarget->GetType() == MO_STRUCTURE_EXT)
        c = Base::CString(u"Structure");
    const U_TYPE ut = UnitTypeOf(pTarget);
    // Indexed as piercing, concussive, flame, the order of the words joined at the end.
    bool abResisted[3] = {false, false, false};
    if (pDesign->IsWeaponClass(WC_PIERCING))
    {
        // Relies on the three tank car types having consecutive values.
        if (ut >= U_TANK_CAR && ut <= U_TANK_CAR + 2)
            c = GetUnitName(ut, true);
        else if (ut == U_ROACH && !(pTarget->GetResistance(0) > 0.0f))
            c = Base::CString(u"Roach Shell");
        // Base resistance is credited to armor; resistance that appears only in the current value
        // is credited to the aura. With neither, the target's own name is used.
        if (c.IsEmpty())
            c = pTarget->GetBaseResistanceUnlessAcid(0) > 0.0f ? Base::CString(u"Armor")
                : pTarget->GetResistance(0) > 0.0f         ? Base::CString(u"Protec Aura")
                                                           : pTarget->GetName(true);
        if (pTarget->GetDamageMultiplier(pSource, WC_PIERCING, 1.0f) < 1.0f)
        {
            text.bHighlight = 1;
            text.strDescription = Base::CString(u"The target has resistance against piercing weapons");
            abResisted[0] = true;
        }
    }
    if (pDesign->IsWeaponClass(WC_FLAME))
    {
        if (ut == U_BRAWLER || ut == U_SUPER_BRAWLER)
            c = Base::CString(u"Brawler Skin");
        if (c.IsEmpty())
            c = Base::CString(u"Resistance");
        float m = pTarget->GetDamageMultiplier(pSource, WC_FLAME, 1.0f);
        // The hose protection is multiplied in here: a multiplier of 0.8 with a protection factor
        // of 0.5 gives 0.4, shown as 40%.
        if (pTarget->IsDoused())
        {
            m *= g_balance.fHoseProtection;
            c = Base::CString(u"Water Hose");
        }
        const CUnit* pUnit = pTarget->CastToUnit();
        // Tested last, so for a doused metal unit the name is the metal and not the water, while
        // the percentage still includes both.
        if (pUnit && pUnit->GetDesign() && pUnit->GetDesign()->IsMetalEncasedUnit())
            c = Base::CString(u"Metal Unit");
        if (m < 1.0f)
        {
            text.bHighlight = 1;
            text.strDescription = Base::CString(u"The target has resistance against flame weapons");
            text.strTitle = Percent(m, c);
            abResisted[2] = true;
        }
    }
    if (pDesign->IsWeaponClass(WC_CONCUSSIVE))
    {
        if (c.IsEmpty())
            c = Base::CString(u"Armor");
        const float m = pTarget->GetDamageMultiplier(pSource, WC_CONCUSSIVE, 1.0f);
        if (m < 1.0f)
        {
            text.bHighlight = 1;
            text.strDescription = Base::CString(u"The target has resistance against concussive/blunt weapons");
            text.strTitle = Percent(m, c);
            abResisted[1] = true;
        }
    }
    if (abResisted[0] || abResisted[1] || abResisted[2])
    {
        // Replaces the titles and descriptions set by the single checks: the percentage is now the
        // weapon's figure for this target, and the classes are joined, as in
        // "piercing/combustive".
        text.strTitle = Percent(m_pWeapon->GetAverageMultiplier(pTarget), c);
        Base::CString strClasses;
        const char16_t* apszWords[3] = {u"piercing", u"concussive", u"combustive"};
        for (int i = 0; i < 3; ++i)
            if (abResisted[i])
            {
                if (!strClasses.IsEmpty())
                    strClasses += Base::CString(u"/");
                strClasses += Base::CString(apszWords[i]);
            }
        text.strDescription = Base::CString(256, u"The target has resistance against %s weapons", strClasses.c_str());
    }
    return false;
}

// Picks the display mode by how many decimals the area needs: 3 gives mode 0, 1.5 gives mode 1 and
// 1.25 gives mode 3. From 2 upwards mode 3 is not used, so 2.25 also gets mode 1.
int CAttacker::AreaDisplayMode(float fArea)
{
    if (fArea >= 2.0f)
        return std::floor(fArea) == fArea ? 0 : 1;
    if (std::floor(fArea) == fArea)
        return 0;
    // True only for whole tenths: 0.5 gives floor(5.5) = 5, equal to 5, while 0.25 gives
    // floor(3.0) = 3, not 2.5.
    if (std::floor(fArea * 10.0f + 0.5f) == fArea * 10.0f)
        return 1;
    return 3;
}

void CAttacker::FillDamageTooltip(float fDps, SInfoLine& line) const
{
    line.strLabel = Base::CString(u"Damage:");
    line.strDescription = Base::CString(u"Damage-per-second");
    line.fValue = fDps;
    line.fLimit = -1.0f;
    line.nMode = 0;
}

// Adds a line only for a value worth showing, so the number of lines varies. Damage, range and
// area need just the weapon; the hit chance also needs a target and a viewer entitled to see it.
void CAttacker::GetAttackerMouseOverInfo(Base::TStack<SInfoLine>& aLines) const
{
    if (!m_pWeapon)
        return;
    float fDps, fRange, fArea;
    GetWeaponStats(fDps, fRange, fArea);
    if (fDps != 0.0f)
    {
        SInfoLine line;
        FillDamageTooltip(fDps, line);
        aLines.Add(line);
    }
    // Strictly greater: a range of exactly 2 gets no line.
    if (fRange > 2.0f)
    {
        SInfoLine line;
        line.strLabel = Base::CString(u"Range:");
        line.strDescription = Base::CString(u"Attack range");
        line.fValue = fRange;
        line.nMode = 2;
        aLines.Add(line);
    }
    if (fArea > 0.0f)
    {
        SInfoLine line;
        line.strLabel = Base::CString(u"Area:");
        line.strDescription = Base::CString(u"Attack area-of-effect");
        line.fValue = fArea;
        line.nMode = AreaDisplayMode(fArea);
        aLines.Add(line);
    }
    CAttackee* pTarget = m_pWeapon->GetTargetAttackee();
    if (!pTarget)
        return;
    // The hit chance is shown for the interactive player's own attackers, or for every attacker
    // when there is no such player or debug mode is on.
    const bool bLocal = !g_pInteractivePlayer || GetGamePlayer() == g_pInteractivePlayer || g_bDebugMode;
    const MO_TYPE type = pTarget->GetType();
    if (!bLocal || type == MO_TYPE(124) || type == MO_TYPE(125))
        return;
    const CWeaponDesign* pDesign = m_pWeapon->GetDesign();
    const auto& curve = pTarget->IsAirborne() ? pDesign->m_accuracyAir : pDesign->m_accuracyGround;
    // Both conditions must hold to drop the line: an area weapon whose accuracy curve has two or
    // more points still shows its chance.
    if (m_pWeapon->GetArea(nullptr) >= 1.0f && curve.GetCount() <= 1)
        return;
    SInfoLine line;
    line.strLabel = Base::CString(u"Hit Chance:");
    const Base::CString strOwn = GetName(true);
    line.strDescription = Base::CString(256, u"Shows the chance %s will hit the %s (per attack attempted).",
                                        strOwn.c_str(), pTarget->GetName(true).c_str());
    const W_TYPE wt = m_pWeapon->GetWeaponType();
    // Defined by exclusion, so a newly added weapon type counts as a launcher and gets the note on
    // shot speed until it is listed here.
    const bool bLauncher = wt != W_GATLING && wt != W_FLAME && wt != W_LASER && wt != W_SHOTGUN && wt != W_DRILL &&
                           wt != W_BRAWLER && wt != W_ROACH;
    if (bLauncher && wt != W_MINDBLASTER && wt != W_ACID_BOMB)
        line.strDescription += Base::CString(
            512,
            u" The calculation assumes shots move at infinite speed. The actual chance to hit may be lower because the "
            u"%s's shots don't move at infinite speed.",
            strOwn.c_str());
    // With either side off the map there is no distance to measure, and the chance is worked out
    // at distance 0.
    const float d = IsOnMap() && pTarget->IsOnMap() ? GetPos().Dist(pTarget->GetPos()) : 0.0f;
    const float fChance = m_pWeapon->ChanceToHit(IsMovingFlag(), pTarget, d);
    line.strValueText = Base::CString(32, u"%.0f%%", double(fChance * 100.0f));
    aLines.Add(line);
}

// The caller sets the research, aura design, upgrade building and upgrade count in info; this
// method adds the texts for whichever are set. One STechNumbers is passed through the helpers, so
// their order matters: aura, then building, then the numbers.
void CAttacker::GetTechInfo(STechInfo& info) const
{
    const U_TYPE unitType = UnitTypeOf(this);
    if (info.nResearchTech == c_nTechDetection)
    {
        // Discards descriptions already present, unlike the other cases, which add to them.
        info.aDescription.RemoveAll();
        if (unitType == U_TYPE(11))
            info.aDescription.Add(Base::CString(u"Allows Dump Trucks and Thralls to discover precious metal sites."));
        else
            info.aDescription.Add(Base::CString(
                c_cchLine,
                u"Allows %s to discover precious metal sites. Some building types can only be constructed on precious metal sites.",
                GetUnitName(unitType, true).c_str()));
    }
    // The detection text above needs no weapon; everything below reads it.
    if (!m_pWeapon)
        return;
    if (info.nResearchTech == c_nTechTurretRotation && m_pWeapon->IsRotator())
    {
        // Turning speed grows with the level: (L + 2) x TurretRotation x 0.5.
        const auto r = [](float L) { return (L + 2.0f) * 0.5f; };
        // Growth is measured against level 0, where r is 1: level 1 gives 1.5, or 50%, and the
        // next line then promises 100%.
        const float L = m_pWeapon->GetRotationLevel();
        info.aEffect.Add(Base::CString(c_cchLine, u"Turret rotation speed is being increased by %0.0f%%",
                                       double((r(L) - r(0.0f)) / r(0.0f) * 100.0f)));
        info.aNext.Add(Base::CString(c_cchLine, u"Another upgrade would bring the total increase to %0.0f%%",
                                     double((r(L + 1.0f) - r(0.0f)) / r(0.0f) * 100.0f)));
    }
    STechNumbers numbers;
    if (info.pAuraDesign)
        ExplainAura(*this, info, numbers);
    if (info.nResearchTech == c_nTechTargetTracking)
        info.aDescription.Add(Base::CString(u"Helps this unit hit moving targets."));
    if (info.nUpgradeBuilding != 0)
        ExplainUpgradeBuilding(*this, info, numbers);
    AddTechNumbers(m_pWeapon, info, numbers);
}

} // namespace Game
