#include "Game/Structures/ConstructionYard.h"

#include "Game/Economy/Peon.h"
#include "Game/Economy/Pipe.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/Economy/ResearchSite.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerStats.h"
#include "Game/StageData.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/Gate.h"
#include "Game/Structures/Grunk.h"
#include "Game/Structures/Road.h"
#include "Game/Structures/Wall.h"
#include "Game/Structures/SitePlan.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/Vision.h"
#include "GameBase/Balance.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <cmath>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
// Deposit cuts each delivery to what is still needed, and its assert expects this store to have
// room for that amount, so the capacity must stay above any cost.
constexpr int c_nYardCapacity = 1000000;
constexpr int c_nResearchSiteReach = 5;

Base::CString TypeName(MO_TYPE type)
{
    return IGameMapObjBase::GetMapObjName(type, false);
}

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
int RoundHalfUp(float f)
{
    return int(std::floor(f + 0.5f));
}

// Null for a null tile or one without a pipe, and AddPipe ignores null, so the two can be chained
// unchecked. The static cast holds only while the lookup of 47 finds nothing but pipes.
CPipe* PipeOn(CGameTile* pTile)
{
    return pTile ? static_cast<CPipe*>(pTile->FindObjectWithCast(47, false)) : nullptr;
}

// What a peon delivers to a yard of a started game is gathered by the yard's owner.
void CountDelivered(IGamePlayer* pOwner, RES_TYPE type, int nAmount)
{
    if (nAmount > 0 && CGame::IsGameStarted() && pOwner)
        if (IPlayerStats* pStats = pOwner->GetPlayerStats())
            pStats->AddGathered(type, nAmount);
}

// The yard is both a structure on the map and a listener of asset networks. Outside loading,
// m_bNeedsResources goes from true to false once and is not set again, and much of the behaviour
// hangs on it: docking, listening and the texts.
class CConstructionYardImpl final : public CAssetNetworkSink, public CConstructionYard
{
public:
    // The type and the builder must be known before Init, whose cost and road time calculations
    // read them.
    CConstructionYardImpl(MO_TYPE typeToBe, IPeon* pBuilder) : m_typeToBe(typeToBe), m_pBuilder(pBuilder)
    {
        m_resstore.Init(c_nYardCapacity);
    }

    // Second half of construction, called once right after the constructor. A non-null pLoad means
    // a saved yard, which skips the first attempt to take resources; pPipe may be null.
    void Init(CPlayer* pOwner, STileIndex ti, CPipe* pPipe, Base::CDualInBuffer* pLoad);

    // ---- IGameYard ----
    MO_TYPE GetTypeToBe() const override { return m_typeToBe; }
    int GetWorkDone() const override { return m_ticksWorkDone; }
    int GetTotalBuildTime() const override { return m_ticksTotalBuildTime; }

    // ---- CConstructionYard ----
    void SetWorkDone(int ticks) override
    {
        // Capped one tick short of the total, so that full work is recorded by Complete alone:
        // with a total of 100, a call with 150 stores 99.
        m_ticksWorkDone = ticks < m_ticksTotalBuildTime - 1 ? ticks : m_ticksTotalBuildTime - 1;
        SyncHitPoints();
    }
    bool IsFreeFor(const IGamePlayer* pPlayer) const override
    {
        // Free means that no peon holds the yard, the player owns it and no structure has come out
        // of it yet.
        return !m_pBuilder && GetGamePlayer() == pPlayer && !m_pStructure;
    }
    bool IsFreeNonPipeFor(const IGamePlayer* pPlayer) const override
    {
        return IsFreeFor(pPlayer) && m_typeToBe != MO_PIPE;
    }
    bool IsFreeRoadFor(const IGamePlayer* pPlayer) const override
    {
        return IsFreeFor(pPlayer) && m_typeToBe == MO_ROAD;
    }
    bool IsRoadOf(const IGamePlayer* pPlayer) const override
    {
        return GetGamePlayer() == pPlayer && m_typeToBe == MO_ROAD && !m_pStructure;
    }
    // Unlike the IsFreeFor family, this does not look at the owner.
    bool IsFreePipeAt(STileIndex ti) const override { return !m_pBuilder && IsPipeAt(ti); }
    bool IsPipeAt(STileIndex ti) const override { return m_typeToBe == MO_PIPE && GetTileIndex() == ti; }
    bool HasStructure() const override { return m_pStructure != nullptr; }
    IPeon* GetBuilder() const override { return m_pBuilder; }
    void SetBuilder(IPeon* pPeon) override;
    void ReleaseBuilder(bool bDestroyIfIdle) override;
    void ReleaseBuilderAndDestroy() override
    {
        // The builder is dropped first, so Destroy finds none and does not send it OnYardGone.
        ReleaseBuilder(false);
        Destroy();
    }
    CStructure* Complete(CMapObj* pBuilder) override;
    // Resources handed straight to the yard. The overload taking a network is that network's
    // notice that it has gained some.
    void OnResourcesAdded(const SResources& res) override;
    bool NeedsResources() const override { return m_bNeedsResources; }
    int GetResourcesStillNeeded(RES_TYPE type) const override;
    Base::CString GetNeedsText() const override
    {
        const int n = GetResourcesStillNeeded(RES_GRUNK);
        return n > 0 ? Base::CString(100, u"Needs %d grunk", n) : Base::CString();
    }
    CResourceStore& GetResourceStore() override { return m_resstore; }
    bool HasPipe(const CPipe* pPipe) const override { return m_aPipes.Contains(const_cast<CPipe*>(pPipe)); }
    void AddPipe(CPipe* pPipe) override
    {
        // Keeps each pipe in the list once, which lets callers add the same surroundings
        // repeatedly.
        if (pPipe && !HasPipe(pPipe))
            m_aPipes.Add(pPipe);
    }
    bool NeedsPipeNetworkResources() const override
    {
        // False for a type that does without the pipe network, even while its grunk is missing;
        // such a yard does not react to new pipes.
        return CSitePlan::NeedsPipeNetwork(m_typeToBe) && m_bNeedsResources;
    }
    bool IsWaitingForPipe() const override { return !IsDestroyed() && NeedsPipeNetworkResources(); }
    void OnPipeConnected(CPipe* pPipe) override
    {
        // A pipe already held brings nothing new: its network is listened to already.
        if (!pPipe || HasPipe(pPipe) || !IsWaitingForPipe())
            return;
        // Added before the attempt, because TryTakeResources looks for networks only through
        // m_aPipes.
        AddPipe(pPipe);
        TryTakeResources(false);
    }
    // The list holds plain pointers, so a pipe must be taken out before it goes away.
    void OnPipeGoing(const CPipe* pPipe) override { m_aPipes.Remove(const_cast<CPipe*>(pPipe)); }
    CAssetNetwork* GetAssetNetwork() const override;
    void AddBuildingCompleteListener(IGameYardSink* pSink) override { m_aListenersBuildingComplete.AddUnique(pSink); }
    void RemoveBuildingCompleteListener(IGameYardSink* pSink) override { m_aListenersBuildingComplete.Remove(pSink); }
    void SetYardListener(IGameYardSink* pSink) override { m_listener.Set(pSink); }
    CPlayer* GetOwnerPlayer() const override { return m_pOwner; }
    float GetDamageTaken() const override { return m_fDamageTaken; }
    bool HasReceivedResources() const override { return m_bReceivedResources; }

