// IDamageSource: everything that deals damage (weapons, shots, generic explosions), and
// IssueDamage, which applies one source at one point: a point hit when the source's area is 0,
// an area hit with fall-off otherwise, under the source's friendly-fire rule.
//
//   bool bHit = IssueDamage(pSource, SDamagePoint(x, y, false));
//
// Candidates are taken in the map's circle order (columns, then rows, then each tile's list); a
// friendly-fire point hit picks its victim with one draw from the game's generator.
#pragma once

#include "Game/Combat/Attackee.h"
#include "base/List.h"
#include "base/Smart.h"

namespace Game
{

class CDamageSourceDesign;

class IDamageSource
{
public:
    virtual ~IDamageSource() = default;

    virtual Base::CString GetName() const = 0;
    virtual float GetDamage(const CAttackee* pAttackee) const = 0;
    // The area as shots show and judge their blast: shrunk for friends near the point when
    // friendly fire is on and the design has a minimum area.
    virtual float GetEffectiveArea(const SDamagePoint* pPoint) const;
    // The blast radius in tile units; 0 is a point hit.
    virtual float GetArea(const SDamagePoint* pPoint) const = 0;
    virtual CMapObj* GetOwnerMapObj() const { return m_rOwner.Get(); }
    virtual IGamePlayer* GetOwnerPlayer() const = 0;
    virtual IGameAttackee* GetTarget() const = 0;
    virtual CScoreCreditsUser* GetCreditRecord() const = 0;
    virtual float GetDamageAgainst(const CAttackee* pAttackee) const { return GetDamage(pAttackee); }
    virtual bool IsFriendlyFireOn() const = 0;
    virtual CAttackee* GetTargetAttackee() const = 0;
    // The record's target takes it.
    virtual void DealDamage(SDamageRecord& rec);
    // Called once at the end of IssueDamage; its answer is IssueDamage's.
    virtual bool OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea) = 0;

    // Stores the design and the owner (one reference).
    void Init(const CDamageSourceDesign* pDesign, CMapObj* pOwner);
    void ReleaseOwner() { m_rOwner = nullptr; }
    const CDamageSourceDesign* GetDesign() const { return m_pDesign; }
    bool IsWeaponClass(int nClass) const;
    // The mean of the attackee's multipliers over the design's classes; 1.0 without either.
    float GetAverageMultiplier(const CAttackee* pAttackee) const;
    // A flame source alerts the attackee's fire fighters first.
    float GetDamageAgainstAndAlert(CAttackee* pAttackee) const;
    // The design's minimum area, below 0 for none.
    float GetMinimumArea() const;

private:
    const CDamageSourceDesign* m_pDesign = nullptr;
    Base::TRef<CMapObj> m_rOwner;
};

// Applies the source at the point; the answer is the source's OnHit.
bool IssueDamage(IDamageSource* pSource, const SDamagePoint& pt);

// The map objects within the radius of the point that the predicate accepts, in the map's circle
// order, at most cMax; answers how many were found.
using PFN_ATTACKEE_FILTER = bool (*)(CAttackee* pAttackee, void* pData);
int FindAttackeesInCircle(int cMax, void* pData, PFN_ATTACKEE_FILTER pfn, Base::TList<CAttackee>& aFound,
                          const SDamagePoint& pt, float fRadius);

} // namespace Game
