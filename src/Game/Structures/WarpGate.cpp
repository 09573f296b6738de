/*
 * Keeps the list of warp gates and the links between them, and offers both to path searches, pipes
 * and graphics through the functions InitWarpGateModule installs. A link is a pointer held on each
 * side. A loaded gate knows its partner only as a tile until ResolveLoadedLinks finds the gate
 * there, after which LinkPair does the work that concerns the pair. The distance table is a
 * snapshot shared by all queries: it is rebuilt when a pair is linked or a linked gate is
 * destroyed, not when it is read.
 */
#include "Game/Structures/WarpGate.h"

#include "Game/Combat/Attackee.h"
#include "Game/Economy/Pipe.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/Game.h"
#include "Game/GameHooks.h"
#include "Game/GameSinks.h"
#include "Game/Movement/HighLevelMoveto.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Movement/Order.h"
#include "Game/Players/Player.h"
#include "Game/StageData.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/TimeLine.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"

#include <cmath>
#include <vector>

namespace Game
{

namespace
{

Base::TList<CWarpGate>& AllGates()
{
    static Base::TList<CWarpGate> s_aGates;
    return s_aGates;
}

// The gates loaded since the last link resolution.
Base::TList<CWarpGate>& LoadedGates()
{
    static Base::TList<CWarpGate> s_aGates;
    return s_aGates;
}

// One distance per map tile, indexed by tile number; empty until UpdateTileGateDistances first
// fills it.
std::vector<float>& TileDistances()
{
    static std::vector<float> s_afDistances;
    return s_afDistances;
}

// The downcast is unchecked, so it relies on the tile search returning nothing but pipes for this
// cast number. A null tile gives null.
CPipe* PipeOnTile(CGameTile* pTile)
{
    return pTile ? static_cast<CPipe*>(pTile->FindObjectWithCast(47, false)) : nullptr;
}

class CWarpGateImpl final : public CWarpGate
{
public:
    // ---- CWarpGate ----
    bool IsLinked() const override { return m_pLinked != nullptr; }
    CWarpGate* GetLinkedWarpGate() const override { return m_pLinked; }
    // The link seen through one player's choice: an avoiding player gets null while others still
    // get the partner.
    CWarpGate* GetLinkedWarpGateFor(const IGamePlayer* pPlayer) const override
    {
        return m_pLinked && !IsAvoidedBy(pPlayer) ? m_pLinked : nullptr;
    }
    bool IsUsedBy(const IGamePlayer* pPlayer) const override { return m_pLinked && !IsAvoidedBy(pPlayer); }
    // Sets this side only; the partner needs a call of its own. The pointer changes before the map
    // is told, so the map's hook already sees the new link.
    void SetLinkedWarpGate(CWarpGate* pGate) override
    {
        m_pLinked = pGate;
        if (g_pMap)
            g_pMap->OnWarpGateLinkChanged(this);
    }
    void SubmitUseOrder(int nOrderType, const IGamePlayer* pPlayer) override
    {
        if ((nOrderType != c_nOrderUse && nOrderType != c_nOrderAvoid) || !pPlayer)
            return;
        // Removing first keeps a player from being listed twice: avoid, avoid, use leaves the id
        // listed once, once, and then not at all.
        m_aAvoidingPlayers.Remove(pPlayer->GetId());
        if (nOrderType == c_nOrderAvoid)
            m_aAvoidingPlayers.Add(pPlayer->GetId());
        // Told last, so the manager finds the player's new choice already in the list.
        if (IHighLevelMovetoManager* pManager = CMoveEngine::HighLevelMovetoManager())
            pManager->OnWarpGateOrdered(this, const_cast<IGamePlayer*>(pPlayer));
    }
    const Base::TStack<int>& GetAvoidingPlayers() const override { return m_aAvoidingPlayers; }
    int GetCreationTick() const override { return m_tickCreated; }

    void InitGate(const SCreateParams& params)
    {
        InitMisEntity(params);
        m_tickCreated = ITimeLine::s_ticksNow;
        m_pLinked = nullptr;
        OnFinishMapObjInit({&params, false});
        // The gate joins the shared list only once its own setup is done, so a walk over the list
        // does not meet it half built.
        AllGates().Add(this);
    }
    STileIndex GetLoadedPartnerTile() const { return m_tiLoadedPartner; }
    void ClearLink() { m_pLinked = nullptr; }