    // ---- structure and attackee ----
    const Base::TStack<SExtensionLayout>& GetExtensionLayout() const override
    {
        const SStructureBalance* p = g_balance.FindStructure(m_typeToBe);
        return p ? p->m_aExtensionLayout : CStructure::GetExtensionLayout();
    }
    // The yard stands on one tile of its own; its extensions follow the type to be.
    int GetNumTilesCovered() const override { return 1; }
    void GetTilesCovered(Base::TList<CGameTile>& aTiles) const override
    {
        if (GetTile())
            aTiles.Add(GetTile());
    }
    float GetProgress() const override
    {
        // While the builder works on this very yard its own live figure counts; a negative one
        // means it has none, and the stored ticks are used. The total is at least 1, so the
        // division holds. 30 of 120 ticks give 0.25.
        if (m_pBuilder && m_pBuilder->GetBuildTarget() == this)
        {
            const float f = m_pBuilder->GetBuildProgress(this);
            if (f >= 0.0f)
                return f;
        }
        return float(m_ticksWorkDone) / float(m_ticksTotalBuildTime);
    }
    // (0.1 + 0.9 x progress) x the type's hit points (a type without any counts as 1), less what
    // peons took apart: a yard being disassembled goes once that reaches its maximum.
    float GetMaxHitPoints() const override
    {
        const SStructureBalance* p = g_balance.FindStructure(m_typeToBe);
        const float fType = p && p->fHitPoints > 0.0f ? p->fHitPoints : 1.0f;
        // For a type with 200 hit points at half progress this is (0.1 + 0.45) x 200 = 110, and
        // with 10 lost to disassembly 100.
        return std::max(0.0f, (0.1f + 0.9f * GetProgress()) * fType - GetLostHitPoints());
    }
    // Damage is kept apart from the maximum, so hit points rise as work goes on while the damage
    // stays: a maximum of 100 with 30 damage gives 70, and 120 later gives 90.
    float GetHitPoints() const override { return GetMaxHitPoints() - m_fDamageTaken; }
    void SubtractHitPoints(float f) override
    {
        m_fDamageTaken += f;
        // The base class stores its own figure while the yard computes one, so the difference is
        // subtracted from the base after a change: 80 there and 70 here subtracts 10. A negative
        // difference raises it.
        SyncHitPoints();
    }
    MO_TYPE GetBuildType() const override { return m_typeToBe; }
    bool IsUnderConstruction() const override { return true; }
    Base::CString GetDescription() const override { return DescriptionText(*this); }
    // "Yard (<type>) at <tile> <(!m_bNeedsResources) or nothing>" cut at 200 characters, written in
    // place: a yard's builder traces it at every step.
    void AppendDescription(Base::CTextBuffer& text) const override
    {
        Base::CTextBuffer::CLimit piece(text, 200);
        text.AppendLiteral(u"Yard (");
        text.Append(IGameMapObjBase::GetMapObjName(m_typeToBe, false));
        text.AppendLiteral(u") at ");
        AppendTileDescription(text, this);
        text.AppendLiteral(u" ");
        if (!m_bNeedsResources)
            text.AppendLiteral(u"(!m_bNeedsResources)");
    }
    void SetTile(CGameTile* pTile) override
    {
        // The structure moves first, since the dock's tile is read from the structure's tile
        // index.
        CStructure::SetTile(pTile);
        OnDockTileChanged(pTile);
    }
    void Destroy() override;
    void Save(Base::COutStream& out) override;
    void Load(Base::CInStream& in) override;

