/*
 * Keeps one shared list of the research sites free for a building, and creates, occupies, releases
 * and destroys the sites themselves. CreateSiteMapObj picks the class for a site type, and
 * initialising a site object enters it in the list. BindTo takes a site off the list and stores
 * the building's id; Unbind raises the removal count and puts the site back unless it is being
 * destroyed. A site object's hit point limit follows that count. PrepareSitesAtGameStart walks the
 * list to move sites and flatten their ground, and the installed hooks let tile availability and
 * map generation query, detect and reveal sites.
 */
#include "Game/Economy/ResearchSite.h"

#include "Game/GameHooks.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/Hut.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/TileAvailability.h"
#include "GameBase/Balance.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <cmath>
#include <cstring>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
constexpr int c_nFlattenRange = 3;
constexpr int c_nAdjustRange = 5;
constexpr float c_fFlattened = 0.9f;

// The list is built on first use and holds plain pointers, so a site has to be taken out before it
// is deleted.
Base::TList<IGameResearchSite>& AvailableSites()
{
    static Base::TList<IGameResearchSite> s_aSites;
    return s_aSites;
}

struct SFreeTileQuery
{
    MO_TYPE type;
};

// Availability is tested for the neutral player because InitSiteObj makes that player the owner of
// site objects.
bool IsFreeForSite(CGameTile* pTile, void* pData)
{
    return IsAvailableForType_(*pTile, SMapTypeAndPlayer{static_cast<SFreeTileQuery*>(pData)->type, g_pNeutralPlayer});
}

// The map's nearest-object search for an attackee under construction or for a site.
void* AttackeeUnderConstruction(CMapObj* pObj, void*)
{
    return pObj->CastToAttackee() && pObj->IsUnderConstruction() ? pObj : nullptr;
}

void* AnySite(CMapObj* pObj, void*)
{
    return pObj->CastToResearchSite() ? pObj : nullptr;
}

CMapObj* FindMapObjNear(IGameMap::PFN_OBJ_MATCH pfn, STileIndex ti, int nRadius)
{
    return g_pMap ? static_cast<CMapObj*>(g_pMap->FindNearestMapObj(pfn, nullptr, ti, nRadius, true)) : nullptr;
}

// Hook answers: the player's team has detected the site; the team detects it now.
bool IsSiteDetectedBy(CMapObj* pSite, IGamePlayer* pPlayer)
{
    const CResearchSite* p = pSite ? pSite->CastToResearchSite() : nullptr;
    return p && p->IsDetectedBy(pPlayer ? pPlayer->GetTeam() : nullptr);
}

bool DetectSite(CMapObj* pSite, const IGameTeam* pTeam)
{
    CResearchSite* p = pSite ? pSite->CastToResearchSite() : nullptr;
    return p && p->Detect(pTeam);
}

// Map generation: a detectable site placed with reveal becomes detected by every team.
void RevealSite(CMapObj* pSite)
{
    if (CResearchSite* p = pSite ? pSite->CastToResearchSite() : nullptr)
        p->DetectAll();
}

bool IsResearchSiteObj(CMapObj* pObj)
{
    return pObj && pObj->CastToResearchSite() != nullptr;
}

// Without a player, or with one that is not a CPlayer, the structure counts as available.
bool IsStructureAvailableFor(IGamePlayer* pPlayer, MO_TYPE type, Base::CString* pstrWhy)
{
    CPlayer* p = pPlayer ? pPlayer->CastToPlayer() : nullptr;
    return !p || p->GetAvailability(type, GT_UNKNOWN, pstrWhy, true);
}

} // namespace

void InstallResearchSiteHooks()
{
    STileAvailabilityHooks& hooks = TileAvailabilityHooks();
    hooks.pfnIsSiteDetected = &IsSiteDetectedBy;
    hooks.pfnIsStructureAvailable = &IsStructureAvailableFor;
    g_pfnDetectResearchSite = &DetectSite;
    SOrographHooks& orograph = OrographHooks();
    orograph.pfnRevealSite = &RevealSite;
    orograph.pfnIsResearchSite = &IsResearchSiteObj;
}

// ---- the list of available sites ----

const Base::TList<IGameResearchSite>& IGameResearchSite::GetAvailResearchSites()
{
    return AvailableSites();
}