    // ---- orders ----
    void GetOrdersSupported(Base::TStack<COrderType>& aTypes) const override
    {
        if (!m_pLinked)
            return;
        aTypes.Add(COrderType(c_nOrderUse));
        aTypes.Add(COrderType(c_nOrderAvoid));
    }
    // An order is valid only if it would change something: a player avoiding the gate may choose
    // use but not avoid, and the other way round. Other order types, an unlinked gate or no
    // interactive player are not restricted here.
    bool IsOrderValid(const IOrder* pOrder) const override
    {
        if (!pOrder || !m_pLinked || !g_pInteractivePlayer)
            return true;
        const int nType = int(pOrder->GetOrderType());
        if (nType == c_nOrderUse)
            return !IsUsedBy(g_pInteractivePlayer);
        if (nType == c_nOrderAvoid)
            return IsUsedBy(g_pInteractivePlayer);
        return true;
    }
    bool CanSubmitOrder(COrderType type) const override
    {
        return int(type) == c_nOrderUse || int(type) == c_nOrderAvoid;
    }
    // Without a sender the order is the interactive player's.
    void SubmitOrder(COrderType type, const SOrderParams&, bool) override
    {
        SubmitUseOrder(int(type), g_pInteractivePlayer);
    }

    // ---- map object ----
    // Units step onto a gate to travel through it.
    bool IsBlockingFor(const CMapObj*) const override { return false; }
    int GetDesignId() const override { return m_tickCreated; }
    Base::CString GetStatusText() const override
    {
        if (m_pLinked)
            return u"This portal links two points on map.  Allows instant travel between these points.";
        return u"This warp gate has not yet been linked.";
    }
    // Writes the tick and then the partner's tile, the order Load reads them in. A pointer would
    // mean nothing in the next session, and an unlinked gate writes the default tile index.
    void Save(Base::COutStream& out) override
    {
        out.PutCompressedInt(uint32_t(m_tickCreated));
        const STileIndex tiPartner = m_pLinked ? m_pLinked->GetTileIndex() : STileIndex();
        tiPartner.Save(out);
    }
    // The partner may not exist yet, so only its tile is kept and the gate is queued for
    // ResolveLoadedLinks. A read error or a tile off the map leaves the gate without a partner.
    void Load(Base::CInStream& in) override
    {
        LoadedGates().Add(this);
        m_tickCreated = int(in.GetCompressedInt());
        m_tiLoadedPartner = STileIndex(in);
        if (in.HasError() || !m_tiLoadedPartner.IsOnMap())
            m_tiLoadedPartner = STileIndex();
    }
    void Destroy() override
    {
        if (IsDestroyed())
            return;
        // Holds a reference until the method returns, because the link is still read and cleared
        // after OnDestroy.
        Base::TRef<CMisEntity> rSelf = this;
        FlagForDeletion();
        AllGates().Remove(this);
        LoadedGates().Remove(this);
        FireDestroyTrigger();
        OnDestroy();
        // The partner must forget this gate, or it would keep a pointer to a destroyed object.
        // Both sides are cleared before the distances are rebuilt, so the partner's tile no longer
        // counts as an entrance; a gate without a link never counted and needs no rebuild.
        if (CWarpGateImpl* pPartner = static_cast<CWarpGateImpl*>(m_pLinked))
        {
            pPartner->ClearLink();
            m_pLinked = nullptr;
            CWarpGate::UpdateTileGateDistances();
        }
    }

private:
    bool IsAvoidedBy(const IGamePlayer* pPlayer) const
    {
        // FindLast gives an index, so 0 is a hit too; a null player avoids nothing.
        return pPlayer && m_aAvoidingPlayers.FindLast(pPlayer->GetId()) >= 0;
    }