    // ---- dock ----
    bool IsUnloadingDock() const override { return m_bNeedsResources; }
    STileIndex GetDockTile() const override { return GetTileIndex(); }
    bool Deposit(RES_TYPE type, int& nAmount, IPeon* pPeon) override;
    // For a yard this is the room left for the type, not stock to fetch. The player does not
    // matter, and a type out of range gives 0.
    int GetAvailable(RES_TYPE type, const IGamePlayer*) const override
    {
        return type >= RES_GRUNK && type < RES_TOTAL ? GetResourcesStillNeeded(type) : 0;
    }

    // ---- CAssetNetworkSink ----
    void OnNetworkReplaced(CAssetNetwork* pOld, CAssetNetwork* pNew) override;
    void OnResourcesAdded(CAssetNetwork* pNetwork) override;
    void StopListening(CAssetNetwork* pNetwork)
    {
        // The count drops only if the network really had this listener, which keeps it in step
        // with the registrations and above zero.
        if (pNetwork && pNetwork->RemoveResourceListener(this) && m_cRefListeningToResources > 0)
            --m_cRefListeningToResources;
    }
    void OnNetworkDestroyed(CAssetNetwork* pNetwork) override
    {
        // A network already taken off the list is ignored, which covers a notice arriving while
        // the yard is unregistering.
        if (!m_aListened.Remove(pNetwork))
            return;
        // Losing one of several networks is harmless, but when the last one listened to disappears
        // the yard destroys itself.
        if (m_cRefListeningToResources > 0 && --m_cRefListeningToResources == 0)
            Destroy();
    }
    bool AddWantedResources(SResources* pTotal) override
    {
        // The result tells whether the yard is still waiting; pTotal may be null when only that is
        // asked. The yard adds to the total and does not reset it.
        if (!m_bNeedsResources)
            return false;
        if (pTotal)
            pTotal->nGrunk += GetResourcesStillNeeded(RES_GRUNK);
        return true;
    }

    // Fills the store from the networks of the pipes, or starts listening when they cannot cover
    // the need. With bBuilder set, the current builder is not notified of success, because the
    // caller informs it another way.
    void TryTakeResources(bool bBuilder);
    // Every distinct network of the pipes hears that the yard waits.
    void ListenForResources();
    // The collected resources of a loaded yard come back.
    void RestoreResources(const SResources& res) override
    {
        m_resstore.AddResources(res);
        // The needed amounts must be calculated before this runs, or a yard still short of grunk
        // would count as supplied.
        if (m_bNeedsResources && GetResourcesStillNeeded(RES_GRUNK) == 0 && GetResourcesStillNeeded(RES_PEOPLE) == 0)
            ResourcesFulfilled(nullptr);
    }
    void CalcTotalBuildTime();

private:
    // Within 5 tiles of the yard's tile; null without one.
    const IGameResearchSite* FindResearchSiteNear() const;
    // The type's primary resource and the site's extra cost.
    void CalcNeededGrunk();
    // The super weapons and buildings are told to the front end and shown to every team.
    void AnnounceSuperYard();
    ~CConstructionYardImpl() override = default;

    // The attackee's own member follows the yard's figure.
    void SyncHitPoints() { CAttackee::SubtractHitPoints(CAttackee::GetHitPoints() - GetHitPoints()); }
    // Grunk is the one resource a yard asks for. The need for people therefore comes out as 0, and
    // the checks on it elsewhere pass.
    int NeededOf(RES_TYPE type) const
    {
        return type == RES_GRUNK ? m_nGrunkNeeded : 0;
    }
    void CollectPipesAround();
    void ResourcesFulfilled(IPeon* pBuilder);
    void StopListeningForResources();
    // Looks up the yard owner's asset network on the pipe's network, and gives null when any link
    // is missing.
    CAssetNetwork* NetworkOf(CPipe* pPipe) const
    {
        return pPipe && pPipe->GetPipeNetwork() ? pPipe->GetPipeNetwork()->GetAssetNetwork(m_pOwner) : nullptr;
    }
    CStructure* CreateFinished(CMapObj* pBuilder, STileIndex ti, float fHitPoints);

    MO_TYPE m_typeToBe;
    // Stays below the total during construction; Complete sets it equal.
    int m_ticksWorkDone = 0;
    // Starts at 1 so that GetProgress can divide before the real time is calculated.
    int m_ticksTotalBuildTime = 1;
    float m_fDamageTaken = 0.0f;
    // Number of registrations behind m_aListened. Both must change together, and
    // ResourcesFulfilled expects 0 after unregistering.
    int m_cRefListeningToResources = 0;
    // Not owned. Null means that any peon of the owner may take the yard over.
    IPeon* m_pBuilder;
    Base::TList<CPipe> m_aPipes;
    // Set by Complete alone. Destroy reads it to tell a finished construction from an abandoned
    // one.
    CStructure* m_pStructure = nullptr;
    CResourceStore m_resstore;
    bool m_bNeedsResources = true;
    // True once a peon's delivery has actually been stored; from then on ReleaseBuilder leaves the
    // yard standing.
    bool m_bReceivedResources = false;
    CPlayer* m_pOwner = nullptr;
    Base::TBackPtr<IGameYardSink> m_listener;
    // Destroy empties this list while notifying, so each listener hears of the end once and need
    // not unregister afterwards.
    Base::TList<IGameYardSink> m_aListenersBuildingComplete;
    int m_nGrunkNeeded = 0;
    // The networks the yard listens to, so it leaves each once.
    Base::TList<CAssetNetwork> m_aListened;
    // Where a completed yard stood once it left the map.
    STileIndex m_tiDrop;
};