// Clears the list without destroying the sites in it; with bCreated false the list stays as it is.
void IGameResearchSite::ResetAvailResearchSites(bool bCreated)
{
    if (bCreated)
        AvailableSites().RemoveAll();
}

void CResearchSite::ResetAvailableSites()
{
    AvailableSites().RemoveAll();
}

void CResearchSite::RemoveFromAvailable()
{
    AvailableSites().Remove(this);
}

void CResearchSite::DestroyAvailableSites()
{
    // Destroy removes the site from the shared list through OnSiteDestroyed, so the loop runs over
    // a copy; indexing the shared list while it shrank would skip sites.
    Base::TList<IGameResearchSite> aSites(AvailableSites());
    AvailableSites().RemoveAll();
    for (int i = 0; i < aSites.Count(); ++i)
        if (auto* pSite = static_cast<CResearchSite*>(aSites[i]); !pSite->IsDestroyed())
            pSite->Destroy();
}

void CResearchSite::PrepareSitesAtGameStart()
{
    Base::TList<IGameResearchSite> aSites(AvailableSites());
    for (int i = 0; i < aSites.Count(); ++i)
    {
        auto* pSite = static_cast<CResearchSite*>(aSites[i]);
        BASE_ASSERT_TEXT(pSite->GetTile(), "m_pTile");
        if (!pSite->GetTile())
            continue;
        if (pSite->m_bAdjustPlacement)
        {
            CGameTile* pRemembered = pSite->GetTile();
            // The site leaves its tile before the search so that it does not count as an occupant
            // there. If no free tile lies within range, it goes back to the remembered one.
            pSite->SetTile(nullptr);
            SFreeTileQuery query{pSite->GetType()};
            CGameTile* pFree = g_pMap->FindNearestTile(&IsFreeForSite, &query, pRemembered->GetTileIndex(), c_nAdjustRange);
            pSite->SetTile(pFree ? pFree : pRemembered);
        }
        // The ground around a site is made buildable; the sum of the flattening is traced.
        const STilePos tpos = pSite->GetTilePos();
        // The position was read after any move, so the square lies around the final tile: a range
        // of 3 covers 7 by 7 tiles. Tiles that are off the map or not too steep keep their
        // flatness.
        for (int dx = -c_nFlattenRange; dx <= c_nFlattenRange; ++dx)
            for (int dy = -c_nFlattenRange; dy <= c_nFlattenRange; ++dy)
            {
                const STilePos t(tpos.x + dx, tpos.y + dy);
                if (t.IsOnMap() && t.GetGameTile()->IsSteepForObj())
                    t.GetGameTile()->SetFlatness(c_fFlattened);
            }
    }
}

// ---- binding ----

bool CResearchSite::IsBoundTo(const CBuilding* pBuilding) const
{
    // Compares ids, not pointers, so a site never has to follow a stored pointer to a building
    // that may be gone.
    return m_bIsInUse && pBuilding && m_idBuilding == pBuilding->GetId();
}

// The building must not be null and the site must be free. Leaving the list here is what keeps the
// site from being offered to a second building.
void CResearchSite::BindTo(CBuilding* pBuilding)
{
    BASE_TRACE(c_nChannel, 1, u"%s is attaching to %s\n", pBuilding->GetDescription().c_str(),
               GetDescription().c_str());
    BASE_ASSERT_TEXT(m_bIsInUse == false, "m_bIsInUse == false");
    AvailableSites().Remove(this);
    m_bIsInUse = true;
    m_idBuilding = pBuilding->GetId();
}

// Does nothing for a building that is not the one bound, so a repeated call does not count a
// second removal.
void CResearchSite::Unbind(CBuilding* pBuilding)
{
    if (!IsBoundTo(pBuilding))
        return;
    SetRemovalCount(m_cRemovals + 1);
    BASE_TRACE(c_nChannel, 1, u"%s is detaching from %s\n", pBuilding->GetDescription().c_str(),
               GetDescription().c_str());
    BASE_ASSERT_TEXT(!AvailableSites().Contains(this), "!s_aAvailResearchSites.Find(this)");
    m_bIsInUse = false;
    m_idBuilding = 0;
    // A site already flagged for deletion must not return to the list, which would then keep a
    // pointer to a dying object.
    if (!IsFlaggedForDeletion())
        AvailableSites().AddUnique(this);
}