    int m_tickCreated = 0;
    CWarpGate* m_pLinked = nullptr;
    // The partner's tile between loading and the link resolution.
    STileIndex m_tiLoadedPartner;
    Base::TStack<int> m_aAvoidingPlayers;
};

// The tile of the linked partner of the gate on the tile; the pipes join through it.
STileIndex PartnerTileOf(STileIndex ti)
{
    if (!ti.IsOnMap())
        return STileIndex();
    // Players' choices are not asked here: pipes stay joined through a gate that units avoid.
    const CWarpGate* pGate = CWarpGate::FindOnTile(ti.GetGameTile());
    const CWarpGate* pPartner = pGate ? pGate->GetLinkedWarpGate() : nullptr;
    return pPartner ? pPartner->GetTileIndex() : STileIndex();
}

// The tile of the partner the player's units may step to from the gate on the tile.
STileIndex PartnerTileForPlayer(STileIndex ti, const IGamePlayer* pPlayer)
{
    // Asked for every tile a path search enters: most games have no gate.
    if (AllGates().IsEmpty() || !ti.IsOnMap())
        return STileIndex();
    const CWarpGate* pGate = CWarpGate::FindOnTile(ti.GetGameTile());
    const CWarpGate* pPartner = pGate ? pGate->GetLinkedWarpGateFor(pPlayer) : nullptr;
    return pPartner ? pPartner->GetTileIndex() : STileIndex();
}

// Writes at most cMax pairs and returns how many, so both arrays need room for cMax entries. With
// gates A, B, C where A and B are linked, A writes the pair, B is skipped because A comes earlier
// in the list, C has no partner, and the result is 1.
int CollectLinks(STileIndex* atiFirst, STileIndex* atiSecond, int cMax)
{
    int c = 0;
    const Base::TList<CWarpGate>& aGates = AllGates();
    for (int i = 0; i < aGates.Count() && c < cMax; ++i)
    {
        const CWarpGate* pGate = aGates[i];
        const CWarpGate* pPartner = pGate->GetLinkedWarpGate();
        // Each pair once, from the gate listed first.
        bool bPartnerEarlier = false;
        for (int j = 0; j < i; ++j)
            bPartnerEarlier = bPartnerEarlier || aGates[j] == pPartner;
        if (!pPartner || bPartnerEarlier || !pGate->IsOnMap() || !pPartner->IsOnMap())
            continue;
        atiFirst[c] = pGate->GetTileIndex();
        atiSecond[c] = pPartner->GetTileIndex();
        ++c;
    }
    return c;
}

// Lays a fresh neutral pipe under the gate, neither targetable nor damageable.
CPipe* ReplacePipeUnder(CWarpGate* pGate)
{
    // The old pipe goes first, so the search after the creation finds the new one.
    if (CPipe* pOld = PipeOnTile(pGate->GetTile()))
        pOld->RemovePipe(false);
    CPipe::CreateAtForPlayer(pGate->GetTileIndex());
    return PipeOnTile(pGate->GetTile());
}

// The stage's pipes are laid before the pairs are linked, so the pipes under a loaded pair
// came up on networks of their own: they join as the link joined them before the save.
void JoinLoadedPipes(CWarpGate* pFirst, CWarpGate* pSecond)
{
    CPipe* pPipe1 = PipeOnTile(pFirst->GetTile());
    CPipe* pPipe2 = PipeOnTile(pSecond->GetTile());
    // Nothing is merged unless both tiles have a pipe and both pipes have a network.
    if (pPipe1 && pPipe2 && pPipe1->GetPipeNetwork() && pPipe2->GetPipeNetwork())
        pPipe1->GetPipeNetwork()->MergeNetwork(pPipe2->GetPipeNetwork());
}

} // namespace

// The type is set here whatever the caller passed, and a gate without a player goes to the neutral
// one.
CWarpGate* CWarpGate::Create(const SCreateParams& params)
{
    CWarpGateImpl* pGate = new CWarpGateImpl();
    SCreateParams create = params;
    create.type = MO_WARP_GATE;
    if (!create.pPlayer)
        create.pPlayer = g_pNeutralPlayer;
    pGate->InitGate(create);
    return pGate;
}

CWarpGate* CWarpGate::CreateNeutral(STileIndex ti)
{
    return Create(SCreateParams(MO_WARP_GATE, ti, g_pNeutralPlayer));
}

CMapObj* CWarpGate::CreateFromStage(const SStageLoadParams& params)
{
    SCreateParams create(MO_WARP_GATE, params.ti, g_pNeutralPlayer);
    create.pLoadParams = params.pIn;
    return Create(create);
}

// Both gates must already point at each other: the distances count linked gates only, and the new
// pipes find one another through the partner's tile.
void CWarpGate::LinkPair(CWarpGate* pFirst, CWarpGate* pSecond)
{
    UpdateTileGateDistances();
    // While a game loads the stage brings its own pipes, so they are not replaced;
    // ResolveLoadedLinks joins them afterwards.
    if (!CGame::IsGameLoading())
    {
        CPipe* pPipe1 = ReplacePipeUnder(pFirst);
        CPipe* pPipe2 = ReplacePipeUnder(pSecond);
        BASE_ASSERT_TEXT(pPipe1, "pPipe1");
        BASE_ASSERT_TEXT(pPipe2, "pPipe2");
        if (pPipe1 && pPipe2)
        {
            pPipe1->SetTargetable(false, false);
            pPipe2->SetTargetable(false, false);
            BASE_ASSERT_TEXT(pPipe1->GetPipeNetwork() == pPipe2->GetPipeNetwork(),
                             "pPipe1->GetPipeNetwork() == pPipe2->GetPipeNetwork()");
        }
        if (IHighLevelMovetoManager* pManager = CMoveEngine::HighLevelMovetoManager())
            pManager->OnWarpGatesLinked(pFirst, pSecond);
    }
    if (g_psinkGFX)
        g_psinkGFX->OnWarpGateLinked(pFirst, pSecond);
}

// Works in two passes because LinkPair needs the links in place: the first turns saved tiles into
// pointers, the second handles the pairs.
void CWarpGate::ResolveLoadedLinks()
{
    Base::TList<CWarpGate> aPartners;
    Base::TList<CWarpGate> aGates;
    Base::TList<CWarpGate>& aLoaded = LoadedGates();
    for (int i = 0; i < aLoaded.Count(); ++i)
    {
        CWarpGateImpl* pGate = static_cast<CWarpGateImpl*>(aLoaded[i]);
        if (pGate->IsDestroyed())
            continue;
        const STileIndex ti = pGate->GetLoadedPartnerTile();
        CWarpGate* pPartner = ti.IsOnMap() ? FindOnTile(ti.GetGameTile()) : nullptr;
        // A gate whose saved partner tile is its own stays unlinked instead of leading to itself.
        pGate->SetLinkedWarpGate(pPartner == pGate ? nullptr : pPartner);
        aGates.Add(pGate);
    }
    Base::TList<CWarpGate> aLinked;
    for (int i = 0; i < aGates.Count(); ++i)
    {
        CWarpGate* pGate = aGates[i];
        CWarpGate* pPartner = pGate->GetLinkedWarpGate();
        // The partner is noted when a pair is handled, so for A and B linked to each other A does
        // the work and B is skipped when its turn comes.
        if (aLinked.Contains(pGate) || !pPartner)
            continue;
        aLinked.Add(pPartner);
        LinkPair(pGate, pPartner);
        JoinLoadedPipes(pGate, pPartner);
    }
    aLoaded.RemoveAll();
}

// Forgets the gates without destroying them; distance queries then answer c_fNoGateDistance until
// the table is rebuilt.
void CWarpGate::ClearAllWarpGates()
{
    AllGates().RemoveAll();
    LoadedGates().RemoveAll();
    TileDistances().clear();
}

const Base::TList<CWarpGate>& CWarpGate::GetAllWarpGates()
{
    return AllGates();
}

// Measures every tile against each gate, so the cost is tiles times gates and it belongs to link
// changes, not to queries. A tile 3 from one linked gate and 7 from another stores 3; without
// linked gates on the map, the table holds c_fNoGateDistance throughout.
void CWarpGate::UpdateTileGateDistances()
{
    std::vector<float>& afDistances = TileDistances();
    // A negative count would turn into a huge size, so it is taken as 0.
    afDistances.assign(size_t(g_cMapTileCount > 0 ? g_cMapTileCount : 0), c_fNoGateDistance);
    const Base::TList<CWarpGate>& aGates = AllGates();
    for (int ti = 0; ti < int(afDistances.size()); ++ti)
    {
        const SPos pos = STileIndex::Unchecked(ti).ToPos();
        float fBest = c_fNoGateDistance;
        for (int i = 0; i < aGates.Count(); ++i)
            if (aGates[i]->IsLinked() && aGates[i]->IsOnMap())
                fBest = std::min(fBest, pos.Dist(aGates[i]->GetPos()));
        afDistances[size_t(ti)] = fBest;
    }
}

// The size check covers a table that is still empty or was built for fewer tiles.
float CWarpGate::GetTileGateDistance(STileIndex ti)
{
    const std::vector<float>& afDistances = TileDistances();
    return ti.IsOnMap() && size_t(ti.i) < afDistances.size() ? afDistances[size_t(ti.i)] : c_fNoGateDistance;
}

CWarpGate* CWarpGate::FindOnTile(CGameTile* pTile)
{
    return pTile ? static_cast<CWarpGate*>(pTile->FindObjectWithCast(51, false)) : nullptr;
}

// Must run before a stage with gates is loaded, since it registers both the creator that builds
// them and the hook that links them once the object lists are in.
void CWarpGate::InitWarpGateModule()
{
    g_pfnGetWarpGatePartnerTile = &PartnerTileOf;
    g_pfnGetWarpGatePartnerTileFor = &PartnerTileForPlayer;
    g_pfnGetWarpGateLinks = &CollectLinks;
    g_pfnGetWarpGateDistance = &CWarpGate::GetTileGateDistance;
    CSerializer::SetObjectCreator(MO_WARP_GATE, &CWarpGate::CreateFromStage);
    CSerializer::Hooks().pfnOnObjectListsLoaded = &CWarpGate::ResolveLoadedLinks;
}

} // namespace Game