void CConstructionYardImpl::Init(CPlayer* pOwner, STileIndex ti, CPipe* pPipe, Base::CDualInBuffer* pLoad)
{
    // The owner is needed by everything below that looks up networks or registers the yard, so it
    // is set first.
    m_pOwner = pOwner;
    SCreateParams params(MO_YARD, ti, pOwner);
    params.fHitPoints = -1.0f;
    params.pLoadParams = pLoad;
    InitDock(params);
    InitStructure(params);
    CalcNeededGrunk();
    CalcTotalBuildTime();
    BASE_ASSERT_TEXT(m_ticksTotalBuildTime != 0, "m_ticksTotalBuildTime != 0");
    SyncHitPoints();
    if (!pLoad)
    {
        // Plans of other teams on the tile give way, once the walk over the tile has ended: a
        // plan leaving the tile's list may not meet a live iterator.
        Base::TStack<CSitePlan*> aDoomed;
        {
            Base::TLinkedList<CMapObj>::Itr it(ti.GetGameTile()->GetObjs());
            for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
                if (CSitePlan* pPlan = pObj->CastToSitePlan(); pPlan && pObj->GetGameTeam() != pOwner->GetTeam())
                    aDoomed.Add(pPlan);
        }
        for (int i = 0; i < aDoomed.Count(); ++i)
            aDoomed[i]->Destroy(u"cons yard being made here");
    }
    // For a saved yard the values calculated above rest on the placeholder type, which is why they
    // are worked out again after this call.
    OnFinishMapObjInit(SFinishInitParams{&params, false});
    if (pLoad)
    {
        // The loaded record named the type to be: the build time and the cost follow it.
        CalcNeededGrunk();
        CalcTotalBuildTime();
        SetWorkDone(m_ticksWorkDone);
    }
    // Pipes are laid under every tile the finished structure will cover, not just the yard's own.
    // This has to come before CollectPipesAround, which then finds the new ones near the yard.
    if (CSitePlan::StandsOnPipes(m_typeToBe) && GetTile())
    {
        Base::TList<CGameTile> aTiles;
        IGameStructure::GetTilesCovered(m_typeToBe, GetTile(), aTiles);
        for (int i = 0; i < aTiles.Count(); ++i)
            if (!PipeOn(aTiles[i]))
                CPipe::CreateAt(aTiles[i], nullptr);
    }
    CollectPipesAround();
    // The given pipe may lie outside the collected block; a null or already known one changes
    // nothing.
    AddPipe(pPipe);
    if (!pLoad)
    {
        // A type that costs nothing is ready at once. With a cost but no pipes, the yard simply
        // waits for a peon's delivery or for OnPipeConnected.
        if (m_nGrunkNeeded == 0)
            m_bNeedsResources = false;
        else if (!m_aPipes.IsEmpty())
            TryTakeResources(true);
    }
    else if (m_bNeedsResources)
        ListenForResources();
    pOwner->AddYard(this);
    // Told after the attempt to take resources, so the builder finds NeedsResources already
    // settled. That is also why the attempt passes true and skips the separate notice.
    if (m_pBuilder)
        m_pBuilder->OnYardCreated(this);
    if (!pLoad)
        AnnounceSuperYard();
}

void CConstructionYardImpl::AnnounceSuperYard()
{
    const int t = int(m_typeToBe);
    if (t != 35 && t != 36 && t != 41 && t != 42)
        return;
    if (g_psinkGFX)
        g_psinkGFX->OnConstructionYardCreated(this, m_pOwner);
    ExploreTileForAllTeams(GetTileIndex());
}

const IGameResearchSite* CConstructionYardImpl::FindResearchSiteNear() const
{
    if (!g_pMap || !GetTileIndex().IsOnMap())
        return nullptr;
    // The match travels as void*, so the cast below must name exactly the type returned here;
    // casting to another base of the object could give a wrong address.
    auto match = [](CMapObj* pObj, void*) -> void* { return pObj->CastToGameResearchSite(); };
    return static_cast<IGameResearchSite*>(
        g_pMap->FindNearestMapObj(match, nullptr, GetTileIndex(), c_nResearchSiteReach, false));
}

void CConstructionYardImpl::CalcNeededGrunk()
{
    const SStructureBalance* pBalance = g_balance.FindStructure(m_typeToBe);
    const IGameResearchSite* pSite = FindResearchSiteNear();
    // A cost of 300 near a site with 50 extra gives 350. A type without a balance record counts as
    // 0, and a total of 0 lets Init skip the waiting.
    m_nGrunkNeeded = (pBalance ? pBalance->nGrunkCost : 0) + (pSite ? pSite->GetExtraCost() : 0);
}

