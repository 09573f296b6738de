// IGameResearchSite, CResearchSite and the site objects: the spots certain buildings stand on
// (gas 9, precious metal 10, toxic waste 11 and super toxic 12). The site part is available until
// a building binds it; a bound site is in use and leaves the list of available sites until the
// building lets it go. Every building that leaves a site raises its removal count, which lowers
// the site's maximum hit points: h / (1 + 4 n drop), to a multiple of 25.
//
//   CMapObj* pSite = CreateSiteMapObj(MO_TOXIC_WASTE_SITE, SCreateParams(MO_TOXIC_WASTE_SITE, ti, g_pNeutralPlayer));
//   if (pSite->CastToResearchSite()->IsFree()) pSite->CastToResearchSite()->BindTo(pBuilding);
//
// Sites belong to the neutral player. The precious-metal site is hidden from each team until the
// team detects it (a bit per team, the team id modulo 32). At game start the sites that adjust
// their placement move to free ground and the steep tiles around every site are flattened.
// Saved form: a plain site the structure's record; a detectable site its detection mask as a
// compact integer first.
#pragma once

#include "Game/Structures/Structure.h"

namespace Game
{

class CBuilding;

class IGameResearchSite
{
public:
    virtual bool IsInUse() const = 0;
    virtual bool IsAvailable() const = 0;
    // What a structure built on the site costs and takes beyond its type's own figures: the
    // primary resource and the ticks. No kind of site adds any.
    virtual int GetExtraCost() const { return 0; }
    virtual int GetExtraBuildTime() const { return 0; }
    virtual int GetRemovalCount() const = 0;
    virtual bool IsDetectedBy(const IGameTeam* pTeam) const = 0;
    virtual bool IsAvailableTo(const IGameTeam* pTeam) const = 0;
    // The sites no building uses, in the order they became free.
    static const Base::TList<IGameResearchSite>& GetAvailResearchSites();
    // With true (game creation) the list is emptied; with false (game start) nothing happens.
    static void ResetAvailResearchSites(bool bCreated);

protected:
    ~IGameResearchSite() = default;
};

// The site part of huts and site objects; it does not stand alone.
class CResearchSite : public virtual CMapObj, public IGameResearchSite
{
public:
    virtual void SetRemovalCount(int n) { m_cRemovals = n; }
    virtual void DetectAll() {}
    // True when the team detects the site now for the first time.
    virtual bool Detect(const IGameTeam*) { return false; }
    virtual void Undetect(const IGameTeam*) {}

    bool IsInUse() const override { return m_bIsInUse; }
    bool IsAvailable() const override { return !m_bIsInUse; }
    int GetRemovalCount() const override { return m_cRemovals; }
    bool IsDetectedBy(const IGameTeam*) const override { return true; }
    bool IsAvailableTo(const IGameTeam* pTeam) const override { return IsDetectedBy(pTeam) && !m_bIsInUse; }
    bool IsFree() const { return !m_bIsInUse; }
    // The site's value: a factory on a site of value above 0 starts fully practised.
    int GetSiteValue() const { return m_nValue; }
    void SetSiteValue(int n) { m_nValue = n; }
    bool IsBoundTo(const CBuilding* pBuilding) const;
    // The building stands on the site now.
    void BindTo(CBuilding* pBuilding);
    // The building leaves: the removal count rises by one, then the site is available again.
    void Unbind(CBuilding* pBuilding);
    bool IsAdjustingPlacement() const { return m_bAdjustPlacement; }

    const CResearchSite* CastToResearchSite() const override { return this; }
    CResearchSite* CastToResearchSite() override { return this; }
    const IGameResearchSite* CastToGameResearchSite() const override { return this; }
    IGameResearchSite* CastToGameResearchSite() override { return this; }
    bool IsRenderable() const override { return IsFree(); }
    bool IsRememberedWhenUnseen() const override { return true; }

    // Game creation: no site is available.
    static void ResetAvailableSites();
    // Game start: adjusted sites move to free ground; steep tiles within 3 of each are flattened.
    static void PrepareSitesAtGameStart();
    // Game end: the sites still available are destroyed.
    static void DestroyAvailableSites();
    // A hut's site part leaves the list.
    void RemoveFromAvailable();

protected:
    CResearchSite() = default;
    ~CResearchSite() override = default;
    void OnSiteCreated(bool bAdjustPlacement);
    void OnSiteDestroyed();

    bool m_bIsInUse = false;
    bool m_bAdjustPlacement = false;
    int m_cRemovals = 0;
    int m_idBuilding = 0;
    int m_nValue = 0;
};

// A site of types 9, 11 and 12.
class CResearchSiteObj : public CStructure, public CResearchSite
{
public:
    static CResearchSiteObj* Create(const SCreateParams& params, bool bAdjustPlacement = false);

    void SetRemovalCount(int n) override;
    float GetMaxHitPoints() const override { return m_fMaxHitPoints; }
    float GetRadius() const override { return 0.85f; }
    float CalcRadius() const override { return 0.0f; }
    float GetVulnerabilityRadius() const override { return 0.5f; }
    float GetFacing() const override;
    bool IsRenderable() const override { return CResearchSite::IsRenderable(); }
    bool IsRememberedWhenUnseen() const override { return true; }
    void Destroy() override;

    // The maximum hit points of a site of the type after n removals: the balance hit points h as
    // h / (1 + 4 n SiteHitPointsDrop), to the nearest multiple of 25; h itself when not above 0.
    static float MaxHitPointsFor(MO_TYPE type, int cRemovals);

protected:
    CResearchSiteObj() = default;
    ~CResearchSiteObj() override = default;
    void InitSiteObj(const SCreateParams& params, bool bAdjustPlacement);

    float m_fMaxHitPoints = 0.0f;
};

// The precious-metal site (type 10): seen only by the teams that detected it.
class CDetectableSite final : public CResearchSiteObj
{
public:
    static CDetectableSite* Create(const SCreateParams& params, bool bAdjustPlacement = false);

    void DetectAll() override { m_maskDetectedBy = ~0u; }
    bool Detect(const IGameTeam* pTeam) override;
    void Undetect(const IGameTeam* pTeam) override;
    bool IsDetectedBy(const IGameTeam* pTeam) const override;
    bool IsVisibleToTeam(const IGameTeam* pTeam) const override;
    bool IsRememberedWhenUnseen() const override;
    void Save(Base::COutStream& out) override;
    void Load(Base::CInStream& in) override;

private:
    CDetectableSite() = default;
    ~CDetectableSite() override = default;
    static uint32_t BitOf(const IGameTeam* pTeam);

    uint32_t m_maskDetectedBy = 0;
};

// The site of the type on the record's tile, for the neutral player; null off the map or for a
// type that is no site. With bAdjust, a site asked for within a tile of a building under
// construction takes the best tile of FindSiteTile (tile, 2) instead.
CMapObj* CreateSiteMapObj(MO_TYPE type, const SCreateParams& params, bool bAdjust = false);
// The tile within the radius (a square) that scores best: ground free for default placement first,
// then away from other sites and from buildings going up, then near the centre; ties keep the
// first in scan order (x outer, y inner).
STileIndex FindSiteTile(STileIndex tiCentre, int nRadius);

// The site hooks of tile availability and detection (game creation).
void InstallResearchSiteHooks();

} // namespace Game
