// IGameResearchSite, CResearchSite and the site objects: the spots certain buildings stand on
// (gas, precious-metal and toxic sites). The site part is free until a building binds it; a bound
// site is in use and leaves the list of available sites until the building lets it go.
//
//   CMapObj* pSite = CreateSiteMapObj(MO_TOXIC_WASTE_SITE, SCreateParams(MO_TOXIC_WASTE_SITE, ti, g_pNeutralPlayer));
//   if (pSite->CastToResearchSite()->IsFree()) pSite->CastToResearchSite()->BindTo(pBuilding);
//
// Sites belong to the neutral player and can be neither targeted nor damaged. The bound
// building is kept by its map-object id.
#pragma once

#include "Game/Structures/Structure.h"

namespace Game
{

class CBuilding;

class IGameResearchSite
{
public:
    virtual bool IsInUse() const = 0;
    // The sites no building uses, in the order they became free.
    static const Base::TList<IGameResearchSite>& GetAvailResearchSites();

protected:
    ~IGameResearchSite() = default;
};

// The site part of huts and site objects; it does not stand alone.
class CResearchSite : public virtual CMapObj, public IGameResearchSite
{
public:
    bool IsInUse() const override { return m_bIsInUse; }
    bool IsFree() const { return !m_bIsInUse; }
    bool IsBoundTo(const CBuilding* pBuilding) const;
    void BindTo(CBuilding* pBuilding);
    void Unbind(CBuilding* pBuilding);
    int GetSiteValue() const { return m_nValue; }
    void SetSiteValue(int n) { m_nValue = n; }

    const CResearchSite* CastToResearchSite() const override { return this; }
    CResearchSite* CastToResearchSite() override { return this; }
    const IGameResearchSite* CastToGameResearchSite() const override { return this; }
    IGameResearchSite* CastToGameResearchSite() override { return this; }
    bool IsRenderable() const override { return IsFree(); }
    bool IsRememberedWhenUnseen() const override { return true; }

    // Game creation: no site is available.
    static void ResetAvailableSites();

protected:
    CResearchSite() = default;
    ~CResearchSite() override = default;
    void OnSiteCreated();
    void OnSiteDestroyed();

    bool m_bIsInUse = false;
    int m_nValue = 0;
    int m_idBuilding = 0;
};

// A site of types 9 to 12 (and, until the huts have their class, 13).
class CResearchSiteObj final : public CStructure, public CResearchSite
{
public:
    static CResearchSiteObj* Create(const SCreateParams& params);

    bool IsRenderable() const override { return CResearchSite::IsRenderable(); }
    bool IsRememberedWhenUnseen() const override { return true; }
    void Destroy() override;

private:
    CResearchSiteObj() = default;
    ~CResearchSiteObj() override = default;
};

// The site of the type on the record's tile, for the neutral player; null off the map or for a
// type that is no site.
CMapObj* CreateSiteMapObj(MO_TYPE type, const SCreateParams& params);

} // namespace Game