void CConstructionYardImpl::CollectPipesAround()
{
    if (!GetTile())
        return;
    // Covers the yard's own tile and its eight neighbours; positions off the map are skipped.
    const STilePos tpos = GetTilePos();
    for (int x = tpos.x - 1; x <= tpos.x + 1; ++x)
        for (int y = tpos.y - 1; y <= tpos.y + 1; ++y)
            if (STilePos(x, y).IsOnMap())
                AddPipe(PipeOn(STilePos(x, y).GetGameTile()));
}

// The result depends on the builder for roads, so it must be recalculated whenever the builder
// changes, as SetBuilder does.
void CConstructionYardImpl::CalcTotalBuildTime()
{
    const SStructureBalance* pBalance = g_balance.FindStructure(m_typeToBe);
    int t = pBalance && pBalance->ticksBuildTime > 1 ? pBalance->ticksBuildTime : 1;
    if (IGameStructure::GetResearchSiteNeeded(m_typeToBe) != MO_UNKNOWN)
        if (const IGameResearchSite* pSite = FindResearchSiteNear())
            t += pSite->GetExtraBuildTime();
    // A road's time grows with its n tiles. With 4 tiles, 50 ticks per steep segment and level 2,
    // r is 4 x 50 / 2 = 100. Steep ground takes r; flat ground takes t x n but at most r, so t =
    // 20 gives 80 and t = 40 gives 100 instead of 160.
    if (m_typeToBe == MO_ROAD)
    {
        const int n = CountRoadTiles(GetTileIndex(), m_pBuilder);
        // The level divides the time, so it is held at 1 or more, also without a builder.
        const int s = m_pBuilder ? (m_pBuilder->GetSteepRoadsLevel() > 1 ? m_pBuilder->GetSteepRoadsLevel() : 1) : 1;
        int r = n * g_balance.ticksSteepRoadSegment / s;
        r = r > 1 ? r : 1;
        const bool bSteep = GetTile() ? GetTile()->GetFlatness() < 0.9f
                                      : (GetTileIndex().IsOnMap() && GetTileIndex().GetGameTile()->GetFlatness() < 0.9f);
        t = bSteep ? r : (t * n < r ? t * n : r);
        // A count of 0 tiles would otherwise give 0 and break the division in GetProgress.
        t = t > 1 ? t : 1;
    }
    m_ticksTotalBuildTime = t;
}

int CConstructionYardImpl::GetResourcesStillNeeded(RES_TYPE type) const
{
    // A surplus counts as nothing missing: 100 needed with 120 in store gives 0, not -20.
    const int n = NeededOf(type) - m_resstore.GetAmount(type);
    return n > 0 ? n : 0;
}

CAssetNetwork* CConstructionYardImpl::GetAssetNetwork() const
{
    // The first pipe with a network of the owner decides, so the order in which pipes were added
    // matters when several networks meet here.
    for (int i = 0; i < m_aPipes.Count(); ++i)
        if (CAssetNetwork* pNet = NetworkOf(m_aPipes[i]))
            return pNet;
    return nullptr;
}

void CConstructionYardImpl::TryTakeResources(bool bBuilder)
{
    if (!m_bNeedsResources)
        return;
    bool bFull = false;
    CAssetNetwork* pLast = nullptr;
    for (int i = 0; i < m_aPipes.Count() && !bFull; ++i)
    {
        CAssetNetwork* pNet = NetworkOf(m_aPipes[i]);
        // Adjacent entries of the same network are asked once.
        if (!pNet || pNet == pLast)
            continue;
        pLast = pNet;
        // The need is read afresh for each network, so whatever an earlier one put into the store
        // is not asked for again.
        bFull = pNet->TakeGrunkAndPeople(m_resstore, GetResourcesStillNeeded(RES_GRUNK),
                                        GetResourcesStillNeeded(RES_PEOPLE));
    }
    if (bFull)
    {
        ResourcesFulfilled(bBuilder ? m_pBuilder : nullptr);
        return;
    }
    BASE_TRACE_PARTS(c_nChannel, 1, u"Not enough resources to make ", TypeName(m_typeToBe).c_str(),
                     u".  Suspending automaton until resources are added.\n");
    // Safe to repeat after each failed attempt, because networks already listened to are skipped.
    ListenForResources();
}

void CConstructionYardImpl::ListenForResources()
{
    for (int i = 0; i < m_aPipes.Count(); ++i)
    {
        CAssetNetwork* pNet = NetworkOf(m_aPipes[i]);
        // The network is recorded and counted only if it accepts the registration; otherwise a
        // later attempt may try again.
        if (pNet && !m_aListened.Contains(pNet) && pNet->AddResourceListener(this, m_typeToBe == MO_PIPE))
        {
            m_aListened.Add(pNet);
            ++m_cRefListeningToResources;
        }
    }
}

void CConstructionYardImpl::OnResourcesAdded(CAssetNetwork*)
{
    BASE_ASSERT_TEXT(m_cRefListeningToResources && m_bNeedsResources, "m_cRefListeningToResources && m_bNeedsResources");
    // On success this unregisters the yard from the very network that is calling, before the call
    // returns.
    TryTakeResources(false);
}

void CConstructionYardImpl::StopListeningForResources()
{
    while (!m_aListened.IsEmpty())
    {
        CAssetNetwork* pNet = m_aListened[m_aListened.Count() - 1];
        // Taken off the list before unregistering, so the loop shrinks with each pass even if the
        // network no longer knows this listener.
        m_aListened.Remove(pNet);
        StopListening(pNet);
    }
}

