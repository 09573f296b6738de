// The texts the front end shows over an attackee: its status (sticky bombs, acid) and the lines
// of the resistance researches.
#include "Game/Combat/Attackee.h"

#include "Game/World/GameTile.h"
#include "GameBase/Balance.h"

#include <cmath>

namespace Game
{

namespace
{

// The first two types select the branch of GetResistanceTooltip that speaks of the research level
// itself; the third is what the sticky bomb scans look for.
constexpr MO_TYPE c_typeProtecUpgrade = MO_TYPE(82);
constexpr MO_TYPE c_typeAdvancedMaterialsLab = MO_TYPE(83);
constexpr MO_TYPE c_typeStuckStickyBomb = MO_TYPE(116);

// Callers add up levels first and convert the sum, so the LevelToFraction curve applies to the
// total rather than to parts that are added as percentages.
float Percent(float fLevel)
{
    return CAttackee::LevelToFraction(fLevel) * 100.0f;
}

// A level as players read it: whole levels without decimals.
Base::CString LevelText(float fLevel)
{
    // A level of 2 prints as "2" and 2.5 as "2.5". A value just off a whole number still takes the
    // decimal form, so 1.96 prints as "2.0".
    if (fLevel == std::floor(fLevel))
        return Base::CString(32, u"%d", int(fLevel));
    return Base::CString(32, u"%.1f", double(fLevel));
}

// The weapon class of a resistance research flag (36 to 41), or -1.
int ClassOfFlag(int nFlag)
{
    // The flags come in pairs but the classes do not rise with them: 38 and 39 give class 2, 40
    // and 41 give class 1, so the class cannot be computed from the flag by division.
    switch (nFlag)
    {
    case 36:
    case 37: return 0;
    case 38:
    case 39: return 2;
    case 40:
    case 41: return 1;
    default: return -1;
    }
}

const char16_t* ClassName(int nClass)
{
    // Values other than 0 and 2 all read as Concussive, so a -1 from ClassOfFlag has to be turned
    // away before this is called.
    return nClass == 0 ? u"Piercing" : nClass == 2 ? u"Combustive" : u"Concussive";
}

bool IsStuckStickyBomb(CGameObj* pObj)
{
    // An attached object that is no map object counts as no bomb; pObj itself must not be null.
    const CMapObj* pMapObj = pObj->CastToMapObj();
    return pMapObj && pMapObj->GetType() == c_typeStuckStickyBomb;
}

} // namespace

int CAttackee::CountAttachedStickyBombs() const
{
    int c = 0;
    for (int i = 0; i < GetAttachedCount(); ++i)
        if (IsStuckStickyBomb(GetAttached(i)))
            ++c;
    return c;
}

CMapObj* CAttackee::GetAttachedStickyBomb() const
{
    // Returns the first bomb in attachment order. The cast cannot give null here, because
    // IsStuckStickyBomb has just made the same cast succeed.
    for (int i = 0; i < GetAttachedCount(); ++i)
        if (IsStuckStickyBomb(GetAttached(i)))
            return GetAttached(i)->CastToMapObj();
    return nullptr;
}

// The states are tested by priority: a bomb on the ground, then attached bombs, then acid. The
// first match fills the tip and ends the method; with no match the tip keeps what the caller put
// in it.
void CAttackee::GetStatusTooltip(SStatusTooltip& tip) const
{
    if (GetType() == MO_STICKY_BOMB_ON_GROUND)
    {
        tip.strBody = u"This bomb will explode soon.";
        tip.bHasText = true;
        return;
    }
    if (const int cBombs = CountAttachedStickyBombs())
    {
        tip.strBody = u"This unit has a sticky bomb attached to it. It will blow up soon.";
        tip.strTitle = cBombs == 1 ? Base::CString(u"Sticky Bomb") : Base::CString(32, u"Sticky Bomb X %d", cBombs);
        tip.bHasText = true;
        return;
    }
    if (m_cAcidHits <= 0 || m_nPiercingBonus <= 0)
        return;
    const float e = m_fArmorEffectiveness;
    // The loss is the rise over the stored effectiveness as a share of the room left up to 1. With
    // 0.6 stored and 0.8 from the getter, 0.2 / 0.4 gives 50.0%.
    const float fLoss = (GetArmorEffectiveness() - e) / (1.0f - e) * 100.0f;
    tip.strBody = Base::CString(u"Bullet weapons will do full damage extra this because of Acid Bomb damage from a Karkino.") +
                  Base::CString(200, u"The damage has reduced this unit's Advance Materials bonus by %0.1f%%.", double(fLoss));
    // This replaces the whole body, the sentence with the percentage included; the title stays the
    // same.
    if (GetFlameMultiplier() < 1.0f)
        tip.strBody = u"Combustive weapons will do full damage extra this because of Acid Bomb damage from a Karkino.";
    tip.bHasText = true;
    tip.strTitle = u"Acid Damage";
}

// Reads the flag and level from the tip and appends the lines to it. The two research object types
// get lines about the level alone; other objects get the resistance they have now and would have
// after one more level. An unknown flag leaves the tip untouched.
void CAttackee::GetResistanceTooltip(SResistanceTooltip& tip) const
{
    const int nFlag = tip.nResearchFlag;
    const int c = ClassOfFlag(nFlag);
    if (c < 0)
        return;
    // Odd flags are the Protec aura researches, even ones the advanced materials: 39 is class 2 by
    // aura, 38 class 2 by materials.
    const bool bProtec = nFlag % 2 == 1;
    const float s = bProtec ? g_balance.m_afProtecResistStep[c] : g_balance.m_afAdvMatResistStep[c];
    const Base::CString strLevel = LevelText(tip.fLevel);
    const char16_t* pszName = ClassName(c);
    if (GetType() == (bProtec ? c_typeProtecUpgrade : c_typeAdvancedMaterialsLab))
    {
        tip.aEffect.Add(Base::CString(200, u"Level %s gives %0.0f%% %s Resistance.", strLevel.c_str(),
                                      double(Percent(tip.fLevel * s)), pszName));
        tip.aNext.Add(Base::CString(200, u"Another upgrade would increase %s Resistance to %0.0f%%", pszName,
                                    double(Percent((tip.fLevel + 1.0f) * s))));
        return;
    }
    tip.aDescription.RemoveAll();
    // Acid hits wipe out the base level. A negative base ends both branches below after their
    // first line, so no percentages are shown.
    const float b = m_cAcidHits > 0 ? 0.0f : c == 1 ? GetExtraResistance() : GetBaseResistance(c);
    if (!bProtec)
    {
        tip.aEffect.Add(Base::CString(200, u"Level %s %s Resistance is increasing", strLevel.c_str(), pszName));
        if (b < 0.0f)
            return;
        // The materials level sits three places after the aura level of the same class, which the
        // Protec branch reads with plain c.
        const float u = GetResistance(c + 3);
        // With b = 1, u = 2 and s = 1 the line runs from Percent(1) to Percent(3), and the next
        // line names Percent(4).
        tip.aEffect.Add(Base::CString(200, u"%s Resistance from %0.0f%% to %0.0f%%", pszName, double(Percent(b)),
                                      double(Percent(b + u))));
        tip.aNext.Add(Base::CString(200, u"Another level would increase %s Resistance to %0.0f%%", pszName,
                                    double(Percent(b + u + s))));
        return;
    }
    tip.aEffect.Add(Base::CString(200,
                                  tip.fLevel == 1.0f ? u"A Protec with %s %s Resistance aura upgrade is increasing"
                                                     : u"A Protec with %s %s Resistance aura upgrades is increasing",
                                  strLevel.c_str(), pszName));
    if (b < 0.0f)
        return;
    const float a = GetResistance(c);
    // For class 2 just this line says Flame; the lines before and after it say Combustive.
    const char16_t* pszFromName = c == 2 ? u"Flame" : pszName;
    tip.aEffect.Add(Base::CString(200, u"%s Resistance from %0.0f%% to %0.0f%%", pszFromName, double(Percent(b)),
                                  double(Percent(b + a))));
    // The concussive line keeps its small r.
    const char16_t* pszNext = c == 1 ? u"Another aura upgrade would increase Concussive resistance to %0.0f%%"
                              : c == 2 ? u"Another aura upgrade would increase Combustive Resistance to %0.0f%%"
                                       : u"Another aura upgrade would increase Piercing Resistance to %0.0f%%";
    // The format is picked at run time, so each of the three texts must keep exactly one
    // floating-point conversion.
    tip.aNext.Add(Base::CString(200, pszNext, double(Percent(b + a + s))));
}

} // namespace Game
