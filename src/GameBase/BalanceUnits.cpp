// The unit sections of the balance file and the weapon keys of units, towers and armed huts. The
// order of the keys in each reader is the order of its values in the binary copy.
#include "GameBase/Balance.h"
#include "GameBase/BalanceFile.h"
#include "GameBase/Design.h"
#include "GameBase/GameSettings.h"
#include "GameBase/LowerCase.h"

#include "outside/Base/Assert.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Game
{

namespace
{

// Turns a unit's section into the values of its CDesign, and a weapon's keys into its
// CWeaponDesign. ReadUnitSection sets health, age, costs, build times, movement and radius, then
// calls ReadWeaponSection for an armed design, which in turn calls ReadAttackClasses for the class
// list. Errors go through ReportUnitSectionError, which returns in binary mode, so each reader
// must be able to go on after one. The game ages, range classes and class-count factors are read
// from the balance object and must be filled in beforehand.
const char* const s_apszWeaponClassNames[WC_TOTAL] = {"Piercing", "Concussive", "Flame", "Explosive"};
// The position of a name is its index into m_aRangeClasses. The names must stay in lower case,
// because they are compared exactly with a lower-cased value.
const char* const s_apszRangeClassNames[SBalance::c_cRangeClasses] = {"melee", "short", "medium", "long",
                                                                      "verylong"};

bool EqualsNoCase(const Base::CAnsiString& str, const char* psz)
{
    const int cch = int(std::strlen(psz));
    return str.Length() == cch && str.CompareNI(psz, cch) == 0;
}

// A flag string: true unless "off".
bool IsNotOff(const Base::CAnsiString& str)
{
    // An empty string counts as on, so a flag whose key is missing is set.
    return !EqualsNoCase(str, "off");
}

Base::CString Widen(const Base::CAnsiString& str)
{
    Base::CString strWide;
    strWide.SetFromAnsiString(str, true);
    return strWide;
}

// floor(f + 0.5), held to the int range: values from a copy may be anything, NaN included.
int RoundToTicks(float f)
{
    const float r = std::floor(f + 0.5f);
    // The test is negated so that NaN, for which every comparison is false, ends up here and never
    // reaches the cast.
    if (!(r > -2147483648.0f))
        return INT32_MIN;
    // 2147483648 is compared because INT32_MAX has no exact float. The largest float below it,
    // 2147483520, still fits in an int.
    return r >= 2147483648.0f ? INT32_MAX : int(r);
}

} // namespace

// A unit or weapon section error: the box with the line, the section's name and its text in text
// mode (the process ends); a refused copy in binary mode.
static void ReportUnitSectionError(SBalance& balance, const Base::CSettingsBlock& block,
                                   const Base::CString& strLine)
{
    if (balance.IsBinaryMode())
    {
        balance.RefuseBinaryCopy(block.GetName().c_str());
        return;
    }
    Base::CString strText = strLine;
    strText += Widen(block.GetName());
    strText += u"\r\n\r\n";
    strText += Widen(block.GetText());
    ExitWithBalanceError(strText, GetBalanceSettingsErrorCaption());
}

void SBalance::ReadUnitSection(Base::CSettingsBlock& block, U_TYPE utype)
{
    CheckBlockError(block);
    CDesign* pDesign = GetUnitDesign(utype);
    BASE_ASSERT(pDesign);
    // Leaves before any key is read, should the assertion let the run go on.
    if (!pDesign)
        return;
    SRequirements& requirements = m_aUnitRequirements[utype];

    pDesign->m_fHitPoints = ReadFloat(block, "HitPoints") * fGlobalHitPointModifierUnits;
    // The same limits as ToGameAge in BalanceSections.cpp: 1 gives age 0, 0 also gives 0, and a
    // number past the last age gives the last one.
    int nAge = ReadIntDefault(block, "GameAge", 1) - 1;
    const int cAges = m_aGameAgeStartTicks.GetCount();
    if (nAge > cAges - 1)
        nAge = cAges - 1;
    requirements.m_nGameAge = nAge < 0 ? 0 : nAge;

    // No cost keys are asked for these two types, so their entries in the cost arrays stay as they
    // were.
    if (utype != U_ROACH && utype != U_GATE_TWIN)
    {
        m_anUnitGrunkCost[utype] = ReadInt(block, "GrunkCost");
        // The two ranges do not overlap, so a type has a gas key or a people key, not both. Types
        // from 30 up have neither and keep what the arrays hold.
        if (utype >= 0 && utype <= 15)
            m_anUnitGasCost[utype] = ReadInt(block, "GasCost");
        if (utype >= 16 && utype <= 29)
            m_anUnitPeopleCost[utype] = ReadInt(block, "PeopleCost");
    }
    // Copied for every type, including the two skipped above, so the design and the arrays agree.
    pDesign->m_nPrimaryCost = m_anUnitGrunkCost[utype];
    pDesign->m_nGasCost = m_anUnitGasCost[utype];
    pDesign->m_nPeopleCost = m_anUnitPeopleCost[utype];

    pDesign->m_nCountProduced = ReadIntDefault(block, "CountProduced", 1);
    const Base::CAnsiString strGrenades = ReadOptionalString(block, "CanUseGrenades");
    // Accepts "yes" as well as "on", and only raises the flag; other words leave it unchanged.
    if (EqualsNoCase(strGrenades, "on") || EqualsNoCase(strGrenades, "yes"))
        pDesign->m_bCanUseGrenades = true;
    if (utype != U_GATE_TWIN)
    {
        Base::TStack<float> aBuildTimes;
        ReadFloatList(block, "BuildTime", aBuildTimes, false, false, true, true);
        // The first number is the normal build time and the second, if there is one, goes to
        // m_ticksBuildTime2. With an empty list both fields keep their values.
        if (aBuildTimes.GetCount() > 0)
            pDesign->m_ticksBuildTime = RoundToTicks(aBuildTimes[0]);
        if (aBuildTimes.GetCount() > 1)
            pDesign->m_ticksBuildTime2 = RoundToTicks(aBuildTimes[1]);
    }
    pDesign->m_nProductionDropAfter = ReadIntDefault(block, "ProductionDropAfter", -1);
    // Must follow the BuildTime read, which would otherwise overwrite it. For capture the flag 600
    // becomes 200.004 and then 200 ticks; for football the time is 1. The second build time is not
    // changed.
    if (g_gsGameSettings.core.nGameType == SGameSettings::GT_CAPTURE_THE_FLAG)
        pDesign->m_ticksBuildTime = RoundToTicks(float(pDesign->m_ticksBuildTime) * 0.33334f);
    else if (g_gsGameSettings.core.nGameType == SGameSettings::GT_FOOTBALL)
        pDesign->m_ticksBuildTime = 1;

    const float fPopLimitScore = ReadFloatDefault(block, "PopLimitScore", -1.0f);
    // Zero and negative scores are treated like a missing key and lead to the computed score.
    if (fPopLimitScore > 0.0f)
        pDesign->SetPopLimitScore(fPopLimitScore);
    else
    {
        const CDesign* pGatCar = GetUnitDesign(U_GATLING_CAR);
        const float fGatCarScore = pGatCar ? pGatCar->GetCostScore() : 0.0f;
        // The score is relative to the gatling car: a cost score of 30 against the car's 20 gives
        // 1.5. The car's design is asked at this moment, so its own costs should be in place
        // before other units are read. A missing car or a car score of 0 gives 0 and avoids the
        // division.
        float fScore = fGatCarScore != 0.0f ? pDesign->GetCostScore() / fGatCarScore : 0.0f;
        // Replaces zero, negative and tiny scores, so that a unit without a cost still has a score
        // of 0.1.
        if (fScore <= 0.0001f)
            fScore = 0.1f;
        pDesign->m_fPopLimitScore = fScore;
    }

    const float fAcceleration = ReadFloat(block, "Acceleration");
    const float fTopSpeed = ReadFloat(block, "TopSpeed");
    // Checked before the two numbers are used, so that a read error is not reported as a movement
    // error.
    CheckBlockError(block);
    Util::SKinematicProperties kinematics;
    // The file holds larger numbers than the design uses: an Acceleration of 50 becomes 0.005 and
    // a TopSpeed of 60 becomes 0.06. The message below multiplies by the same factors to show the
    // file's own scale.
    kinematics.fAcceleration = fAcceleration / 10000.0f;
    kinematics.fTopSpeed = fTopSpeed / 1000.0f;
    if (!pDesign->SetMovementAttributes(kinematics))
        ReportUnitSectionError(
            *this, block,
            Base::CString(
                200,
                u"Acceleration is too low for the top speed.  A unit needs to reach top speed within the "
                u"distance of 1/2 tile.  Either raise the TopSpeed or lower Acceleration.  If TopSpeed is "
                u"%2.2f then Acceleration must be at least %2.2f\r\n\r\n",
                double(kinematics.fTopSpeed * 1000.0f),
                double(CDesign::GetMinAccelForTopSpeed(kinematics.fTopSpeed) * 10000.0f)));

    // Radii come from the balance file or a replay's copy of it: too large is refused below.
    pDesign->m_distRadius = ReadFloat(block, "Radius") / 100.0f;
    float fMoving = 0.0f;
    // Radii are divided by 100, so 25 is stored as 0.25. Without a moving radius the standing one
    // is used, which is why that one is read first.
    if (ReadOptionalFloat(block, fMoving, "Radius_Moving"))
        pDesign->m_distRadius_Moving = fMoving / 100.0f;
    else
        pDesign->m_distRadius_Moving = pDesign->m_distRadius;
    CheckBlockError(block);
    // Written as "not at most" instead of "greater than" so that a NaN radius is refused too.
    if (!(pDesign->m_distRadius <= distMaxVulnerabilityRadius) ||
        !(pDesign->m_distRadius_Moving <= distMaxVulnerabilityRadius))
        ReportUnitSectionError(*this, block,
                               Base::CString(500,
                                             u"Radius is too large.  Cannot be higher than %2.1f\r\n\r\n",
                                             double(distMaxVulnerabilityRadius * 100.0f)));

    // TechUsageScore is read on both paths, but at a different place in the key order: an armed
    // unit's is read in the middle of the weapon keys.
    if (pDesign->HasWeapon())
        ReadWeaponSection(block, *pDesign);
    else
        pDesign->SetTechUsageScore(ReadFloatDefault(block, "TechUsageScore", -1.0f));

    for (int wc = 0; wc < WC_TOTAL; ++wc)
    {
        const Base::CAnsiString strKey = Base::CAnsiString(s_apszWeaponClassNames[wc]) + "Resistance";
        // Only flame has a special default, for metal-encased units. A resistance key in the
        // section replaces it.
        const float fDefault =
            (wc == WC_FLAME && pDesign->IsMetalEncasedUnit()) ? fFlameResistanceForMetalUnits : 0.0f;
        pDesign->m_afResistance[wc] = ReadFloatDefault(block, strKey.c_str(), fDefault);
    }
    ReadRequires(block, requirements);
    CheckBlockError(block);
}

void SBalance::ReadWeaponSection(Base::CSettingsBlock& block, CDesign& design)
{
    BASE_ASSERT(design.HasWeapon());
    CWeaponDesign& weapon = design.GetWeapon();
    BASE_ASSERT_TEXT(
        weapon.m_type >= 0 && weapon.m_type < W_TOTAL && weapon.m_size >= 0 && weapon.m_size < WS_TOTAL,
        "design.m_type >= 0 && design.m_type < W_TOTAL && design.m_size >= 0 && design.m_size < WS_TOTAL");
    // Repeats the assertion's limits so that a bad type or size cannot write outside the table.
    // The table stores the weapon's address, so the weapon must stay in place while the table is
    // used, and a later weapon of the same type and size replaces this entry.
    if (weapon.m_type >= 0 && weapon.m_type < W_TOTAL && weapon.m_size >= 0 && weapon.m_size < WS_TOTAL)
        m_apWeaponDesigns[weapon.m_type][weapon.m_size] = &weapon;

    ReadFloatList(block, "AttackDamage", weapon.m_afDamage, false, true, true, false);
    ReadFloatList(block, "AttackDamage_Moving", weapon.m_afDamageMoving, true, true, true, false);
    ReadFloatList(block, "SuperShotAttackDamage", weapon.m_afSuperShotDamage, true, true, true, false);
    // AttackArea is read twice, here as one number and next as a list. Both reads belong to the
    // key order, so neither can be dropped alone.
    weapon.m_fBaseArea = ReadFloat(block, "AttackArea");
    ReadFloatList(block, "AttackArea", weapon.m_afArea, false, true, true, false);
    ReadFloatList(block, "SuperShotAttackArea", weapon.m_afSuperShotArea, true, true, true, false);
    ReadOptionalFloat(block, weapon.m_fAutoMinimizeArea, "AutoMinimizeArea");
    weapon.m_bFriendlyFire = IsNotOff(ReadOptionalString(block, "FriendlyFire"));
    weapon.m_bRunAndGun = IsNotOff(ReadOptionalString(block, "RunAndGun"));
    weapon.m_bHitGround = IsNotOff(ReadOptionalString(block, "HitGround"));
    design.SetTechUsageScore(ReadFloatDefault(block, "TechUsageScore", -1.0f));

    const Base::CAnsiString strHitAir = ReadOptionalString(block, "HitAir");
    // A missing key or an unknown word ends in HAM_NORMAL.
    weapon.m_nHitAirMode = EqualsNoCase(strHitAir, "off")         ? CWeaponDesign::HAM_OFF
                           : EqualsNoCase(strHitAir, "never")     ? CWeaponDesign::HAM_NEVER
                           : EqualsNoCase(strHitAir, "NeedRange") ? CWeaponDesign::HAM_NEED_RANGE
                                                                  : CWeaponDesign::HAM_NORMAL;
    const Base::CAnsiString strDescend = ReadOptionalString(block, "MustDescendToHitGround");
    // Needs the HitAir mode from just above. With no key, a weapon that never hits air must
    // descend and others need not; with a key, any word but "off" means yes.
    weapon.m_bMustDescendToHitGround =
        strDescend.IsEmpty() ? weapon.m_nHitAirMode == CWeaponDesign::HAM_NEVER : IsNotOff(strDescend);

    weapon.m_nRateOfFireStart = ReadInt(block, "RateOfFireStart");
    const int nStartMoving = ReadIntDefault(block, "RateOfFireStart_Moving", -1);
    // -1 stands for a missing key, so a start rate of 30 with no moving rate gives 30 for both. A
    // written -1 has the same effect.
    weapon.m_nRateOfFireStartMoving = nStartMoving == -1 ? weapon.m_nRateOfFireStart : nStartMoving;
    weapon.m_nRateOfFireContinue = ReadInt(block, "RateOfFireContinue");
    const int nContinueMoving = ReadIntDefault(block, "RateOfFireContinue_Moving", -1);
    weapon.m_nRateOfFireContinueMoving =
        nContinueMoving == -1 ? weapon.m_nRateOfFireContinue : nContinueMoving;
    const int nSuperContinue = ReadIntDefault(block, "SuperShotRateOfFireContinue", -1);
    // Falls back to the standing rate, not to the moving one.
    weapon.m_nSuperShotRateOfFireContinue =
        nSuperContinue == -1 ? weapon.m_nRateOfFireContinue : nSuperContinue;

    const float fSpacing = ReadFloatDefault(block, "AccuracyCurveSpacingForX", 0.1f);
    Base::TStack<float> aAccuracy;
    // The HitGround flag is passed into this read and the HitAir mode into the air read, so both
    // must be parsed earlier.
    ReadFloatList(block, "AccuracyGround", aAccuracy, !weapon.m_bHitGround, false, false, false);
    // The values are evenly spaced points starting at x = 0. Six values with a spacing of 0.1 run
    // from 0 to 0.5, since there is one gap fewer than there are points.
    weapon.m_accuracyGround.Set_AreaCache(aAccuracy, 0.0f, float(aAccuracy.GetCount() - 1) * fSpacing, 0.05f);
    ReadFloatList(block, "AccuracyAir", aAccuracy, weapon.m_nHitAirMode == CWeaponDesign::HAM_NEVER, false,
                  false, false);
    weapon.m_accuracyAir.Set_AreaCache(aAccuracy, 0.0f, float(aAccuracy.GetCount() - 1) * fSpacing, 0.05f);
    weapon.m_fAccuracyBonusFactorForAltitude =
        ReadFloatDefault(block, "AccuracyBonusFactorForAltitude", 0.5f);
    weapon.m_fAccuracyBonusCloseRange = ReadFloatDefault(block, "AccuracyBonusCloseRange", 0.0f);
    weapon.m_fAccuracyBonusCloseRangeAirGroundMismatch =
        ReadFloatDefault(block, "AccuracyBonusCloseRange_AirGroundMismatch", 0.8f);

    // Set before the optional read, so that 0.9 stands when the key is missing.
    weapon.m_fAttackMinRange = 0.9f;
    ReadOptionalFloat(block, weapon.m_fAttackMinRange, "AttackMinRange");
    float fDegrees = 0.0f;
    weapon.m_fTurretRotation = 0.0f;
    // A copy's NaN counts as no rotation given: the value comes from outside.
    if (ReadOptionalFloat(block, fDegrees, "TurretRotation") && !std::isnan(fDegrees))
        weapon.m_fTurretRotation = fDegrees * 0.017453292f;

    // The value is either a class name or a list of numbers. It is lower-cased first, so "Long"
    // finds index 3.
    const Base::CAnsiString strRange = LowerCaseCopy(ReadOptionalString(block, "AttackRange"));
    int iRangeClass = -1;
    for (int i = 0; i < c_cRangeClasses; ++i)
        if (strRange == s_apszRangeClassNames[i])
            iRangeClass = i;
    if (iRangeClass >= 0)
        weapon.m_afRange = m_aRangeClasses[iRangeClass];
    else
    {
        // No name matched, so the same key is read again as numbers. An empty result means it was
        // neither, and in binary mode the range then stays empty while reading goes on.
        ReadFloatList(block, "AttackRange", weapon.m_afRange, false, true, true, false);
        if (weapon.m_afRange.IsEmpty())
            ReportUnitSectionError(
                *this, block,
                Base::CString(200, u"%s is an unknown range class.\r\n\r\n", Widen(strRange).c_str()));
    }

    const Base::CAnsiString strClasses = ReadOptionalString(block, "AttackClass");
    // Without the key, the weapon's classes and m_fClassShare are left as they were.
    if (!strClasses.IsEmpty())
    {
        CheckBlockError(block);
        ReadAttackClasses(block, LowerCaseCopy(strClasses), weapon);
    }
    CheckBlockError(block);
}

void SBalance::ReadAttackClasses(const Base::CSettingsBlock& block, const Base::CAnsiString& strLower,
                                 CWeaponDesign& weapon)
{
    int cItems = 0;
    const char* psz = strLower.c_str();
    const int cch = strLower.Length();
    // The test includes the end of the string, so an empty last item is seen: "flame," has length
    // 6, the second pass starts at 6, and the empty item is reported as unknown. "flame" alone
    // moves iStart to 6, past its length of 5, and stops.
    for (int iStart = 0; iStart <= cch;)
    {
        int iEnd = iStart;
        while (iEnd < cch && psz[iEnd] != ',')
            ++iEnd;
        Base::CAnsiString strItem = strLower.Substring(iStart, iEnd - iStart);
        // Allows spaces around the commas, as in "flame, piercing".
        strItem.TrimBoth();
        iStart = iEnd + 1;
        // Counts items before looking them up, so repeated names use up the limit as well.
        if (++cItems > WC_TOTAL)
        {
            ReportUnitSectionError(*this, block, Base::CString(u"Too many weapon classes.\r\n\r\n"));
            return;
        }
        int wcFound = -1;
        for (int wc = 0; wc < WC_TOTAL && wcFound < 0; ++wc)
            if (EqualsNoCase(strItem, s_apszWeaponClassNames[wc]))
                wcFound = wc;
        if (wcFound < 0)
        {
            ReportUnitSectionError(
                *this, block,
                Base::CString(200, u"Unknown attack class: %s\r\n\r\n", Widen(strItem).c_str()));
            // Classes added by earlier items stay on the weapon, and its share is not updated.
            return;
        }
        weapon.AddWeaponClass(WEAPON_CLASS(wcFound));
    }
    // The index comes from the weapon's own class count and not from the number of items read. Two
    // classes pick entry 1; with no class, or more classes than factors, the share keeps its
    // value.
    const int iFactor = weapon.GetWeaponClassCount() - 1;
    if (iFactor >= 0 && iFactor < m_afAttackClassCountFactor.GetCount())
        weapon.m_fClassShare = m_afAttackClassCountFactor[iFactor];
}

} // namespace Game