void CConstructionYardImpl::ResourcesFulfilled(IPeon* pBuilder)
{
    // Makes repeated calls harmless; Deposit calls this whenever nothing is missing, including
    // after the yard was supplied.
    if (!m_bNeedsResources)
        return;
    BASE_TRACE_PARTS(c_nChannel, 1, u"Resources Fulfilled for cons yard of ", TypeName(m_typeToBe).c_str(), u".\n");
    // Cleared before unregistering, so that a notice arriving meanwhile does not start another
    // attempt.
    m_bNeedsResources = false;
    StopListeningForResources();
    BASE_ASSERT_TEXT(m_cRefListeningToResources == 0, "m_cRefListeningToResources == 0");
    // A builder who does not know yet is told and may decline by returning false, which frees the
    // yard for another peon. The one passed in is skipped.
    if (m_pBuilder && m_pBuilder != pBuilder && !m_pBuilder->OnYardResourcesReady(this))
        ReleaseBuilder(false);
}

void CConstructionYardImpl::OnNetworkReplaced(CAssetNetwork* pOld, CAssetNetwork* pNew)
{
    if (!m_aListened.Contains(pOld))
    {
        BASE_ASSERT(0);
        return;
    }
    m_aListened.Remove(pOld);
    // Unregisters directly instead of through StopListening, because the count passes on to the
    // new network. It drops only when there is no new one, it is listened to already, or it
    // refuses.
    pOld->RemoveResourceListener(this);
    if (pNew && !m_aListened.Contains(pNew) && pNew->AddResourceListener(this, m_typeToBe == MO_PIPE))
        m_aListened.Add(pNew);
    else
        --m_cRefListeningToResources;
}

void CConstructionYardImpl::OnResourcesAdded(const SResources& res)
{
    // An available network takes precedence and gets the whole amount. Without one, the yard's
    // store takes it, uncut even if it exceeds the need.
    if (CAssetNetwork* pNet = GetAssetNetwork())
    {
        pNet->AddResources(res);
        return;
    }
    if (!m_bNeedsResources)
        return;
    m_resstore.AddResources(res);
    if (GetResourcesStillNeeded(RES_GRUNK) == 0 && GetResourcesStillNeeded(RES_PEOPLE) == 0)
        ResourcesFulfilled(nullptr);
}

bool CConstructionYardImpl::Deposit(RES_TYPE type, int& nAmount, IPeon*)
{
    // Remembered before storing, so the delivery that completes the store still returns true.
    const bool bNeeded = m_bNeedsResources;
    const int nSpace = type >= RES_GRUNK && type < RES_TOTAL ? GetResourcesStillNeeded(type) : 0;
    BASE_ASSERT_TEXT(nSpace <= m_resstore.GetSpaceLeftForResource(type), "nAmount <= m_resstore.GetSpaceLeftForResource(type)");
    // nAmount goes out as what was really accepted: with 100 needed and 80 in store, an offer of
    // 50 becomes 20. A type out of range becomes 0.
    if (nAmount > nSpace)
        nAmount = nSpace;
    if (nAmount < 0)
        nAmount = 0;
    if (m_bNeedsResources && nAmount > 0)
    {
        nAmount = m_resstore.Add(type, nAmount);
        m_bReceivedResources = m_bReceivedResources || nAmount > 0;
        // Counts the amount the store took, not the amount the peon offered.
        CountDelivered(GetGamePlayer(), type, nAmount);
    }
    if (GetResourcesStillNeeded(RES_GRUNK) == 0 && GetResourcesStillNeeded(RES_PEOPLE) == 0)
        ResourcesFulfilled(nullptr);
    return bNeeded;
}

void CConstructionYardImpl::SetBuilder(IPeon* pPeon)
{
    if (pPeon == m_pBuilder)
        return;
    if (!pPeon)
    {
        // Clearing the builder keeps the yard standing, but a road's time must be recalculated
        // without the builder's level.
        ReleaseBuilder(false);
        CalcTotalBuildTime();
        return;
    }
    // A builder still at work here keeps the yard and the request is dropped without notice, so a
    // caller should check GetBuilder afterwards.
    if (m_pBuilder && m_pBuilder->GetBuildTarget() == this)
        return;
    if (m_pBuilder)
        m_pBuilder->OnYardLost(this);
    m_pBuilder = pPeon;
    CalcTotalBuildTime();
    SyncHitPoints();
}

void CConstructionYardImpl::ReleaseBuilder(bool bDestroyIfIdle)
{
    // The old builder is not notified; it is kept only to ask below whether it had begun.
    IPeon* pOld = m_pBuilder;
    m_pBuilder = nullptr;
    if (!bDestroyIfIdle || m_bReceivedResources)
        return;
    const bool bPipeOrRoad = m_typeToBe == MO_PIPE || m_typeToBe == MO_ROAD;
    // Needs a former builder that has turned to another target and reports no progress. Pipes and
    // roads may go regardless of this.
    const bool bNothingBuilt =
        m_ticksWorkDone == 0 && pOld && pOld->GetBuildTarget() != this && pOld->GetBuildProgress(this) <= 0.0f;
    if (!bPipeOrRoad && !bNothingBuilt)
        return;
    // Collected resources need somewhere to return to. Without a network that has storage, the
    // yard stays and keeps them.
    if (!m_resstore.IsEmpty())
    {
        CAssetNetwork* pNet = GetAssetNetwork();
        if (!pNet || !pNet->HasStorageProviders())
            return;
    }
    Destroy();
}

