/*
 * Turns a queued design into units on their way to the factory's rally point. OnStartRun fixes the
 * duration and takes a production slot, OnRelease gives that slot back, and OnDone creates the
 * units one by one, passing those without an order of their own to SendToRallyPoint, which gets
 * its tile from FindRallyTarget. SaveTask and LoadTask mirror each other: the design id leads the
 * record, because the loader needs the design before it can construct the task from the rest.
 */
#include "Game/Structures/BuildUnitTask.h"

#include "Game/Economy/Peon.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Factory.h"
#include "Game/Units/Unit.h"
#include "Game/Units/UnitEx.h"
#include "Game/World/GameTile.h"
#include "GameBase/Design.h"
#include "GameBase/TimeLine.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Error.h"
#include "outside/Base/Trace.h"
#include "outside/Base/Vector2D.h"

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
constexpr int c_nHarvestRallyKind = 3;
constexpr int c_nRecruitRallyKind = 4;
// A rally point this close to the factory is pushed further out along the same line.
constexpr float c_distNearRally = 3.0f;
constexpr float c_distRallyPush = 2.5f;
constexpr float c_fRallyTolerance = 1.5f;

bool IsIdlePeon(CUnit* pUnit)
{
    CUnitEx* pUnitEx = pUnit->CastToCustomUnit();
    return pUnitEx && pUnitEx->IsIdlePeon();
}

} // namespace

CBuildUnitTask::CBuildUnitTask(CFactory* pFactory, CDesign* pDesign)
    : CTimedPurchaseTask(TK_CONSTRUCT_UNIT, pFactory), m_pFactory(pFactory), m_pDesign(pDesign)
{
    // The reference keeps the design alive while the task is queued; the destructor gives it back.
    if (m_pDesign)
        m_pDesign->AddRef();
}

CBuildUnitTask::CBuildUnitTask(CFactory* pFactory, CDesign* pDesign, Base::CDualInBuffer& in)
    : CTimedPurchaseTask(TK_CONSTRUCT_UNIT, pFactory, in), m_pFactory(pFactory), m_pDesign(pDesign)
{
    if (m_pDesign)
        m_pDesign->AddRef();
}

CBuildUnitTask::~CBuildUnitTask()
{
    if (m_pDesign)
        m_pDesign->Release();
    // A task destroyed while it still waits must stop listening, or it could be notified after it
    // is gone.
    StopListening();
}

ITask* CBuildUnitTask::LoadTask(CWorker* pWorker, Base::CDualInBuffer& in, SDivert& divert)
{
    (void)divert;
    const int idDesign = in.GetInt();
    CDesign* pDesign = CDesign::LookUpDesign(idDesign);
    auto* pResearchWorker = dynamic_cast<CResearchWorker*>(pWorker);
    CFactory* pFactory = pResearchWorker ? pResearchWorker->GetBuilding()->CastToFactory() : nullptr;
    // A production task belongs to a factory's worker only.
    if (!pDesign || !pFactory)
        BASE_THROW(c_nChannel, Base::CError(u"save file invalid FDF7IU"));
    return new CBuildUnitTask(pFactory, pDesign, in);
}

SResources CBuildUnitTask::GetCost() const
{
    const MO_TYPE type = m_pFactory->GetType();
    return SResources(m_pDesign->GetCost(RES_GRUNK, type), m_pDesign->GetCost(RES_GAS, type),
                      m_pDesign->GetCost(RES_PEOPLE, type));
}

bool CBuildUnitTask::CanRunNow() const
{
    return m_pFactory->IsInAssetNetwork();
}

bool CBuildUnitTask::OnStartRun(bool bFirst, int& nResult)
{
    (void)bFirst;
    m_pFactory->SetResearchStartTick(ITimeLine::s_ticksNow);
    // A second build time of 0 means the design has no practised time, so full practice then
    // changes nothing.
    const bool bPractised = m_pDesign->m_ticksBuildTime2 != 0 && m_pFactory->GetPractice() >= 1.0f;
    // The build time in force: a mission's build-time factor scales it from the base.
    m_ticksTotal = bPractised ? m_pDesign->m_ticksBuildTime2 : m_pDesign->m_ticksBuildTimeCurrent;
    Base::CString strReason;
    // Checked before the slot is reserved, so an aborted start holds no slot.
    if (!m_pFactory->CanBuild(m_pDesign, &strReason))
    {
        if (m_pFactory->GetGamePlayer() == g_pInteractivePlayer && g_psinkGFX)
        {
            g_psinkGFX->PlayErrorSound();
            g_psinkGFX->ShowPlayerMessage(
                Base::CString(300, u"%s cannot make %s because %s.",
                              IGameMapObjBase::GetMapObjName(m_pFactory->GetType(), false).c_str(),
                              m_pDesign->GetName().c_str(), strReason.c_str()),
                m_pFactory->GetTileIndex(), false);
        }
        nResult = c_nStepAborted;
        return false;
    }
    if (m_pFactory->ReserveProduction())
        return true;
    nResult = c_nStepWait;
    return false;
}

