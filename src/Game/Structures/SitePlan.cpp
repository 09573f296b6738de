/*
 * Carries a planned structure from its placement to the construction yard that replaces it.
 * CreateSitePlan makes the plan, Init charges its cost and puts it on the map, and
 * PostConstruction tries to convert it at once or plans the pipes it lacks. TryConvert is the gate
 * for each attempt: it finds a pipe, checks the footprint and asks for the required buildings. A
 * plan with a pipe that lacks a building listens to its asset network and tries again when that
 * building is added. Conversion and cancelling both end in Destroy, which undoes the cost, the
 * listening and the list entry.
 */
#include "Game/Structures/SitePlan.h"

#include "Game/Economy/Peon.h"
#include "Game/Economy/Pipe.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/GameSinks.h"
#include "Game/Movement/GamePathing.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/Structures/Dock.h"
#include "Game/Structures/SitePlanTiles.h"
#include "Game/Structures/Structure.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/TileAvailability.h"
#include "GameBase/Balance.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <cmath>

namespace Game
{

// Plans enter this list at the end of Init and leave it in Destroy; it holds plain pointers.
Base::THash<CSitePlan*> g_aSitePlans;

namespace
{

constexpr int c_nChannel = 4;

Base::CString TypeName(MO_TYPE type)
{
    return IGameMapObjBase::GetMapObjName(type, false);
}

bool IsInteractive(const IGamePlayer* pPlayer)
{
    return pPlayer && pPlayer == static_cast<const IGamePlayer*>(g_pInteractivePlayer);
}

void ShowToInteractive(const IGamePlayer* pPlayer, const Base::CString& strText)
{
    // Messages for other players, or without a graphics sink, are dropped, so callers need not
    // check first.
    if (IsInteractive(pPlayer) && g_psinkGFX)
        g_psinkGFX->ShowPlayerMessage(strText, -1, true);
}

CPipe* PipeOn(CGameTile* pTile)
{
    return pTile ? static_cast<CPipe*>(pTile->FindObjectWithCast(47, false)) : nullptr;
}

// The group number of a network for traces: never an address.
int GroupOf(const CAssetNetwork* pNetwork)
{
    // -1 stands for no network, or an asset network without a pipe network.
    return pNetwork && pNetwork->GetPipeNetwork() ? pNetwork->GetPipeNetwork()->GetNumber() : -1;
}

} // namespace

// ---- the plan ----

namespace
{

class CSitePlanImpl final : public CAssetNetworkSink, public CSitePlan
{
public:
    // Types 15 and 16 are always built at once, whatever the caller asks.
    CSitePlanImpl(MO_TYPE typeToBe, bool bBuildNow, IPeon* pPeon)
        : m_typeToBe(typeToBe), m_pPeon(pPeon),
          m_bBuildNow(bBuildNow || typeToBe == MO_TYPE(15) || typeToBe == MO_TYPE(16))
    {
    }

    // Sets up the plan on its tile. It must run once, before PostConstruction, which relies on the
    // owner, the tile and the peon settled here.
    void Init(STileIndex ti, CPlayer* pOwner, IGameUnit* pPeonUnit)
    {
        const SCreateParams params(MO_TYPE(2), ti, pOwner);
        InitFromCreateParams(params);
        m_pOwner = pOwner;
        // Charged to the owner while the plan stands; Destroy takes it back through
        // RemoveStructureCost.
        pOwner->AddStructureCost(this);
        OnFinishMapObjInit(SFinishInitParams{&params, false});
        BASE_ASSERT_TEXT(GetTileIndex() != -1, "GetTileIndex() != -1");
        // A pipe plan is left out, otherwise each pipe plan would plan pipes under itself in turn.
        if (m_typeToBe != MO_PIPE && NeedsPipeNetwork())
            PlanPipesUnderFootprint(pPeonUnit);
        // A peon that refuses is forgotten, and the plan stays as one without a peon.
        if (m_pPeon && !m_pPeon->AcceptSitePlan(this))
            m_pPeon = nullptr;
        // Listed before PostConstruction, since that may already destroy the plan and take it off
        // the list again.
        g_aSitePlans.Add(this);
    }

    // Makes the first attempt at conversion. The plan may be destroyed when this returns, so the
    // caller has to check IsDestroyed before using it.
    void PostConstruction(bool bConnect)
    {
        if (!IsDestroyed() && m_pPeon)
            m_pPeon->OnSitePlanPlaced(this);
        // The peon's reaction to the placing may have destroyed the plan, hence the second check.
        if (IsDestroyed() || !NeedsPipeNetwork())
            return;
        // A pipe plan extends a pipe beside it, while another structure needs one on its own tile.
        CPipe* pPipe = m_typeToBe == MO_PIPE ? ChoosePayingPipe() : PipeOn(GetTile());
        if (pPipe)
        {
            // Once a pipe is found, no route is planned, even if the attempt fails.
            TryConvert(pPipe, PeonUnit());
            return;
        }
        if (bConnect && m_pPeon)
            PlanPipesToNetwork();
    }