CStructure* CConstructionYardImpl::CreateFinished(CMapObj* pBuilder, STileIndex ti, float fHitPoints)
{
    // If the type already stands on the tile nothing is created, and Destroy then treats the
    // construction as abandoned and gives its resources back.
    if (ti.GetGameTile()->FindMapObjInList(m_typeToBe, true))
        return nullptr;
    if (IsBuildingType(m_typeToBe))
    {
        SCreateParams params(m_typeToBe, ti, m_pOwner);
        params.fHitPoints = fHitPoints;
        // Goes through the owner, which picks the class of its own that some building types have.
        return m_pOwner->CreateBuilding(params);
    }
    if (m_typeToBe == MO_PIPE)
        return CPipe::CreateAt(ti.GetGameTile(), pBuilder);
    if (m_typeToBe == MO_ROAD)
    {
        IPeon* pPeon = pBuilder ? GetPeonOf(pBuilder) : nullptr;
        // The peon that finished the work lays the roads; without one the yard's registered
        // builder stands in.
        return LayRoads(ti, pPeon ? pPeon : m_pBuilder);
    }
    // Gates belong to the builder's player; walls, like roads, to the neutral player.
    SCreateParams params(m_typeToBe, ti, m_typeToBe == MO_GATE ? static_cast<IGamePlayer*>(m_pOwner) : g_pNeutralPlayer);
    params.fHitPoints = fHitPoints;
    if (m_typeToBe == MO_GATE)
        return CGate::Create(params);
    if (m_typeToBe == MO_WALL || m_typeToBe == MO_MACHINE_WALL)
        return CWall::Create(params);
    return nullptr;
}

CStructure* CConstructionYardImpl::Complete(CMapObj* pBuilder)
{
    if (!IsOnMap() || IsDestroyed())
        return nullptr;
    BASE_ASSERT_TEXT(!NeedsResources(), "!NeedsResources()");
    // Set before reading the hit points, so the maximum is that of full progress unless the
    // builder reports its own figure.
    m_ticksWorkDone = m_ticksTotalBuildTime;
    const float fHitPoints = GetHitPoints();
    const STileIndex ti = GetTileIndex();
    CGameTile* pTile = GetTile();
    // The yard leaves the map before its successor is created on the same tile. Tile and index are
    // saved above because they cannot be read from the yard afterwards.
    SetTile(nullptr);
    if (CSitePlan::StandsOnPipes(m_typeToBe) && !PipeOn(pTile))
        CPipe::CreateAt(pTile, pBuilder);
    BASE_TRACE_PARTS(c_nChannel, 1, u"Construction of ", TypeName(m_typeToBe).c_str(), u" at (", STilePos(ti).x, u", ",
                     STilePos(ti).y, u") complete\n");
    m_pStructure = CreateFinished(pBuilder, ti, fHitPoints);
    if (g_psinkGFX)
        g_psinkGFX->OnConstructionComplete(m_pStructure, m_pStructure != nullptr);
    // Destroy would find no position otherwise, and needs one to drop a pile if creation failed.
    m_tiDrop = ti;
    Destroy();
    return m_pStructure;
}

void CConstructionYardImpl::Destroy()
{
    // Listeners may call back into the yard during the notices below; this check and the flag set
    // next make a second call return at once.
    if (IsDestroyed())
        return;
    FlagForDeletion();
    BASE_TRACE_PARTS(c_nChannel, 1, u"Destoying Yard: ", *this, u"\n");
    // Network and hit points are read while pipes, builder and tile are still in place; the
    // builder's progress enters the figures and would be lost once it is released.
    CAssetNetwork* pNet = GetAssetNetwork();
    const float fHitPoints = GetHitPoints();
    const float fMax = GetMaxHitPoints();
    StopListeningForResources();
    if (m_pOwner)
        m_pOwner->RemoveYard(this);
    if (m_listener)
        m_listener->OnYardGone(this, m_pStructure);
    if (g_psinkGFX)
        g_psinkGFX->OnConstructionYardEvent(this);
    while (!m_aListenersBuildingComplete.IsEmpty())
    {
        IGameYardSink* pSink = m_aListenersBuildingComplete[0];
        // Removed before the call, and the first entry is fetched anew each time, so a listener
        // may unregister itself or others while being told.
        m_aListenersBuildingComplete.Remove(pSink);
        pSink->OnYardGone(this, m_pStructure);
    }
    if (m_pBuilder)
    {
        IPeon* pBuilder = m_pBuilder;
        // Cleared first, so a builder that calls back finds the yard already without one.
        m_pBuilder = nullptr;
        pBuilder->OnYardGone(this, m_pStructure == nullptr, m_pStructure);
    }
    // Saved before the structure is removed; a completed yard has left the map already and falls
    // back to the stored tile.
    const STileIndex ti = IsOnMap() ? GetTileIndex() : m_tiDrop;
    const bool bOnMap = ti.IsOnMap();
    RemoveStructure(true);
    CloseLine();
    int nPile = 0;
    // With a finished structure the resources are spent, so nothing comes back and no pile is
    // left.
    if (!m_pStructure)
    {
        const int s = m_resstore.nGrunk;
        const int p = m_resstore.nPeople;
        nPile = s;
        // Without a usable network, or with no hit points left, the whole grunk store becomes the
        // pile; people are not dropped.
        if (pNet && !pNet->IsFlaggedForDeletion() && fHitPoints > 0.0f && fMax > 0.0f)
        {
            // The share returned follows the condition of the yard: at 75 of 100 hit points, a
            // store of 40 grunk sends 30 to the network and leaves 10 as a pile.
            const float f = fHitPoints / fMax;
            const int nBack = RoundHalfUp(f * float(s));
            const int nPeopleBack = RoundHalfUp(f * float(p));
            if (nBack > 0)
                pNet->AddResource(RES_GRUNK, nBack);
            if (nPeopleBack > 0)
                pNet->AddResource(RES_PEOPLE, nPeopleBack);
            // Both shares are rounded on their own, so an odd store split in halves gives back
            // and drops one unit more than was gathered.
            nPile = RoundHalfUp((1.0f - f) * float(s));
        }
    }
    OnDestroy();
    if (bOnMap && nPile > 0)
        DropGrunk(ti, nPile);
    BASE_ASSERT_TEXT(m_aListenersBuildingComplete.IsEmpty(), "m_aListenersBuildingComplete.IsEmpty()");
}