bool CBuildUnitTask::OnRelease()
{
    m_pFactory->ReleaseProduction();
    return true;
}

void CBuildUnitTask::OnDone()
{
    BASE_ASSERT_TEXT(!IsListening(), "!m_pWGListening");
    const CTechSummary* pTechs = m_pFactory->GetTechSummary();
    BASE_ASSERT_TEXT(m_pFactory->GetTile(), "m_pTile");
    for (int i = 0; i < m_pDesign->m_nCountProduced; ++i)
    {
        bool bSendToRally = true;
        CUnit* pUnit = m_pFactory->CreateUnit(m_pDesign, pTechs, bSendToRally);
        // A unit that could not be created is skipped: it adds no practice, and the rest of the
        // order is still tried.
        if (!pUnit)
            continue;
        m_pFactory->OnUnitCreated(pUnit);
        // Practice grows per unit, not per order: with a drop after 4, each unit adds 0.25, and an
        // order producing two adds 0.5.
        if (m_pDesign->m_nProductionDropAfter > 0)
            m_pFactory->AddPractice(1.0f / float(m_pDesign->m_nProductionDropAfter));
        // -1 means no order is waiting; a unit given one during its creation keeps it.
        if (bSendToRally && int(pUnit->GetNextOrderType()) == -1)
            SendToRallyPoint(pUnit);
        BASE_TRACE(c_nChannel, 3, u"Unit Constructed: %s\n", pUnit->GetWorker().GetDescription().c_str());
    }
}

STileIndex CBuildUnitTask::FindRallyTarget(const CUnit* pUnit) const
{
    const STileIndex tiRally = m_pFactory->GetRallyTile();
    if (!tiRally.IsOnMap())
    {
        STilePos tpos = pUnit->GetTilePos();
        // Without a rally point the unit steps one tile towards smaller y, kept inside the map
        // border.
        tpos.y -= 1;
        tpos.ClipFromBorder();
        return STileIndex(tpos);
    }
    const SPos posFactory = m_pFactory->GetPos();
    const SPos posRally = tiRally.ToPos();
    if (posFactory.Dist(posRally) > c_distNearRally)
        return tiRally;
    // With the factory at (10, 10) and the rally at (12, 10), the distance is 2 and the direction
    // (1, 0), so the target becomes (14.5, 10). SafeNormalize is used because a rally on the
    // factory's own position gives a vector without length.
    Base::CVector2D dir(posRally.x - posFactory.x, posRally.y - posFactory.y);
    dir.SafeNormalize();
    SPos pos(posRally.x + c_distRallyPush * dir.x, posRally.y + c_distRallyPush * dir.y);
    pos.ClipFromBorder();
    CGameTile* pTile = pos.GetGameTile();
    // The pushed point was not chosen by the player, so a steep or missing tile there falls back
    // to the rally tile itself.
    return pTile && !pTile->IsSteep() ? pos.TileIndex() : tiRally;
}

void CBuildUnitTask::SendToRallyPoint(CUnit* pUnit) const
{
    const STileIndex ti = FindRallyTarget(pUnit);
    bool bMove = true;
    if (IGamePeon* pPeon = pUnit->GetPeon())
    {
        // The harvest and recruit kinds concern peons only; other units, and peons under another
        // rally kind, simply walk.
        const int nKind = m_pFactory->GetRallyOrderType();
        if (nKind == c_nHarvestRallyKind || nKind == c_nRecruitRallyKind)
        {
            if (nKind == c_nHarvestRallyKind)
                pPeon->OrderHarvest(ti, true);
            else
                pPeon->OrderRecruit(ti, true);
            // A peon still idle after the order did not take up the work, so it walks to the rally
            // tile like other units.
            bMove = IsIdlePeon(pUnit);
        }
    }
    if (!bMove)
        return;
    BASE_ASSERT_TEXT(ti.IsOnMap(), "IsOnMap()");
    if (ti.IsOnMap())
        pUnit->MoveToPos(SMoveParams(ti, c_fRallyTolerance), true);
}

Base::CString CBuildUnitTask::GetDescription() const
{
    return DescriptionText(*this);
}

void CBuildUnitTask::AppendDescription(Base::CTextBuffer& text) const
{
    Base::CTextBuffer::CLimit piece(text, 100);
    text.AppendLiteral(u"Build ");
    text.Append(m_pDesign->GetName());
    text.AppendLiteral(u" at ");
    m_pFactory->AppendDescription(text);
}

void CBuildUnitTask::SaveTask(Base::CDualOutBuffer& out)
{
    // Must stay ahead of the base record, since LoadTask reads the id before constructing the
    // task.
    out.PutInt(m_pDesign->GetId());
    CTimedPurchaseTask::SaveTask(out);
}

} // namespace Game