    // ---- IGameSitePlan ----
    MO_TYPE GetTypeToBe() const override { return m_typeToBe; }
    void SetListener(IGameSitePlanListener* pListener) override { m_listener.Set(pListener); }
    IGameSitePlanListener* GetListener() override { return m_listener.Get(); }
    const IGameSitePlanListener* GetListener() const override { return m_listener.Get(); }

    // ---- CSitePlan ----
    void Destroy(const char16_t* pszReason) override;
    CConstructionYard* TryConvert(CPipe* pPipe, CMapObj* pBuilder) override;
    bool NeedsPipeNetwork() const override { return CSitePlan::NeedsPipeNetwork(m_typeToBe); }
    bool StandsOnPipes() const override { return CSitePlan::StandsOnPipes(m_typeToBe); }
    bool HasPipesOnAllTiles() const override;
    bool IsBuildNow() const override { return m_bBuildNow; }
    void SetBuildNow(bool bOn) override { m_bBuildNow = bOn; }
    void SetPeon(IPeon* pPeon) override
    {
        // The former peon is told before it is replaced; setting the same peon again tells no one.
        if (m_pPeon && m_pPeon != pPeon)
            m_pPeon->OnSitePlanLost(this);
        m_pPeon = pPeon;
    }
    void ReleasePeon(bool bDestroy) override
    {
        if (m_pPeon)
            m_pPeon->OnSitePlanLost(this);
        // Cleared before Destroy, so the peon hears of the loss once and gets no
        // OnSitePlanDestroyed as well.
        m_pPeon = nullptr;
        if (bDestroy)
            Destroy(u"peon released");
    }
    IPeon* GetPeon() const override { return m_pPeon; }
    void ReleasePipe() override { m_pPipe = nullptr; }
    CPipe* GetPipe() const override { return m_pPipe; }
    bool IsWaitingForConnection() const override
    {
        // True only for a plan that has a peon, needs the network and has not yet found its pipe;
        // a plan in the middle of its conversion no longer waits.
        return !IsDestroyed() && !m_bConverting && !m_pPipe && m_pPeon && NeedsPipeNetwork();
    }
    void OnPipeGoing(const CPipe* pPipe) override
    {
        // Notices about pipes other than the plan's own are ignored, so the pointer is dropped
        // exactly when its pipe goes.
        if (pPipe && pPipe == m_pPipe)
            ReleasePipe();
    }
    MO_TYPE GetMissingRequirement() const override { return m_typeMissing; }
    CAssetNetwork* GetListenedNetwork() const override { return m_pAssetNetwork_ListeningToBuildings; }
    bool IsOfType(MO_TYPE type) const override { return m_typeToBe == type; }
    bool IsFreePlanFor(const IGamePlayer* pPlayer) const override
    {
        return !m_pPeon && GetGamePlayer() == pPlayer && !NeedsPipeNetwork();
    }
    bool IsFreeRoadPlanFor(const IGamePlayer* pPlayer) const override
    {
        return !m_pPeon && GetGamePlayer() == pPlayer && m_typeToBe == MO_TYPE(15);
    }
    bool IsRoadPlanOfPeon(const IPeon* pPeon) const override { return m_pPeon == pPeon && m_typeToBe == MO_TYPE(15); }
    bool IsRoadPlanOf(const IGamePlayer* pPlayer) const override
    {
        return GetGamePlayer() == pPlayer && m_typeToBe == MO_TYPE(15);
    }
    bool IsPipePlanOf(const IGamePlayer* pPlayer) const override
    {
        return GetGamePlayer() == pPlayer && m_typeToBe == MO_PIPE;
    }

