/*
 * Runs the life of a hut: the people it hands out through its dock, the conversion work kept on
 * it, and its end. Peons draw people with Withdraw and leave through RemoveFromLine, which
 * schedules the destruction once the count is 0. Conversion progress comes from a converting peon
 * nearby if there is one, otherwise from the ticks stored here. ConvertHut swaps the hut for a
 * building and ends in Destroy, which acts only once and leaves the cleanup to OnHutDestroyed.
 */
#include "Game/Structures/Hut.h"

#include "Game/Economy/PeonImpl.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/SimpleEvents.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/Structures/Grunk.h"
#include "Game/Structures/SitePlan.h"
#include "Game/World/GameTile.h"
#include "Game/World/MapObjFinder.h"
#include "GameBase/Balance.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"

namespace Game
{

namespace
{

// A count of 0 or less asks for the balance's number, and a negative number there means a hut that
// never runs out: 0 with nPeople at -1 gives 100000, while 12 stays 12.
int DefaultPeople(int cPeople)
{
    const int n = cPeople > 0 ? cPeople : g_balance.GetStructure(MO_HUT).nPeople;
    return n < 0 ? CHut::c_cInexhaustible : n;
}

} // namespace

// ---- creation ----

void CHut::InitHut(const SCreateParams& params, int cPeople)
{
    m_ticksConversion = 0;
    m_typeConversion = MO_UNKNOWN;
    m_cPeople = DefaultPeople(cPeople);
    InitDock(params);
    OnSiteCreated(false);
    InitStructure(params);
    OnFinishMapObjInit(SFinishInitParams{&params, false});
}

CHut* CHut::CreateFromRecord(const SCreateParams& params)
{
    CHut* pHut = new CHut();
    // The type is set in a copy, so the result is a hut whatever type the record carries, and the
    // caller's record stays untouched.
    SCreateParams own = params;
    own.type = MO_HUT;
    pHut->InitHut(own, 0);
    return pHut;
}

CHut* CHut::CreateNeutralHut(STileIndex ti, int cPeople)
{
    CHut* pHut = new CHut();
    const SCreateParams params(MO_HUT, ti, g_pNeutralPlayer);
    pHut->InitHut(params, cPeople);
    return pHut;
}

IMapObjFinder* CHut::TheHutFinder()
{
    return GetHutFinder();
}

// ---- the conversion ----

IPeon* CHut::FindPeonNear(MO_TYPE* pType, float* pProgress) const
{
    // The qualifier reaches the free function, which this member's name hides; it takes a
    // non-const hut, hence the cast. Without a peon the outputs stay unwritten, so callers must
    // initialise them.
    CPeonImpl* pPeon = Game::FindPeonNear(const_cast<CHut*>(this));
    if (!pPeon)
        return nullptr;
    bool bFortify = false;
    float fProgress = 0.0f;
    CMapObj* pConverted = nullptr;
    MO_TYPE type = MO_UNKNOWN;
    pPeon->GetConvertHutInfo(bFortify, fProgress, pConverted, type);
    if (pType)
        *pType = type;
    if (pProgress)
        *pProgress = fProgress;
    return pPeon;
}

// A near peon's own progress wins over the stored ticks. With no peon, 300 stored ticks against a
// build time of 1200 give 0.25. Without a conversion type the answer is 0 even if ticks are
// stored.
float CHut::GetConversionProgress() const
{
    if (m_typeConversion == MO_UNKNOWN)
        return 0.0f;
    float fPeonProgress = 0.0f;
    if (FindPeonNear(nullptr, &fPeonProgress))
        return fPeonProgress;
    if (m_ticksConversion <= 0)
        return 0.0f;
    const SStructureBalance* pBalance = g_balance.FindStructure(m_typeConversion);
    const int ticks = pBalance ? pBalance->ticksBuildTimeCurrent : 0;
    // A type without a conversion time counts as done.
    return ticks > 0 ? float(m_ticksConversion) / float(ticks) : 1.0f;
}

bool CHut::CanGivePeople() const
{
    return m_cPeople > 0 && GetWaitingCount() + GetDockedCount() == 0;
}

bool CHut::IsBuiltOn() const
{
    if (IsInUse())
        return true;
    const auto isBuilding = [](MO_TYPE type) { return type != MO_PIPE && type != MO_ROAD; };
    Base::TList<CGameTile> aTiles;
    GetTilesCovered(aTiles);
    for (int i = 0; i < aTiles.Count(); ++i)
    {
        Base::TLinkedList<CMapObj>::Itr it(aTiles[i]->GetObjs());
        for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        {
            // Destroyed objects can still be in the tile's list and must not block a conversion.
            if (pObj->IsDestroyed())
                continue;
            const CConstructionYard* pYard = pObj->GetConstructionYard();
            const CSitePlan* pPlan = pObj->CastToSitePlan();
            if ((pYard && isBuilding(pYard->GetTypeToBe())) || (pPlan && isBuilding(pPlan->GetTypeToBe())))
                return true;
        }
    }
    return false;
}

CBuilding* CHut::ConvertHut(IGamePlayer* pPlayer, MO_TYPE type)
{
    BASE_ASSERT_TEXT(GetTile(), "m_pTile");
    BASE_ASSERT_TEXT(GetTileIndex().IsOnMap(), "IsOnMap()");
    if (!GetTile())
        return nullptr;
    // The index is read before the hut leaves its tile, because the new building is created at
    // that index after the hut has made room.
    const STileIndex ti = GetTileIndex();
    SetTile(nullptr);
    CPlayer* p = pPlayer ? pPlayer->CastToPlayer() : nullptr;
    CBuilding* pBuilding = p ? p->CreateBuilding(SCreateParams(type, ti, pPlayer)) : nullptr;
    if (g_psinkGFX)
        g_psinkGFX->OnHutConverted(pBuilding, this);
    // The hut goes whether or not a building came of it, so callers must not go on using it after
    // this call.
    Destroy();
    return pBuilding;
}

// ---- dock ----

bool CHut::Withdraw(RES_TYPE type, int& nAmount)
{
    // The inexhaustible hut leaves nAmount as asked and its count unchanged; lowering the count
    // would end the exact match with 100000 that marks it.
    if (IsInexhaustible())
        return true;
    BASE_ASSERT_TEXT(type == RES_PEOPLE, "type == RES_PEOPLE");
    // The request is clamped to 0 .. m_cPeople, and true reports that the hut is now empty. With 5
    // people, asking for 8 gives 5 and true; asking for 3 gives 3, leaves 2 and answers false.
    if (nAmount > m_cPeople)
        nAmount = m_cPeople;
    if (nAmount < 0)
        nAmount = 0;
    m_cPeople -= nAmount;
    BASE_ASSERT_TEXT(m_cPeople >= 0, "m_cPeople >= 0");
    return m_cPeople == 0;
}

bool CHut::RemoveFromLine(IPeon* pPeon)
{
    // The destruction is scheduled rather than done here, so the dock can still take the peon out
    // of the line of a live hut. Several peons leaving an empty hut may schedule it repeatedly;
    // Destroy ignores the repeats.
    if (m_cPeople == 0 && !IsDestroyed() && g_pSimpleEvents)
        g_pSimpleEvents->ScheduleDestroy(GetId(), 0);
    return CDock::RemoveFromLine(pPeon);
}

// ---- texts ----

void CHut::GetMouseOverInfo(Base::TStack<SStatusLine>& aLines) const
{
    if (IsInexhaustible())
        return;
    aLines.AddNew();
    SStatusLine& line = aLines.GetLast();
    line.strLabel = u"People:";
    line.strValue = Base::CString(20, u"%d", m_cPeople);
    line.strHelp = u"Shows how many people are in this hut.";
}

bool CHut::GetMouseOverStatus(SProgressStatus& status) const
{
    const float f = GetConversionProgress();
    if (f == 0.0f)
        return false;
    MO_TYPE typePeon = MO_UNKNOWN;
    const bool bPeonNear = FindPeonNear(&typePeon, nullptr) != nullptr;
    status.strText = bPeonNear ? u"Being Converted" : u"Partially Converted";
    status.fProgress = f;
    // The kind is the type the near peon converts to, or 0 when only stored work is shown.
    status.nKind = bPeonNear ? int(typePeon) : 0;
    return true;
}

// ---- map object ----

void CHut::SetTile(CGameTile* pTile)
{
    // The finder is told once before the move, for the old tile, and once after it, for the new
    // one. Each call checks IsOnMap afresh, so placing or removing a hut reports just the one
    // tile.
    IMapObjFinder* pFinder = GetHutFinder();
    if (pFinder && IsOnMap())
        pFinder->OnTileChanged(GetTileIndex());
    CStructure::SetTile(pTile);
    if (pFinder && IsOnMap())
        pFinder->OnTileChanged(GetTileIndex());
    OnDockTileChanged(pTile);
}

void CHut::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    FlagForDeletion();
    OnHutDestroyed();
}