void CResearchSite::OnSiteCreated(bool bAdjustPlacement)
{
    m_cRemovals = 0;
    m_bAdjustPlacement = bAdjustPlacement;
    m_bIsInUse = false;
    AvailableSites().Add(this);
}

void CResearchSite::OnSiteDestroyed()
{
    AvailableSites().Remove(this);
}

// ---- site objects ----

float CResearchSiteObj::MaxHitPointsFor(MO_TYPE type, int cRemovals)
{
    const SStructureBalance* pBalance = g_balance.FindStructure(type);
    const float h = pBalance ? pBalance->fHitPoints : 0.0f;
    if (h <= 0.0f)
        return h;
    // With no removals the factor is 2.5 / 0.25 = 10, which cancels the division by 10 and gives
    // the full value. With a drop of 0.25, one removal gives 2.5 / 0.5 = 5, so 1000 points become
    // 500.
    const float m = 2.5f / (float(cRemovals) * g_balance.fSiteHitPointsDrop + 0.25f) * (h / 10.0f);
    // Rounds to the nearest multiple of 25: 310 / 25 + 0.5 = 12.9, floored to 12, gives 300.
    return float(int(std::floor(m / 25.0f + 0.5f))) * 25.0f;
}

void CResearchSiteObj::InitSiteObj(const SCreateParams& params, bool bAdjustPlacement)
{
    SCreateParams own = params;
    own.pPlayer = g_pNeutralPlayer;
    m_fMaxHitPoints = MaxHitPointsFor(own.type, 0);
    InitStructure(own);
    OnSiteCreated(bAdjustPlacement);
    // A site type without hit points can be neither targeted nor damaged.
    const SStructureBalance* pBalance = g_balance.FindStructure(own.type);
    if (!pBalance || pBalance->fHitPoints <= 0.0f)
        SetTargetable(false, false);
    OnFinishMapObjInit(SFinishInitParams{&own, false});
}

CResearchSiteObj* CResearchSiteObj::Create(const SCreateParams& params, bool bAdjustPlacement)
{
    auto* pSite = new CResearchSiteObj();
    pSite->InitSiteObj(params, bAdjustPlacement);
    return pSite;
}

// The count is stored even for a site that cannot be damaged; only the hit points are skipped.
// When the limit falls from 1000 to 500, a site at 800 loses 300 and one at 400 keeps its points.
void CResearchSiteObj::SetRemovalCount(int n)
{
    CResearchSite::SetRemovalCount(n);
    const SStructureBalance* pBalance = g_balance.FindStructure(GetType());
    if (!pBalance || pBalance->fHitPoints <= 0.0f || !IsDamageable())
        return;
    m_fMaxHitPoints = MaxHitPointsFor(GetType(), n);
    if (GetHitPoints() > m_fMaxHitPoints)
        SubtractHitPoints(GetHitPoints() - m_fMaxHitPoints);
}

// Mixes the bits of the position with the object's id, so the facing looks arbitrary yet stays the
// same while both are unchanged, with no stored field. The result is not reduced to a single turn.
float CResearchSiteObj::GetFacing() const
{
    const SPos pos = CalcPos();
    uint32_t nX = 0, nY = 0;
    std::memcpy(&nX, &pos.x, 4);
    std::memcpy(&nY, &pos.y, 4);
    const uint32_t n = nX ^ nY ^ uint32_t(GetId());
    return float(double(float(n)) / double(6.283185f));
}

void CResearchSiteObj::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    // Flagging comes first: it stops a second call at the check above, and an Unbind during the
    // remaining steps will not list the site again.
    FlagForDeletion();
    OnSiteDestroyed();
    RemoveStructure(false);
    OnDestroy();
}

// ---- the detectable site ----

CDetectableSite* CDetectableSite::Create(const SCreateParams& params, bool bAdjustPlacement)
{
    auto* pSite = new CDetectableSite();
    pSite->InitSiteObj(params, bAdjustPlacement);
    return pSite;
}

// One bit per team, with the id taken modulo 32 to keep the shift valid: id 33 gives bit 1, the
// same as id 1.
uint32_t CDetectableSite::BitOf(const IGameTeam* pTeam)
{
    return uint32_t(1) << (uint32_t(pTeam->GetId()) % 32u);
}