    // ---- map object ----
    Base::CString GetDescription() const override { return DescriptionText(*this); }
    // "Site Plan of %s at %s" with the type to be and the tile, cut as one string of 200.
    void AppendDescription(Base::CTextBuffer& text) const override
    {
        Base::CTextBuffer::CLimit piece(text, 200);
        text.AppendLiteral(u"Site Plan of ");
        text.Append(IGameMapObjBase::GetMapObjName(m_typeToBe, false));
        text.AppendLiteral(u" at ");
        AppendTileDescription(text, this);
    }
    float GetRadius() const override
    {
        if (m_typeToBe == MO_PIPE)
            return 1.0f;
        const SStructureBalance* p = g_balance.FindStructure(m_typeToBe);
        const int cTiles = p ? p->m_aExtensionLayout.Count() + 1 : 1;
        // Treats the footprint as a square of the same area and adds a margin. With three
        // extension tiles there are 4 tiles, so 0.5 * 2 + 0.15 = 1.15; a type without a balance
        // entry counts as one tile and gets 0.65.
        return 0.5f * std::sqrt(float(cTiles)) + 0.15f;
    }
    MO_TYPE GetBuildType() const override { return m_typeToBe; }
    using CSitePlan::Destroy;

    // ---- CAssetNetworkSink ----
    void OnNetworkReplaced(CAssetNetwork* pOld, CAssetNetwork* pNew) override;
    void OnBuildingAdded(CBuilding* pBuilding, CAssetNetwork* pNetwork) override;
    void StopListening(CAssetNetwork* pNetwork)
    {
        // The pointer is cleared only if the network confirms the removal. Null, or a network
        // other than the one listened to, changes nothing.
        if (pNetwork && pNetwork == m_pAssetNetwork_ListeningToBuildings && pNetwork->RemoveSitePlanListener(this))
            m_pAssetNetwork_ListeningToBuildings = nullptr;
    }
    void OnNetworkDestroyed(CAssetNetwork* pNetwork) override
    {
        // The network is going away itself, so the pointer is dropped without asking it to remove
        // the listener.
        if (pNetwork == m_pAssetNetwork_ListeningToBuildings)
            m_pAssetNetwork_ListeningToBuildings = nullptr;
    }

private:
    ~CSitePlanImpl() override = default;

    CMapObj* PeonUnit() const { return m_pPeon ? m_pPeon->GetUnit() : nullptr; }
    IGameUnit* PeonGameUnit() const { return m_pPeon ? m_pPeon->GetUnit() : nullptr; }
    void PlanPipesUnderFootprint(IGameUnit* pPeonUnit);
    CPipe* ChoosePayingPipe() const;
    void PlanPipesToNetwork();
    void Listen(CAssetNetwork* pNetwork);
    // The owner's availability of the type on the network, or without one over all its networks;
    // the first building it lacks becomes the missing requirement.
    bool IsAvailableOn(const CAssetNetwork* pNetwork);
    // To the interactive player: the building not on the pipe network, or plainly that it cannot.
    void ShowWhyNotAvailable() const;
    CConstructionYard* ConvertToYard(CMapObj* pBuilder);