void CHut::OnHutDestroyed()
{
    // The tiles are collected before RemoveStructure, as the hut no longer covers them afterwards
    // and the drops below need them.
    Base::TList<CGameTile> aTiles;
    GetTilesCovered(aTiles);
    RemoveStructure(true);
    CloseLine();
    OnSiteDestroyed();
    OnDestroy();
    // The piles go down once the hut has left its tiles, so nothing of it stands in their way.
    for (int i = 0; i < aTiles.Count(); ++i)
        DropGrunk(aTiles[i]->GetTileIndex(), g_balance.nGrunkPileAmount);
}

Base::CString CHut::GetDescription() const
{
    return Base::CString(100, u"Hut (holding %d) at %s", m_cPeople, DescribeTile(this).c_str());
}

SPos CHut::CalcPos() const
{
    const SPos pos = CMapObj::CalcPos();
    // CRefineryImpl::CalcPos shifts a captured hut by the same third of a unit, so change both
    // together.
    return SPos(pos.x + 0.33333334f, pos.y - 0.33333334f);
}

bool CHut::IsRenderable() const
{
    // A yard on the hut's tile hides it only if the type being built needs a hut as its site; a
    // pipe or road yard leaves it visible unless its balance asks for one.
    if (CGameTile* pTile = GetTile())
        if (CMapObj* pObj = pTile->FindMapObjInList(MO_YARD, false))
            if (CConstructionYard* pYard = pObj->GetConstructionYard())
                if (const SStructureBalance* pBalance = g_balance.FindStructure(pYard->GetTypeToBe()))
                    if (pBalance->moSiteNeeded == MO_HUT)
                        return false;
    return !m_bIsInUse;
}

void CHut::Save(Base::COutStream& out)
{
    out.PutCompressedInt(uint32_t(m_cPeople));
    out.PutCompressedInt(uint32_t(m_ticksConversion));
    CStructure::Save(out);
}

void CHut::Load(Base::CInStream& in)
{
    // The read order must match Save. A stored value too large for int turns negative here and
    // marks the stream as bad.
    m_cPeople = int(in.GetCompressedInt());
    m_ticksConversion = int(in.GetCompressedInt());
    if (m_cPeople < 0 || m_ticksConversion < 0)
        in.SetError();
    // The type is not in the record, so loaded ticks show as no progress until SetConversionType
    // is called.
    m_typeConversion = MO_UNKNOWN;
    CStructure::Load(in);
}

} // namespace Game
