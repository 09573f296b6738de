/*
 * Gives a map object a footprint of several tiles and carries it from creation to removal.
 * InitStructure fetches the balance record and enters the object in g_aStructures; SetTile then
 * lays out extension objects around its tile, and Destroy runs RemoveStructure before the map
 * object is torn down. The extensions are not stored: whatever needs them walks the layout and
 * searches those tiles again. The balance record and the lost hit points together decide the
 * maximum, which is worked out anew on each request.
 */
#include "Game/Structures/Structure.h"

#include "Game/Game.h"
#include "Game/Movement/HighLevelMoveto.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/Structures/Grunk.h"
#include "Game/Structures/StructureExtension.h"
#include "Game/World/GameTile.h"
#include "outside/Base/Assert.h"

#include <cmath>

namespace Game
{

namespace
{

// The table files a structure under its id, so the id must be given before the add and must not
// change until the structure is taken out.
uint32_t HashStructureById(CStructure* const* ppStructure)
{
    return uint32_t((*ppStructure)->GetId());
}

// One shared empty layout, so that GetExtensionLayout can return a reference even for a structure
// without a balance record.
const Base::TStack<SExtensionLayout>& NoLayout()
{
    static const Base::TStack<SExtensionLayout> s_aNone;
    return s_aNone;
}

// The tile at the layout entry's offset from the tile, or null off the map.
CGameTile* OffsetTile(const CGameTile* pTile, const SExtensionLayout& entry)
{
    const STilePos tpos = pTile->GetTilePos();
    const STilePos tposExt(tpos.x + entry.dx, tpos.y + entry.dy);
    return tposExt.IsOnMap() ? tposExt.GetGameTile() : nullptr;
}

struct SExtensionQuery
{
    const CStructure* pStructure;
};

// Extensions of neighbouring structures may be met in the search, so the owner is compared too.
// The result is handed back as a CStructureExtension pointer because FindExtensionOn casts the
// void pointer straight back to that type.
void* MatchExtensionOf(IGameMapObj* pObj, void* pData)
{
    CStructureExtension* pExt = pObj->CastToStructureExtension();
    const auto* pQuery = static_cast<const SExtensionQuery*>(pData);
    return pExt && pExt->IsExtensionOf(pQuery->pStructure) ? pExt : nullptr;
}

CStructureExtension* FindExtensionOn(CGameTile* pTile, const CStructure* pStructure)
{
    if (!pTile)
        return nullptr;
    SExtensionQuery query{pStructure};
    return static_cast<CStructureExtension*>(pTile->GetMapObj(&MatchExtensionOf, &query, false));
}

} // namespace

Base::THash<CStructure*> g_aStructures(0, &HashStructureById, 0.75f);

void AppendTileDescription(Base::CTextBuffer& text, const CMapObj* pObj)
{
    if (!pObj->IsOnMap())
    {
        text.AppendLiteral(u"off map");
        return;
    }
    // "(%d, %d)" (two numbers never reach its 40 characters), without a format.
    const STilePos tpos = pObj->GetTilePos();
    text.AppendLiteral(u"(");
    text.AppendDecimal(tpos.x);
    text.AppendLiteral(u", ");
    text.AppendDecimal(tpos.y);
    text.AppendLiteral(u")");
}

Base::CString DescribeTile(const CMapObj* pObj)
{
    Base::CTextBuffer text;
    AppendTileDescription(text, pObj);
    return Base::CString(text.c_str());
}

// ---- statics ----

MO_TYPE IGameStructure::GetResearchSiteNeeded(MO_TYPE type)
{
    if (!IsBuildingType(type) || CGame::IsFullTech())
        return MO_UNKNOWN;
    const SStructureBalance* pBalance = g_balance.FindStructure(type);
    // A site of zero or less in the record means that none is needed, the same answer as for a
    // type without a record.
    return pBalance && pBalance->moSiteNeeded > 0 ? pBalance->moSiteNeeded : MO_UNKNOWN;
}

// Appends without emptying the list first. Layout tiles off the map are skipped, so near the edge
// fewer tiles can come back than the layout has.
void IGameStructure::GetTilesCovered(MO_TYPE type, CGameTile* pTile, Base::TList<CGameTile>& aTiles)
{
    if (!pTile)
        return;
    aTiles.Add(pTile);
    const SStructureBalance* pBalance = g_balance.FindStructure(type);
    if (!pBalance)
        return;
    for (int i = 0; i < pBalance->m_aExtensionLayout.Count(); ++i)
        if (CGameTile* pExt = OffsetTile(pTile, pBalance->m_aExtensionLayout[i]))
            aTiles.Add(pExt);
}

// Checks the map's bounds only, not what stands on the tiles. A type without a balance record
// never fits, although GetTilesCovered still answers the one tile for it.
bool IGameStructure::FitsOnMap(MO_TYPE type, STileIndex ti)
{
    const SStructureBalance* pBalance = g_balance.FindStructure(type);
    if (!ti.IsOnMap() || !pBalance)
        return false;
    const STilePos tpos(ti);
    for (int i = 0; i < pBalance->m_aExtensionLayout.Count(); ++i)
        if (!STilePos(tpos.x + pBalance->m_aExtensionLayout[i].dx, tpos.y + pBalance->m_aExtensionLayout[i].dy).IsOnMap())
            return false;
    return true;
}

float CStructure::FootprintRadius(int cTiles)
{
    // Half the side of a square with the same area, plus a margin: 1 tile gives 0.65, 4 tiles give
    // 1.15, 9 tiles give 1.65.
    return 0.5f * std::sqrt(float(cTiles)) + 0.15f;
}

void CStructure::ResetStructures()
{
    BASE_ASSERT_TEXT(g_aStructures.Count() == 0, "g_aStructures.Count() == 0");
    g_aStructures.RemoveAll();
}

// ---- life ----

const Base::TStack<SExtensionLayout>& CStructure::GetExtensionLayout() const
{
    return m_pBalance ? m_pBalance->m_aExtensionLayout : NoLayout();
}

void CStructure::InitStructure(const SCreateParams& params)
{
    m_fLostHitPoints = 0.0f;
    BASE_ASSERT_TEXT(IsStructureType(params.type), "type >= MO_STRUCTURE_START && type <= MO_STRUCTURE_END");
    m_pBalance = g_balance.FindStructure(params.type);
    // The marker, not a value: scaling it would give a maximum of 0 and a structure born dead.
    m_bIndestructible = m_pBalance && m_pBalance->fHitPoints == -1.0f;
    // The balance record and the indestructible flag are set before this call because
    // GetMaxHitPoints reads both.
    Init(params, m_pBalance ? m_pBalance->fAttackeeParam : 0.0f, params.fHitPoints);
    if (m_bIndestructible)
        SetTargetable(false, false);
    BASE_ASSERT_TEXT(!g_aStructures.Find(this), "!g_aStructures.Find(this)");
    // Comes after Init because the hash needs the id.
    if (!g_aStructures.Find(this))
        g_aStructures.Add(this);
    if (IHighLevelMovetoManager* pManager = CMoveEngine::HighLevelMovetoManager())
        pManager->OnStructureAdded(this);
}

void CStructure::OnIdAssigned()
{
    if (CPlayer* pPlayer = GetGamePlayer() ? GetGamePlayer()->CastToPlayer() : nullptr)
        pPlayer->AddBuildingToTileHash(this);
}

void CStructure::RemoveStructure(bool bLeaveResources)
{
    g_aStructures.Remove(this);
    if (CPlayer* pPlayer = GetGamePlayer() ? GetGamePlayer()->CastToPlayer() : nullptr)
        pPlayer->RemoveBuildingFromTileHash(this);
    BASE_ASSERT_TEXT(m_pBalance, "type >= MO_STRUCTURE_START && type <= MO_STRUCTURE_END");
    const int nCost = m_pBalance ? m_pBalance->nGrunkCost : 0;
    // Cost and tile are read before OnDestroyAttackee, so the drops below do not depend on what
    // that call leaves behind.
    const STileIndex ti = GetTileIndex();
    OnDestroyAttackee();
    if (bLeaveResources && nCost >= 1 && ti.IsOnMap())
    {
        const Base::TStack<SExtensionLayout>& aLayout = GetExtensionLayout();
        const int cExt = aLayout.Count();
        // Whole division, with the remainder left to the structure's own tile: a cost of 10 with 3
        // layout tiles drops 2 on each of them and 10 - 3 * 2 = 4 on its own.
        const int nShare = nCost / (cExt + 1);
        const STilePos tpos(ti);
        // The drops over the footprint ask the same tiles round it, which the structure still holds.
        const CGrunkDropBatch batch;
        for (int i = 0; i < cExt; ++i)
        {
            const STilePos tposExt(tpos.x + aLayout[i].dx, tpos.y + aLayout[i].dy);
            if (tposExt.IsOnMap())
                DropGrunk(STileIndex(tposExt), nShare);
        }
        const int nRest = nCost - cExt * nShare;
        if (nRest > 0)
            DropGrunk(ti, nRest);
    }
    if (IHighLevelMovetoManager* pManager = CMoveEngine::HighLevelMovetoManager())
        pManager->OnStructureRemoved(this, false);
}

void CStructure::ReduceMaxHitPoints(float fAmount)
{
    if (m_bIndestructible)
        return;
    // The loss adds up over calls. With a maximum of 400, a loss of 100 leaves 300: a structure at
    // 350 is cut by 50, one at 250 keeps its points.
    m_fLostHitPoints += fAmount;
    const float fMax = GetMaxHitPoints();
    if (GetHitPoints() > fMax)
        SubtractHitPoints(GetHitPoints() - fMax);
    // The subtraction above may already have destroyed the structure, hence the second test.
    if (fMax <= 0.0f && !IsDestroyed())
        Destroy();
}

bool CStructure::TestExtensionLayout(const IGamePlayer* pPlayer) const
{
    (void)pPlayer; // a plain structure can be used by everyone
    return GetExtensionLayout().Count() > 0;
}

void CStructure::MakeIndestructible()
{
    m_bIndestructible = true;
    SetStructureTargetable(false, false);
}

void CStructure::SetStructureTargetable(bool bTargetable, bool bDamageable)
{
    SetTargetable(bTargetable, bDamageable);
    // Reaches the extensions that exist at this moment; before the structure has a tile,
    // GetExtensions finds none.
    Base::TList<IGameStructureExtension> aExtensions;
    GetExtensions(aExtensions);
    for (int i = 0; i < aExtensions.Count(); ++i)
        if (CAttackee* pExt = aExtensions[i]->CastToAttackee())
            pExt->SetTargetable(bTargetable, bDamageable);
}

// ---- IGameStructure ----

void CStructure::GetExtensions(Base::TList<IGameStructureExtension>& aExtensions) const
{
    CGameTile* pTile = GetTile();
    if (!pTile)
        return;
    const Base::TStack<SExtensionLayout>& aLayout = GetExtensionLayout();
    // A layout tile whose extension is already gone adds nothing, so positions in the list need
    // not match layout indices.
    for (int i = 0; i < aLayout.Count(); ++i)
        if (CStructureExtension* pExt = FindExtensionOn(OffsetTile(pTile, aLayout[i]), this))
            aExtensions.Add(pExt);
}

void CStructure::GetTilesCovered(Base::TList<CGameTile>& aTiles) const
{
    IGameStructure::GetTilesCovered(GetType(), GetTile(), aTiles);
}

// ---- attackee ----

float CStructure::GetMaxHitPoints() const
{
    if (!m_pBalance)
        return 1.0f;
    if (m_bIndestructible)
        return 1.0f;
    float fFactor = 1.0f;
    if (const CPlayer* pPlayer = GetGamePlayer() ? GetGamePlayer()->CastToPlayer() : nullptr)
        fFactor = pPlayer->GetCTeam()->GetHandicap();
    // The team's handicap scales the record's value but not the loss: 400 at a handicap of 0.5
    // with 50 lost gives 150.
    const float fMax = m_pBalance->fHitPoints * fFactor - m_fLostHitPoints;
    return fMax > 0.0f ? fMax : 0.0f;
}

float CStructure::GetBaseResistance(int nClass) const
{
    // The range test guards the array index; a class outside it counts as no resistance.
    if (!m_pBalance || nClass < 0 || nClass >= c_cWeaponClasses)
        return 0.0f;
    return m_pBalance->m_afResistance[nClass];
}

// ---- map object ----

void CStructure::DestroyExtensionsAround(CGameTile* pTile)
{
    // The layout must be the one the extensions were made from, or those on other tiles would stay
    // behind.
    const Base::TStack<SExtensionLayout>& aLayout = GetExtensionLayout();
    for (int i = 0; i < aLayout.Count(); ++i)
        if (CStructureExtension* pExt = FindExtensionOn(OffsetTile(pTile, aLayout[i]), this))
            pExt->Destroy();
}

void CStructure::SetTile(CGameTile* pTile)
{
    // The old extensions go first: where the old and new footprints overlap, a later sweep would
    // also match the new ones, which have the same owner. A null tile only clears.
    if (CGameTile* pOld = GetTile())
        DestroyExtensionsAround(pOld);
    if (pTile)
    {
        const Base::TStack<SExtensionLayout>& aLayout = GetExtensionLayout();
        for (int i = 0; i < aLayout.Count(); ++i)
        {
            CGameTile* pExtTile = OffsetTile(pTile, aLayout[i]);
            BASE_ASSERT_TEXT(pExtTile, "IsOnMap()");
            if (pExtTile)
                CStructureExtension::Create(this, pExtTile->GetTileIndex(), aLayout[i].f);
        }
    }
    CAttackee::SetTile(pTile);
}

bool CStructure::IsVisibleToTeam(const IGameTeam* pTeam) const
{
    if (CMapObj::IsVisibleToTeam(pTeam))
        return true;
    Base::TList<IGameStructureExtension> aExtensions;
    GetExtensions(aExtensions);
    // One visible tile of the footprint is enough. The qualified call asks the plain map-object
    // test about the extension itself, bypassing any override it may have.
    for (int i = 0; i < aExtensions.Count(); ++i)
        if (aExtensions[i]->CastToMapObj()->CMapObj::IsVisibleToTeam(pTeam))
            return true;
    return false;
}

Base::CString CStructure::GetDescription() const
{
    return DescriptionText(*this);
}

void CStructure::AppendDescription(Base::CTextBuffer& text) const
{
    // "%s at %s" of the name and the tile, cut as one string of 100 characters of it.
    Base::CTextBuffer::CLimit piece(text, 100);
    AppendName(text, false);
    text.AppendLiteral(u" at ");
    AppendTileDescription(text, this);
}

void CStructure::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    // Flagged before anything else, so a call that comes back here during the removal returns at
    // once.
    FlagForDeletion();
    // RemoveStructure still uses the id, the owner and the tile, so it runs ahead of OnDestroy.
    RemoveStructure(false);
    OnDestroy();
}

} // namespace Game