    MO_TYPE m_typeToBe;
    // Null while the plan listens nowhere; it listens to one network at a time.
    CAssetNetwork* m_pAssetNetwork_ListeningToBuildings = nullptr;
    // The first building lacking at the last availability check. OnBuildingAdded compares new
    // buildings with it.
    MO_TYPE m_typeMissing = MO_UNKNOWN;
    // The pipe the yard will be connected to. Having one also narrows the availability check to
    // that pipe's network.
    CPipe* m_pPipe = nullptr;
    IPeon* m_pPeon;
    // Set at the start of ConvertToYard and not reset, because each way out of there destroys the
    // plan. It stops TryConvert from being entered again meanwhile.
    bool m_bConverting = false;
    Base::TBackPtr<IGameSitePlanListener> m_listener;
    bool m_bBuildNow;
    CPlayer* m_pOwner = nullptr;
};

// Asks for a pipe plan on each covered tile that has neither a pipe nor a plan or yard for one:
// with four covered tiles and a pipe on one, three are asked for. They share the peon and the
// build-now flag, and do not look for a route of their own.
void CSitePlanImpl::PlanPipesUnderFootprint(IGameUnit* pPeonUnit)
{
    Base::TList<CGameTile> aTiles;
    IGameStructure::GetTilesCovered(m_typeToBe, GetTile(), aTiles);
    for (int i = 0; i < aTiles.Count(); ++i)
        if (!CSitePlan::IsPlannedOrExisting(MO_PIPE, aTiles[i]->GetTileIndex(), m_pPeon, nullptr))
            CreateSitePlan(MO_PIPE, m_bBuildNow, aTiles[i]->GetTileIndex(), m_pOwner, false, pPeonUnit);
}

// What OfferPipe carries through the walk: the cost to be met, the first usable pipe and the first
// one whose store can pay.
struct SPipeChoice
{
    const IGamePlayer* pOwner;
    int nGrunk, nPeople;
    CPipe* pFirst = nullptr;
    CPipe* pPaying = nullptr;
};

bool OfferPipe(CMapObj* pObj, void* pData)
{
    auto& choice = *static_cast<SPipeChoice*>(pData);
    CPipe* pPipe = pObj->CastToPipe();
    CAssetNetwork* pNet = pPipe && pPipe->GetPipeNetwork() ? pPipe->GetPipeNetwork()->GetAssetNetwork(choice.pOwner)
                                                           : nullptr;
    // A pipe without a pipe network, or on one where the owner has no asset network, is not the
    // owner's to use.
    if (!pNet)
        return false;
    if (!choice.pFirst)
        choice.pFirst = pPipe;
    // The store must cover both grunk and people. For a cost of 10 grunk and no people, a pipe
    // with 5 grunk in store can only become pFirst, while a later one with 12 becomes pPaying.
    if (!choice.pPaying && pNet->GetStore().nGrunk >= choice.nGrunk && pNet->GetStore().nPeople >= choice.nPeople)
        choice.pPaying = pPipe;
    return true;
}

// The owner's pipes are those on pipe networks where it keeps an asset network (pipes themselves
// belong to the neutral player).
CPipe* CSitePlanImpl::ChoosePayingPipe() const
{
    const SStructureBalance& pipe = g_balance.GetStructure(MO_PIPE);
    SPipeChoice choice{GetGamePlayer(), pipe.nGrunkCost, pipe.nPeople};
    const STilePos tpos = GetTilePos();
    // Covers the plan's tile and its neighbours: for a plan at (5, 7) the corners are (4, 6) and
    // (6, 8).
    g_pMap->ForEachMapObjInRect(&OfferPipe, &choice, STileRect(tpos.x - 1, tpos.y - 1, tpos.x + 1, tpos.y + 1), -1);
    // Without a store that can pay, the first pipe still serves, so the plan gets connected; null
    // means no usable pipe is near.
    return choice.pPaying ? choice.pPaying : choice.pFirst;
}

// Plans the pipes that lead from the footprint to the network. They are not marked to be built at
// once and go to the same peon.
void CSitePlanImpl::PlanPipesToNetwork()
{
    Base::TStack<STileIndex> aTiles;
    MakePipeSitePlanBuildList(*GetTile(), m_typeToBe, PeonUnit(), aTiles);
    for (int i = 0; i < aTiles.Count(); ++i)
        if (!CSitePlan::IsPlannedOrExisting(MO_PIPE, aTiles[i], nullptr, m_pOwner))
            CreateSitePlan(MO_PIPE, false, aTiles[i], m_pOwner, false, PeonGameUnit());
    // The length of the route counts, not the number of plans made: a route already planned in
    // full also ends here.
    if (aTiles.Count() > 0)
        return;
    // With no route to lay there is nothing to put off building for, so this plan and the owner's
    // pipe plans under its footprint are marked to be built now.
    m_bBuildNow = true;
    Base::TList<CGameTile> aCovered;
    IGameStructure::GetTilesCovered(m_typeToBe, GetTile(), aCovered);
    for (int i = 0; i < aCovered.Count(); ++i)
    {
        Base::TLinkedList<CMapObj>::Itr it(aCovered[i]->GetObjs());
        for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
            if (CSitePlan* pPlan = pObj->CastToSitePlan(); pPlan && pPlan->IsPipePlanOf(m_pOwner))
                pPlan->SetBuildNow(true);
    }
}

// The tiles the structure covers (those on the map), walked in place of a list of them: the
// computer players ask this of their plans every turn (debug builds list them and compare).
bool CSitePlanImpl::HasPipesOnAllTiles() const
{
    // A pipe plan needs no pipe beneath it; ConvertToYard even drops the plan when one is there.
    if (m_typeToBe == MO_PIPE)
        return true;
    CGameTile* pTile = GetTile();
    // The plan's own tile is not part of the extension layout, so it is checked apart; a miss here
    // skips the walk.
    bool bAll = pTile && PipeOn(pTile);
    if (const SStructureBalance* pBalance = g_balance.FindStructure(m_typeToBe); bAll && pBalance)
    {
        const STilePos tpos = pTile->GetTilePos();
        const Base::TStack<SExtensionLayout>& aLayout = pBalance->m_aExtensionLayout;
        for (int i = 0; i < aLayout.Count() && bAll; ++i)
        {
            const STilePos t(tpos.x + aLayout[i].dx, tpos.y + aLayout[i].dy);
            // A tile off the map cannot hold a pipe and counts as fulfilled, as it is absent from
            // the list of covered tiles too.
            bAll = !t.IsOnMap() || PipeOn(t.GetGameTile());
        }
    }
#ifndef NDEBUG
    Base::TList<CGameTile> aTiles;
    IGameStructure::GetTilesCovered(m_typeToBe, pTile, aTiles);
    bool bListed = aTiles.Count() > 0;
    for (int i = 0; i < aTiles.Count() && bListed; ++i)
        bListed = PipeOn(aTiles[i]) != nullptr;
    BASE_ASSERT_TEXT(bAll == bListed, "the walk of the covered tiles finds the pipes the list does");
#endif
    return bAll;
}

void CSitePlanImpl::Listen(CAssetNetwork* pNetwork)
{
    // A plan that already listens stays where it is, so repeated failed attempts do not add it
    // twice.
    if (m_pAssetNetwork_ListeningToBuildings || !pNetwork)
        return;
    pNetwork->AddSitePlanListener(this);
    m_pAssetNetwork_ListeningToBuildings = pNetwork;
}

bool CSitePlanImpl::IsAvailableOn(const CAssetNetwork* pNetwork)
{
    SAvailabilityQuery query;
    query.type = m_typeToBe;
    query.bAllNetworks = pNetwork == nullptr;
    query.pNetwork = pNetwork;
    const bool bAvailable = m_pOwner->GetAvailability(query, false);
    // Rewritten on each check, so a requirement that has since been met does not linger.
    m_typeMissing = query.aMissingTypes.IsEmpty() ? MO_UNKNOWN : query.aMissingTypes[0];
    return bAvailable;
}

void CSitePlanImpl::ShowWhyNotAvailable() const
{
    if (m_typeMissing != MO_UNKNOWN)
        ShowToInteractive(m_pOwner, Base::CString(300, u"Unable to construct %s because %s is not on pipe network.",
                                                  TypeName(m_typeToBe).c_str(), TypeName(m_typeMissing).c_str()));
    else
        ShowToInteractive(m_pOwner, Base::CString(300, u"Unable to construct %s.", TypeName(m_typeToBe).c_str()));
}

void* MatchPipe(CMapObj* pObj, void*)
{
    return pObj->CastToPipe();
}

// Tries to turn the plan into a yard and returns it. Null may mean that the plan still waits or
// that it was destroyed on the way, so the result alone does not tell whether the plan exists.
CConstructionYard* CSitePlanImpl::TryConvert(CPipe* pPipe, CMapObj* pBuilder)
{
    // A plan being converted, destroyed or already off its tile is left alone, which also covers
    // calls that come back during the conversion.
    if (m_bConverting || IsDestroyed() || !IsOnMap())
        return nullptr;
    // A pipe once found is kept until it is released. Otherwise the caller's pipe is taken, and
    // only with a builder is one searched for near the tile.
    if (!m_pPipe && NeedsPipeNetwork())
    {
        if (pPipe)
            m_pPipe = pPipe;
        else if (pBuilder)
            m_pPipe = static_cast<CPipe*>(g_pMap->FindNearestMapObj(&MatchPipe, nullptr, GetTileIndex(), 1, false));
    }
    // With a pipe the plan asks its own network and listens there while it waits; without one
    // (a peon's plan ahead of its pipes, whose yard takes its cost from the peon) it asks over
    // all the owner's networks.
    CAssetNetwork* pNet = nullptr;
    if (m_pPipe)
    {
        // Leaves without a message and without listening; a later call has to try again once the
        // pipes lie.
        if (!HasPipesOnAllTiles())
            return nullptr;
        // Creates the owner's asset network if the pipe network has none for it yet. A pipe
        // without a pipe network leaves null, which asks over all networks.
        pNet = m_pPipe->GetPipeNetwork() ? m_pPipe->GetPipeNetwork()->GetOrCreateAssetNetwork(m_pOwner) : nullptr;
    }
    if (IsAvailableOn(pNet))
    {
        // Listening ends before the yard is made, so buildings added during the conversion are not
        // reported to this plan.
        StopListening(m_pAssetNetwork_ListeningToBuildings);
        return ConvertToYard(pBuilder);
    }
    if (m_pPipe)
        Listen(pNet);
    ShowWhyNotAvailable();
    return nullptr;
}

// Checks the tile a last time, replaces the plan by a yard and destroys the plan. Each path ends
// in Destroy, so a refusal cancels the plan instead of leaving it to wait.
CConstructionYard* CSitePlanImpl::ConvertToYard(CMapObj* pBuilder)
{
    // A plan converted by a pipe's notice names no builder: its peon, which waits for the yard
    // on the plan's tile, is the one to build it (a yard without a builder is left to peons
    // that pass by and may stand unbuilt for ever).
    if (!pBuilder)
        pBuilder = PeonUnit();
    m_bConverting = true;
    CPlayer* pOwner = m_pOwner;
    // A pipe plan that finds a pipe laid meanwhile has nothing left to do; checked before the
    // tile's rules, which would refuse a second pipe.
    if (m_typeToBe == MO_PIPE && PipeOn(GetTile()))
    {
        Destroy(u"pipe already here");
        return nullptr;
    }
    // The reason for a refusal is collected only for the interactive player, the one who gets to
    // see it.
    Base::CString strWhy;
    SIsAvailableForTypeParams params(m_typeToBe, pOwner);
    params.pBuilder = pBuilder;
    if (IsInteractive(pOwner))
        params.pstrRefusal = &strWhy;
    if (!IsAvailableForType(*GetTile(), params))
    {
        ShowToInteractive(pOwner, Base::CString(500, u"Unable to construct %s. %s.", TypeName(m_typeToBe).c_str(),
                                                strWhy.c_str()));
        Destroy(u"gas site in way");
        return nullptr;
    }
    BASE_TRACE(c_nChannel, 1, u"SitePlan being converted to yard %s at %s\n", TypeName(m_typeToBe).c_str(),
               DescribeTile(this).c_str());
    // Kept before the plan leaves the map, as the yard needs the index afterwards.
    const STileIndex ti = GetTileIndex();
    // The plan gives up its tile first, so it no longer stands there when the yard is created.
    SetTile(nullptr);
    CConstructionYard* pYard = pOwner->CreateConstructionYard(ti, m_typeToBe, m_pPipe, pBuilder);
    // The listener hears of the conversion first; if it is still set, Destroy then tells it that
    // the plan is gone.
    if (pYard && m_listener)
        m_listener->OnSitePlanConverted(this, pYard->GetMapObj());
    if (g_psinkGFX)
        g_psinkGFX->OnSitePlanConverted(pYard ? pYard->GetMapObj() : nullptr, this);
    // The plan goes even if no yard came out of the call above.
    Destroy(u"we've serverd our purpose");
    return pYard;
}

void CSitePlanImpl::OnBuildingAdded(CBuilding* pBuilding, CAssetNetwork*)
{
    BASE_ASSERT_TEXT(m_pAssetNetwork_ListeningToBuildings, "m_pAssetNetwork_ListeningToBuildings");
    // Only the building last found missing is worth a new attempt. If two are lacking, adding the
    // first fails again and moves m_typeMissing on to the second, whose arrival then lets the plan
    // convert.
    if (pBuilding && m_typeMissing != MO_UNKNOWN && pBuilding->GetType() == m_typeMissing)
        TryConvert(nullptr, PeonUnit());
}

// Moves the plan's listening from the old network to the new one, so that it still hears of new
// buildings after its network is replaced.
void CSitePlanImpl::OnNetworkReplaced(CAssetNetwork* pOld, CAssetNetwork* pNew)
{
    if (pOld)
        pOld->RemoveSitePlanListener(this);
    BASE_TRACE(c_nChannel, 1, u"%s is supposed to be switching from w group %d to %d\n", GetDescription().c_str(),
               GroupOf(pOld), GroupOf(pNew));
    // The plan should be told only by the network it listens to; otherwise the groups are traced
    // before the assertion.
    if (pOld != m_pAssetNetwork_ListeningToBuildings)
    {
        BASE_TRACE(c_nChannel, 1, u"m_pAssetNetwork_ListeningToBuildings != pOldAssetNetwork\n");
        BASE_TRACE(c_nChannel, 1, u"  listening %d, old %d, new %d\n", GroupOf(m_pAssetNetwork_ListeningToBuildings),
                   GroupOf(pOld), GroupOf(pNew));
        BASE_TRACE(c_nChannel, 1, u"  IsDestroyed() = %d\n", IsDestroyed() ? 1 : 0);
        BASE_ASSERT(0);
    }
    // Cleared first, so a null new network, or one that does not accept the listener, leaves the
    // plan listening nowhere.
    m_pAssetNetwork_ListeningToBuildings = nullptr;
    if (pNew && pNew->AddSitePlanListener(this))
        m_pAssetNetwork_ListeningToBuildings = pNew;
}

// Ends the plan after a conversion or a cancellation; the reason is only traced. The peon and the
// listener are told while the plan still has its pipe and its place in the list.
void CSitePlanImpl::Destroy(const char16_t* pszReason)
{
    BASE_TRACE(c_nChannel, 1, u"Destroying siteplan: reason: %s\n", pszReason);
    // Calls after the first do nothing, so the cost is taken back and the peon told just once.
    if (IsDestroyed())
        return;
    // Flagged before anyone is told, so a callback that returns to the plan finds it already
    // marked.
    FlagForDeletion();
    if (m_pOwner)
        m_pOwner->RemoveStructureCost(this);
    StopListening(m_pAssetNetwork_ListeningToBuildings);
    if (m_pPeon)
        m_pPeon->OnSitePlanDestroyed(this);
    if (m_listener)
        m_listener->OnSitePlanDestroyed(this);
    ReleasePipe();
    OnDestroy();
    g_aSitePlans.Remove(this);
    // StopListening keeps the pointer if the network did not confirm the removal; this catches a
    // network that might still call the plan.
    BASE_ASSERT_TEXT(!m_pAssetNetwork_ListeningToBuildings, "!m_pAssetNetwork_ListeningToBuildings");
}

} // namespace

// ---- statics ----

bool CSitePlan::NeedsPipeNetwork(MO_TYPE type)
{
    // Types not listed count as needing the network, so a new type that does without one must be
    // added here.
    switch (int(type))
    {
    case 4: case 14: case 15: case 16: case 19: case 20: case 21: case 25:
        return false;
    default:
        return true;
    }
}

bool CSitePlan::StandsOnPipes(MO_TYPE type)
{
    const int t = int(type);
    // Not the reverse of NeedsPipeNetwork's list: types 18, 22, 23 and 24 need the network but do
    // not stand on pipes.
    return !(t == 4 || (t >= 14 && t <= 16) || (t >= 18 && t <= 25));
}

// Returns the object on the tile that already is, is becoming or is planned to be of this type,
// else null. Finished objects and yards count whoever owns them; the player and the peon matter
// for plans alone.
CMapObj* CSitePlan::IsPlannedOrExisting(MO_TYPE type, STileIndex ti, IPeon* pPeon, IGamePlayer* pPlayer)
{
    BASE_ASSERT_TEXT(ti.IsValid() && ti >= 0, "ti.IsValid() && ti >= 0");
    if (!ti.IsOnMap())
        return nullptr;
    // For these three types anyone's plan occupies the tile.
    const bool bAnyOwner = type == MO_TYPE(15) || type == MO_TYPE(16) || type == MO_PIPE;
    Base::TLinkedList<CMapObj>::Itr it(ti.GetGameTile()->GetObjs());
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
    {
        if (pObj->IsDestroyed())
            continue;
        if (pObj->GetType() == type)
            return pObj;
        if (CConstructionYard* pYard = pObj->GetConstructionYard(); pYard && pYard->GetTypeToBe() == type)
            return pObj;
        CSitePlan* pPlan = pObj->CastToSitePlan();
        if (!pPlan || pPlan->GetTypeToBe() != type)
            continue;
        // Other plans count if no player is given, if they belong to the player's team or if they
        // are the given peon's own.
        if (bAnyOwner || !pPlayer || pObj->GetGameTeam() == pPlayer->GetTeam() || (pPeon && pPlan->GetPeon() == pPeon))
            return pObj;
    }
    return nullptr;
}

IGameMapObj* IGameSitePlan::IsGameMapObjPlannedOrExisting(MO_TYPE type, STileIndex ti, IGamePlayer* pPlayer,
                                                          IGamePeon* pPeon)
{
    // The peon and the player change places between the two calls. A peon that is no IPeon becomes
    // null and then matches no plan.
    CMapObj* pObj = CSitePlan::IsPlannedOrExisting(type, ti, dynamic_cast<IPeon*>(pPeon), pPlayer);
    return pObj ? pObj->CastToGameMapObj() : nullptr;
}

namespace
{

// A hut under the footprint (extensions resolved) that the owner's team may use, or null.
CMapObj* FindHutUnder(MO_TYPE type, STileIndex ti)
{
    Base::TList<CGameTile> aTiles;
    IGameStructure::GetTilesCovered(type, ti.GetGameTile(), aTiles);
    // The first hut found in the order of the covered tiles wins.
    for (int i = 0; i < aTiles.Count(); ++i)
    {
        CMapObj* pHut = static_cast<CMapObj*>(aTiles[i]->GetMapObj(
            [](IGameMapObj* pObj, void*) -> void* {
                CMapObj* p = pObj->CastToMapObj();
                return p && p->GetType() == MO_HUT ? p : nullptr;
            },
            nullptr, true));
        if (pHut)
            return pHut;
    }
    return nullptr;
}

bool NeedsHutSite(MO_TYPE type)
{
    const int t = int(type);
    // Types outside these ranges never need a hut, and their balance is not looked up: 18 ends
    // here, 19 goes on to the balance.
    if (!((t >= 9 && t <= 14) || t == 17 || (t >= 19 && t <= 99)))
        return false;
    const SStructureBalance* p = g_balance.FindStructure(type);
    return p && p->moSiteNeeded == MO_HUT;
}

} // namespace

// Makes a plan and starts it. Null can mean a refusal, but also that the plan was converted at
// once and a yard stands in its place.
CSitePlan* CreateSitePlan(MO_TYPE typeToBe, bool bBuildNow, STileIndex ti, CPlayer* pOwner, bool bConnectPipes,
                          IGameUnit* pPeonUnit)
{
    if (!pOwner || !ti.IsOnMap())
        return nullptr;
    // A structure that is not to be connected has no pipes to wait for, so it is built at once.
    if (!bConnectPipes && typeToBe != MO_PIPE)
        bBuildNow = true;
    BASE_ASSERT_TEXT(CStructure::IsStructure(typeToBe), "CStructure::IsStructure(typeToBe)");
    if (!CStructure::IsStructure(typeToBe))
        return nullptr;
    if (NeedsHutSite(typeToBe))
        if (CMapObj* pHut = FindHutUnder(typeToBe, ti))
            ti = pHut->GetTileIndex();
    // Only these types are refused as duplicates here; for others, the tile's rules decide at
    // conversion.
    if ((typeToBe == MO_TYPE(15) || typeToBe == MO_TYPE(16) || typeToBe == MO_PIPE) &&
        CSitePlan::IsPlannedOrExisting(typeToBe, ti, nullptr, pOwner))
    {
        BASE_TRACE(c_nChannel, 1, u"cannot make site because CSitePlan::IsPlannedOrExisting()\n");
        return nullptr;
    }
    CMapObj* pUnitObj = pPeonUnit ? pPeonUnit->CastToMapObj() : nullptr;
    auto* pPlan = new CSitePlanImpl(typeToBe, bBuildNow, GetPeonOf(pUnitObj));
    pPlan->Init(ti, pOwner, pPeonUnit);
    pPlan->PostConstruction(bConnectPipes);
    // PostConstruction may have destroyed the plan, and its pointer must not reach the caller
    // then.
    if (pPlan->IsDestroyed())
    {
        BASE_TRACE(c_nChannel, 1, u"siteplan was destroyed in PostConstruction()\n");
        return nullptr;
    }
    return pPlan;
}

// ---- hooks ----

namespace
{

// A plan is a placeholder: it never obstructs placement, so a plan's own conversion passes.
// A yard counts as the type it builds, so a pipe's or road's yard is allowed next to anything.
MO_TYPE ObstructionTypeOf(CMapObj* pObj, IGamePlayer*, CMapObj*)
{
    if (pObj->CastToSitePlan())
        return MO_UNKNOWN;
    if (const CConstructionYard* pYard = pObj->GetConstructionYard())
        return pYard->GetTypeToBe();
    return pObj->GetType();
}

struct SPipeQuery
{
    const IGamePlayer* pPlayer;
};

// A pipe on a pipe network where the builder's owner keeps an asset network.
void* MatchOwnersPipe(CMapObj* pObj, void* pData)
{
    const auto& query = *static_cast<SPipeQuery*>(pData);
    CPipe* pPipe = pObj->CastToPipe();
    if (!pPipe || !pPipe->GetPipeNetwork())
        return nullptr;
    // Without a player nothing matches, so a builder that has none finds no pipe.
    return query.pPlayer && pPipe->GetPipeNetwork()->GetAssetNetwork(query.pPlayer) ? pObj : nullptr;
}

CMapObj* FindClosestPipeByPath(CMapObj* pBuilder, STileIndex tiFrom, int nLimit)
{
    if (!g_pMap || !pBuilder || !tiFrom.IsOnMap())
        return nullptr;
    // Units on the way do not block the search, and the pipe's tile may itself be blocked.
    SGamePathingParams params = SGamePathingParams::ForSearch(tiFrom, pBuilder->CastToUnit(),
                                                              GPF_UNITS_DO_NOT_BLOCK | GPF_DEST_MAY_BE_BLOCKED, nLimit);
    SPipeQuery query{pBuilder->GetGamePlayer()};
    return static_cast<CMapObj*>(g_pMap->FindClosestMapObjByPath(&MatchOwnersPipe, &query, params));
}

} // namespace

// Connects the tile rules and the pipe search to this code and empties the plan list. It belongs
// before the first plan is made, since plans already listed would drop out.
void InstallConstructionHooks()
{
    g_aSitePlans.RemoveAll();
    TileAvailabilityHooks().pfnObstructionType = &ObstructionTypeOf;
    g_pfnFindClosestPipeByPath = &FindClosestPipeByPath;
}

} // namespace Game