bool CDetectableSite::IsDetectedBy(const IGameTeam* pTeam) const
{
    if (!pTeam)
        return false;
    // The neutral team sees every such site without a bit in the mask, so Detect returns false for
    // it and Undetect does not hide the site from it.
    if (pTeam == g_pNeutralTeam)
        return true;
    return (m_maskDetectedBy & BitOf(pTeam)) != 0;
}

// True only when this call made the detection, so a caller can tell a new find from a known one.
bool CDetectableSite::Detect(const IGameTeam* pTeam)
{
    if (!pTeam || IsDetectedBy(pTeam))
        return false;
    m_maskDetectedBy |= BitOf(pTeam);
    return true;
}

void CDetectableSite::Undetect(const IGameTeam* pTeam)
{
    if (pTeam)
        m_maskDetectedBy &= ~BitOf(pTeam);
}

bool CDetectableSite::IsVisibleToTeam(const IGameTeam* pTeam) const
{
    return CResearchSiteObj::IsVisibleToTeam(pTeam) && IsDetectedBy(pTeam);
}

// A site in use is not remembered, even by a team that has detected it.
bool CDetectableSite::IsRememberedWhenUnseen() const
{
    if (!g_pInteractivePlayer || m_bIsInUse)
        return false;
    return IsDetectedBy(g_pInteractivePlayer->GetTeam());
}

// The mask precedes the base record, and Load has to read them in the same order.
void CDetectableSite::Save(Base::COutStream& out)
{
    out.PutCompressedInt(m_maskDetectedBy);
    CResearchSiteObj::Save(out);
}

void CDetectableSite::Load(Base::CInStream& in)
{
    m_maskDetectedBy = uint32_t(in.GetCompressedInt());
    CResearchSiteObj::Load(in);
}

// Scores the square of tiles around the centre and returns the best; on a tie the first one
// scanned stays. Availability outweighs the rest with 1000 points, while nearness adds only
// hundredths. An available tile at distance 1 with no construction nearby scores 0.03 + 1000 + 2 =
// 1002.03. If no tile is on the map, the centre is returned.
STileIndex FindSiteTile(STileIndex tiCentre, int nRadius)
{
    const STilePos tposCentre(tiCentre);
    const SPos posCentre = tposCentre.ToPos();
    float fBest = -1000.0f;
    STileIndex tiBest = tiCentre;
    for (int dx = -nRadius; dx <= nRadius; ++dx)
        for (int dy = -nRadius; dy <= nRadius; ++dy)
        {
            const STilePos tpos(tposCentre.x + dx, tposCentre.y + dy);
            if (!tpos.IsOnMap())
                continue;
            const STileIndex ti(tpos);
            float s = (4.0f - posCentre.Dist(tpos.ToPos())) / 100.0f;
            if (IsAvailableForSite(*tpos.GetGameTile()))
                s += 1000.0f;
            else if (CMapObj* pSite = FindMapObjNear(&AnySite, ti, 4))
                s += posCentre.Dist(pSite->CalcPos()) - 4.0f;
            if (CMapObj* pBusy = FindMapObjNear(&AttackeeUnderConstruction, ti, 2))
                s += posCentre.Dist(pBusy->CalcPos());
            else
                s += 2.0f;
            if (s > fBest)
            {
                fBest = s;
                tiBest = ti;
            }
        }
    return tiBest;
}

// The range check relies on the site types lying together in MO_TYPE, from MO_GAS_SITE to MO_HUT.
// Returns null for another type or a tile off the map, so callers must check the result.
CMapObj* CreateSiteMapObj(MO_TYPE type, const SCreateParams& params, bool bAdjust)
{
    if (type < MO_GAS_SITE || type > MO_HUT || !params.ti.IsOnMap())
        return nullptr;
    SCreateParams own = params;
    own.type = type;
    // A site is not laid under a building going up: it takes the best tile around.
    if (bAdjust && FindMapObjNear(&AttackeeUnderConstruction, own.ti, 1))
        own.ti = FindSiteTile(own.ti, 2);
    if (type == MO_PRECIOUS_METAL_SITE)
        return CDetectableSite::Create(own, bAdjust);
    if (type == MO_HUT)
        return CHut::CreateFromRecord(own);
    return CResearchSiteObj::Create(own, bAdjust);
}

} // namespace Game