void CConstructionYardImpl::Save(Base::COutStream& out)
{
    // Load must read these fields in the same order. The store's content is not among them; it
    // comes back through RestoreResources.
    CStructure::Save(out);
    out.PutCompressedInt(uint32_t(m_typeToBe));
    out.PutCompressedInt(uint32_t(m_ticksWorkDone));
    out.PutFloat(m_fDamageTaken);
    // Two flags in one byte: 1 for still waiting, 2 for a delivery received, so 3 means both.
    out.PutUChar((m_bNeedsResources ? 1u : 0u) | (m_bReceivedResources ? 2u : 0u));
}

void CConstructionYardImpl::Load(Base::CInStream& in)
{
    CStructure::Load(in);
    // The values go into locals first and reach the members only after passing the check below.
    // The negated comparison of the damage also catches a value that is not a number.
    const int type = int(in.GetCompressedInt());
    const int ticks = int(in.GetCompressedInt());
    const float fDamage = in.GetFloat();
    const unsigned flags = in.GetUChar();
    // A type to be outside the structures, a yard of a yard, or a damage that is no number is
    // refused: the frame fails and nothing of the yard is kept.
    if (in.HasError() || !IsStructureType(type) || type == MO_YARD || ticks < 0 || !(fDamage >= 0.0f) ||
        !std::isfinite(fDamage) || flags > 3 || !g_balance.FindStructure(MO_TYPE(type)))
    {
        in.SetError();
        return;
    }
    m_typeToBe = MO_TYPE(type);
    m_ticksWorkDone = ticks;
    m_fDamageTaken = fDamage;
    m_bNeedsResources = (flags & 1u) != 0;
    m_bReceivedResources = (flags & 2u) != 0;
}

} // namespace

// ---- creation ----

CConstructionYard* CConstructionYard::Create(CPlayer* pOwner, STileIndex ti, MO_TYPE typeToBe, CPipe* pPipe,
                                             IPeon* pBuilder)
{
    // One yard per tile: a second request on an occupied tile gives null, as do a missing owner
    // and a tile off the map.
    if (!pOwner || !ti.IsOnMap() || ti.GetGameTile()->FindMapObjInList(MO_YARD, true))
        return nullptr;
    auto* pYard = new CConstructionYardImpl(typeToBe, pBuilder);
    pYard->Init(pOwner, ti, pPipe, nullptr);
    return pYard;
}

CMapObj* CConstructionYard::CreateFromStage(const SStageLoadParams& params)
{
    CPlayer* pOwner = params.pPlayer ? params.pPlayer->CastToPlayer() : nullptr;
    if (!pOwner || !params.ti.IsOnMap())
    {
        // The stream is marked as failed, so the loader learns that the record was not read.
        if (params.pIn)
            params.pIn->SetError();
        return nullptr;
    }
    // The placeholder type is replaced by the record's before the yard is placed.
    auto* pYard = new CConstructionYardImpl(MO_PIPE, nullptr);
    pYard->Init(pOwner, params.ti, nullptr, params.pIn);
    return pYard;
}

// ---- texts ----

void CConstructionYard::GetMouseOverLabel(SMouseOverLabel& label) const
{
    // Missing resources take precedence over the general status text. If neither applies, the
    // label is left as the caller passed it.
    if (NeedsResources())
    {
        label.strLabel = GetNeedsText();
        label.strHelp = u"More resources are required for construction.";
        return;
    }
    SStatusTooltip tip;
    GetStatusTooltip(tip);
    if (tip.bHasText)
    {
        label.strLabel = tip.strTitle;
        label.strHelp = tip.strBody;
    }
}

bool CConstructionYard::GetMouseOverStatus(SProgressStatus& status) const
{
    status.fProgress = GetProgress();
    status.strText = Base::CString(200, u"%s is under construction.",
                                   IGameMapObjBase::GetMapObjName(GetTypeToBe(), true).c_str());
    status.nKind = int(GetTypeToBe());
    return true;
}

} // namespace Game
