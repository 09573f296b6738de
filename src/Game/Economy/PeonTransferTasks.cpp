/*
 * Runs a peon's harvest and unload jobs as tasks whose step methods return either a tick count or
 * a wait, done or abort code. OnBegin settles on a dock, sends the unit there, sizes the transfer
 * and joins the dock's line; OnExecute then claims a station and moves one batch per call once
 * that batch's ticks have passed. The two share m_cLeft, m_ticksLeft, m_cBatch and m_tickBatchEnd,
 * which progress queries, interruption and saving also read. Harvest and unload differ mainly in
 * IsHarvest branches, with small overrides in the derived classes.
 */
#include "Game/Economy/PeonTransferTasks.h"

#include "Game/Economy/PeonImpl.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Mission/IMission.h"
#include "Game/Mission/Region.h"
#include "Game/Players/Player.h"
#include "Game/StageData.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/Structures/Dock.h"
#include "Game/Units/UnitEx.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Error.h"
#include "outside/Base/Trace.h"

#include <cmath>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
// Cast type handed to CastToType to check that the object named by a loaded record really is a
// dock.
constexpr int c_nCastDock = 45;
constexpr int c_cHarvestBatch = 5;
constexpr int c_cUnloadBatch = 1;
// Distance within which a peon that has used up its retries may still start a transfer without
// standing next to the dock.
constexpr float c_distDockingReach = 3.0f;
// Compared with a squared distance, so 400 means more than 20 tiles in a straight line.
constexpr int c_distSqLongTrip = 400;
constexpr float c_distLongTripRoute = 35.0f;

// Narrows a count for the save record. A value that does not survive the cast trips the assert:
// 40000 would come back as -25536.
int16_t CheckedShort(int n)
{
    const int16_t s = int16_t(n);
    BASE_ASSERT_TEXT(s == n, "s == n");
    return s;
}

float TileDistance(STileIndex a, STileIndex b)
{
    return a.ToPos().Dist(b.ToPos());
}

} // namespace

// Tests adjacency against each tile a structure covers, so a peon at any side of a large building
// counts as next to it. An object that yields no covered tiles is judged by its own single tile.
// False when the object is null or when either one is off the map.
bool IsNextToObj(const CMapObj* pUnit, CMapObj* pObj)
{
    if (!pUnit->IsOnMap() || !pObj || !pObj->IsOnMap())
        return false;
    const STilePos tposUnit = pUnit->GetTilePos();
    Base::TList<CGameTile> aTiles;
    if (CStructure* pStructure = pObj->CastToStructure())
        pStructure->GetTilesCovered(aTiles);
    if (aTiles.IsEmpty())
        aTiles.Add(pObj->GetTile());
    for (int i = 0; i < aTiles.Count(); ++i)
    {
        const STilePos tpos = aTiles[i]->GetTilePos();
        // Diagonals and the same tile count: from (10, 10), tile (11, 9) is adjacent and (12, 10)
        // is not.
        if (std::abs(tpos.x - tposUnit.x) <= 1 && std::abs(tpos.y - tposUnit.y) <= 1)
            return true;
    }
    return false;
}

// ---- loading ----

CPeonImpl* PeonOfLoadingWorker(CWorker* pWorker)
{
    auto* pUnitWorker = dynamic_cast<CUnitWorker*>(pWorker);
    CUnitEx* pUnit = pUnitWorker ? pUnitWorker->GetUnit()->CastToCustomUnit() : nullptr;
    CPeonImpl* pPeon = pUnit ? pUnit->GetPeonImpl() : nullptr;
    if (!pPeon)
        BASE_THROW(c_nChannel, Base::CError(u"invalid save file LUF799"));
    return pPeon;
}

int LoadedTargetId(int id, int nCastType)
{
    id = CSerializer::LoadedObjectId(id);
    if (id == 0)
        return 0;
    CMapObj* pObj = CMapObj::LookUpMapObj(id);
    // An object that can't be found is no error here. Its id is returned so that ResolveLoadedDock
    // can try again later.
    if (pObj && !pObj->CastToType(nCastType))
        BASE_THROW(c_nChannel, Base::CError(u"invalid save file LUF799"));
    return id;
}

// ---- CTransferResourceTask ----

CTransferResourceTask::CTransferResourceTask(int nKind, CPeonImpl* pPeon, RES_TYPE type, CDock* pDock)
    : ITask(nKind), m_pPeon(pPeon), m_restype(type)
{
    m_pDock = pDock;
    const IGamePlayer* pPlayer = pPeon->GetPlayer();
    m_nRace = pPlayer ? pPlayer->GetRace() : 0;
}

CTransferResourceTask::CTransferResourceTask(int nKind, CPeonImpl* pPeon, Base::CDualInBuffer& in)
    : ITask(nKind), m_pPeon(pPeon)
{
    // The reads must keep the order in which SaveTask writes: the bit, three ints, four shorts,
    // then the dock id. The harvest constructor reads its limit after this one has finished.
    m_restype = in.GetBits().GetBit() ? RES_GRUNK : RES_PEOPLE;
    m_tickTransferStart = in.GetInt();
    m_ticksLeft = in.GetInt();
    m_tickBatchEnd = in.GetInt();
    m_cLeft = in.GetShort();
    m_cBatch = in.GetShort();
    m_cRetries = in.GetShort();
    m_cTotal = in.GetShort();
    const int idDock = in.GetInt();
    const IGamePlayer* pPlayer = pPeon->GetPlayer();
    m_nRace = pPlayer ? pPlayer->GetRace() : 0;
    if (in.HasError() || m_cLeft < 0 || m_cBatch < 0 || m_cTotal < 0 || m_ticksLeft < 0)
        BASE_THROW(c_nChannel, Base::CError(u"invalid save file LUF799"));
    // A dock of the wrong kind refuses the whole record; one not yet loaded is looked up later.
    m_idLoadedDock = LoadedTargetId(idDock, c_nCastDock);
}

CTransferResourceTask::~CTransferResourceTask() = default;

CDock* CTransferResourceTask::GetDock() const
{
    return m_pDock.Get();
}

void CTransferResourceTask::SetDock(CDock* pDock)
{
    // The retry count belongs to one dock, so taking a new dock starts it again at 0. DropDock
    // leaves the count as it is.
    m_pDock = pDock;
    m_cRetries = 0;
}

void CTransferResourceTask::DropDock()
{
    m_pDock = nullptr;
}

// Turns the id kept by the loading constructor into a dock reference. The id is cleared even when
// the lookup fails, so the lookup happens once and a later OnBegin searches for a new dock
// instead.
void CTransferResourceTask::ResolveLoadedDock()
{
    if (m_pDock || m_idLoadedDock == 0)
        return;
    CMapObj* pObj = CMapObj::LookUpMapObj(m_idLoadedDock);
    m_pDock = pObj ? pObj->CastToDock() : nullptr;
    m_idLoadedDock = 0;
}

int CTransferResourceTask::GetRate() const
{
    const int iType = m_restype == RES_PEOPLE ? 1 : 0;
    // A race outside 0 to 2 falls back to column 0, which keeps the index inside the balance
    // table.
    const int iRace = m_nRace >= 0 && m_nRace < 3 ? m_nRace : 0;
    const int nRate = IsHarvest() ? g_balance.m_aaTicksHarvestDelay[iType][iRace]
                                  : g_balance.m_aaTicksUnloadDelay[iType][iRace];
    // Pairs the balance gives no delay (the machine race, people of a human peon) still take a
    // tick per unit, so that a transfer never runs in no time.
    return nRate > 0 ? nRate : 1;
}

Base::CString CTransferResourceTask::GetDockKindName() const
{
    if (IsHarvest())
    {
        if (m_restype == RES_GRUNK)
            return Base::CString(u"grunk");
        BASE_ASSERT_TEXT(m_restype == RES_PEOPLE, "m_restype == RES_PEOPLE");
        return Base::CString(u"people");
    }
    return Base::CString(m_restype == RES_GRUNK ? u"place to unload grunk" : u"place to unload my people");
}

void CTransferResourceTask::ReportNoDock() const
{
    m_pPeon->Say(Base::CString(100, u"I can't find any good %s.", GetDockKindName().c_str()));
}

void CTransferResourceTask::AppendDescription(Base::CTextBuffer& text) const
{
    CDock* pDock = GetDock();
    Base::CTextBuffer::CLimit piece(text, 200);
    if (IsHarvest())
        text.AppendLiteral(u"Harvest ");
    else
        text.AppendLiteral(u"Unload ");
    text.Append(GetThreadResourceName(m_restype, false));
    text.AppendLiteral(u" at ");
    if (pDock)
        pDock->AppendDescription(text);
    else
        text.AppendLiteral(u"no dock");
}

bool CTransferResourceTask::IsNextToDock(CDock* pDock) const
{
    return IsNextToObj(m_pPeon->GetUnitEx(), pDock);
}

// Harvest searches around the assigned work tile, or around the unit when that tile is off the
// map, and ignores bForce. Unload passes bForce on to the peon's own dock search and may also tell
// the listener about a long trip.
CDock* CTransferResourceTask::FindDock(bool bForce)
{
    if (IsHarvest())
    {
        const STileIndex tiWork = m_pPeon->GetWorkTile();
        return m_pPeon->FindWork(m_restype == RES_GRUNK,
                                 tiWork.IsOnMap() ? tiWork : m_pPeon->GetUnitEx()->GetTileIndex());
    }
    CDock* pDock = m_pPeon->FindUnloadDock(m_restype, bForce);
    CUnitEx* pUnit = m_pPeon->GetUnitEx();
    const IGamePlayer* pPlayer = pUnit->GetGamePlayer();
    IPeonListener* pListener = m_pPeon->GetListener();
    // This block informs the listener of a CPU player and has no effect on which dock is returned.
    // The cheap straight-line test comes first, so the reachable tile and the route length are
    // worked out only for docks more than 20 tiles away.
    if (pDock && pListener && pPlayer && pPlayer->IsCpu())
    {
        const STileIndex tiDock = pDock->GetDockTile();
        const int d2 = STilePos::DistSquared(pUnit->GetTilePos(), STilePos(tiDock));
        STileIndex tiReach = tiDock;
        if (d2 > c_distSqLongTrip && m_pPeon->FindReachableTile(tiReach))
        {
            const float fRoute = GetRegionRouteLength(m_pPeon, pUnit->GetTileIndex(), tiReach);
            if (fRoute >= c_distLongTripRoute)
                pListener->OnLongUnloadTrip(m_pPeon, pDock);
        }
    }
    return pDock;
}

// Queues a walk to the dock's tile and returns wait, so the caller must return this result at
// once. Without a dock it aborts.
int CTransferResourceTask::MoveToDock()
{
    CDock* pDock = GetDock();
    if (!pDock)
        return c_nStepAborted;
    CUnitEx* pUnit = m_pPeon->GetUnitEx();
    pUnit->InsertMove(0, SMoveParams(pDock->GetDockTile(), 0.0f), true);
    return c_nStepWait;
}

// Decides what follows when units could not be moved. A harvest ends with what it has. An unload
// ends if the dock did not refuse or is a construction yard, and otherwise waits at the refusing
// dock.
int CTransferResourceTask::OnTransferUnavailable(bool bDockRefused) const
{
    if (IsHarvest())
        return c_nStepDone;
    if (!bDockRefused)
        return c_nStepDone;
    CDock* pDock = GetDock();
    return pDock && pDock->GetConstructionYard() ? c_nStepDone : c_nStepWait;
}

// OnBegin passes m_cLeft as nAmount, so the amount found here becomes the task's remaining amount.
// A tick count is never negative and can't be mistaken for a step code. The wait result leaves
// nAmount untouched.
int CTransferResourceTask::GetTransferStats(int& nAmount, CDock* pDock)
{
    CResourceStore* pCargo = m_pPeon->GetResourceStore();
    BASE_ASSERT_TEXT(pDock->IsDockForResource(m_restype),
                     "pDock->GetResourceType() == RES_ANY || pDock->GetResourceType() == m_restype");
    const int nCapacity = pDock->GetAvailable(m_restype, m_pPeon->GetPlayer());
    if (IsHarvest())
    {
        if (nCapacity <= 0)
            return c_nStepDone;
        const int nSpace = pCargo ? pCargo->GetSpaceLeftForResource(m_restype) : 0;
        if (nSpace <= 0)
        {
            m_pPeon->Say(Base::CString(u"I don't have cargo space available to harvest."));
            return c_nStepDone;
        }
        // The harvest takes the smallest of stock, cargo space and limit. With 30 in the pile,
        // space for 12 and a limit of 8 it takes 8, which at 10 ticks a unit gives 80 ticks; with
        // limit -1 it takes 12 in 120 ticks.
        nAmount = nCapacity < nSpace ? nCapacity : nSpace;
        // The cast holds because the harvest kind is passed to the base by CHarvestResourceTask's
        // constructors.
        const int nLimit = static_cast<const CHarvestResourceTask*>(this)->GetLimit();
        if (nLimit != -1 && nAmount > nLimit)
            nAmount = nLimit;
        return GetRate() * nAmount;
    }
    if (nCapacity > 0)
    {
        const int nCarried = pCargo ? pCargo->GetAmount(m_restype) : 0;
        nAmount = nCapacity < nCarried ? nCapacity : nCarried;
        if (nAmount <= 0)
            return c_nStepDone;
        return GetRate() * nAmount;
    }
    BASE_TRACE(c_nChannel, 3, u"GetTransferStats(): nTransferAmount == 0; %s  dock=%s\n",
               m_pPeon->GetDescription().c_str(), pDock->GetDescription().c_str());
    if (pDock->GetConstructionYard())
        return c_nStepDone;
    m_pPeon->Say(Base::CString(100, u"There's not enough warehouse space to unload my %s.",
                               GetResourceName(m_restype, true).c_str()));
    return c_nStepWait;
}

// Written to be run again after each walk: every call judges the dock and the distance afresh, and
// m_cRetries carries the number of failed approaches from one call to the next.
int CTransferResourceTask::OnBegin()
{
    ResolveLoadedDock();
    CUnitEx* pUnit = m_pPeon->GetUnitEx();
    CDock* pDock = GetDock();
    if (!pDock || pDock->IsDestroyed() || !pDock->IsOnMap())
    {
        // A dock that is destroyed or off the map still has its line to leave before the reference
        // is dropped.
        if (pDock)
        {
            pDock->RemoveFromLine(m_pPeon);
            DropDock();
        }
        pDock = FindDock(false);
        if (!pDock)
        {
            ReportNoDock();
            BASE_TRACE(c_nChannel, 3, u"ABORT: no dock found\n");
            return c_nStepAborted;
        }
        SetDock(pDock);
        return MoveToDock();
    }
    const float dist = TileDistance(pDock->GetDockTile(), pUnit->GetTileIndex());
    // After three failed approaches the peon is treated as arrived, which stops the walking here;
    // OnExecute then applies its own reach test. People may also be moved from any tile touching
    // the dock.
    const bool bArrived = dist <= pDock->GetDockingDistance() || m_cRetries >= c_cRetryLimit ||
                          (m_restype == RES_PEOPLE && IsNextToDock(pDock));
    if (!bArrived)
    {
        ++m_cRetries;
        // The first miss walks to the same dock again. From the second miss on a new search is
        // made: a different dock resets the count to 0, while the same dock keeps it, so the third
        // miss reaches the limit of 3.
        if (m_cRetries >= 2)
        {
            CDock* pOther = FindDock(false);
            if (!pOther)
            {
                BASE_TRACE(c_nChannel, 3, u"ABORT: can't reach original dock, no other docks available.\n");
                return c_nStepAborted;
            }
            if (pOther != pDock)
            {
                pDock->RemoveFromLine(m_pPeon);
                SetDock(pOther);
            }
        }
        return MoveToDock();
    }
    bool bStation = pDock->IsDockingStationAvailable(m_pPeon);
    // The dock is reached but has no station for this peon, so a forced search looks for another.
    // If the search returns the same dock, the code goes on and queues there.
    if (m_cRetries < c_cRetryLimit && !bStation)
    {
        CDock* pOther = FindDock(true);
        const bool bYard = pDock->GetConstructionYard() != nullptr;
        if (!pOther && !bYard)
        {
            ReportNoDock();
            return c_nStepAborted;
        }
        // A null pOther also gets here when the current dock is a construction yard. The dock is
        // then dropped and MoveToDock aborts.
        if (pOther != pDock)
        {
            pDock->RemoveFromLine(m_pPeon);
            DropDock();
            if (pOther)
                SetDock(pOther);
            return MoveToDock();
        }
    }
    int nResult = GetTransferStats(m_cLeft, pDock);
    if (nResult == c_nStepDone || nResult == c_nStepAborted)
        return nResult;
    // A wait result means the dock has no room now. It is turned into 0 ticks so that the peon can
    // still join the line, since AddToLine takes a duration and not a step code.
    const bool bNothingNow = nResult == c_nStepWait;
    if (bNothingNow)
        nResult = 0;
    m_ticksLeft = nResult;
    if (!pDock->IsInLine(m_pPeon))
        pDock->AddToLine(m_pPeon, m_ticksLeft);
    if (bNothingNow)
        return OnTransferUnavailable(true);
    // Being in line doesn't mean having a station. The peon keeps its place and waits.
    if (!pDock->IsDockingStationAvailable(m_pPeon))
        return c_nStepWait;
    pUnit->SetPerformingAction(true);
    return pUnit->GetTransporterImpl() ? c_nStepAborted : 0;
}

// The first call claims the station and moves nothing; each later call books the batch whose ticks
// have just run out and then starts the next. Harvesting 12 units at 10 ticks each returns 50, 50
// and 20, and the fourth call books the last 2 and returns done.
int CTransferResourceTask::OnExecute()
{
    CDock* pDock = GetDock();
    if (!pDock || pDock->IsDestroyed())
    {
        DropDock();
        return c_nStepDone;
    }
    CUnitEx* pUnit = m_pPeon->GetUnitEx();
    const int nRate = GetRate();
    if (m_tickTransferStart == -1)
    {
        // A peon that OnBegin let through on retries alone must prove its reach here. It gets
        // further walks until the count reaches 6, then leaves the line, says so and aborts.
        if (m_cRetries >= c_cRetryLimit)
        {
            const float dist = pUnit->GetPos().Dist(pDock->GetDockTile().ToPos());
            if (dist > c_distDockingReach && !IsNextToDock(pDock))
            {
                ++m_cRetries;
                if (m_cRetries < 2 * c_cRetryLimit)
                    return MoveToDock();
                const Base::CString strName = pDock->GetDescription();
                DropDock();
                pDock->RemoveFromLine(m_pPeon);
                m_pPeon->Say(Base::CString(200, u"I can't reach %s.", strName.c_str()));
                BASE_TRACE(c_nChannel, 3, u"ABORT: can't reach %s.\n", strName.c_str());
                return c_nStepAborted;
            }
        }
        // The station may have gone to another peon since OnBegin looked, so it is checked again
        // right before it is claimed.
        if (!pDock->IsDockingStationAvailable(m_pPeon))
        {
            BASE_TRACE(c_nChannel, 3, u"ABORT: someone cut me\n");
            return c_nStepAborted;
        }
        pDock->StartTransferring(m_pPeon);
        BASE_ASSERT_TEXT(pDock->IsTransferring(m_pPeon), "pDock->IsTransferring(m_pPeon)");
        BASE_TRACE_PARTS(c_nChannel, 3, u"Peon beginning transfer of ", m_cLeft, u" ",
                         GetResourceName(m_restype, false), u" at ", *pDock, u"\n");
        // The total is taken at each start, so a transfer resumed after an interruption measures
        // its progress against what was left then.
        m_cTotal = m_cLeft;
        m_tickTransferStart = ITimeLine::Now();
    }
    else
    {
        int nMoved = m_cBatch;
        const int nAsked = m_cBatch;
        // Cleared before the move so that a batch already booked can't be credited a second time
        // by an interruption.
        m_cBatch = 0;
        const bool bRefused = TransferBatch(nMoved);
        m_ticksLeft -= nRate * nMoved;
        if (nMoved < m_cLeft)
        {
            m_cLeft -= nMoved;
            // The dock moved less than the batch asked for. A batch is never larger than m_cLeft,
            // so a short move always lands in this branch and not in the one that sets m_cLeft to
            // 0.
            if (nMoved < nAsked)
                return OnTransferUnavailable(bRefused);
        }
        else
            m_cLeft = 0;
    }
    if (m_cLeft == 0)
        return c_nStepDone;
    const int nBatchSize = IsHarvest() ? c_cHarvestBatch : c_cUnloadBatch;
    m_cBatch = m_cLeft < nBatchSize ? m_cLeft : nBatchSize;
    m_tickBatchEnd = ITimeLine::Now() + nRate * m_cBatch;
    return nRate * m_cBatch;
}

// Moves units between dock and cargo, with the dock's side first, so that the cargo changes by
// what the dock gave or took. A missing dock or cargo counts as a refusal with nothing moved.
bool CTransferResourceTask::TransferBatch(int& nAmount)
{
    CDock* pDock = GetDock();
    CResourceStore* pCargo = m_pPeon->GetResourceStore();
    if (!pDock || !pCargo)
    {
        nAmount = 0;
        return true;
    }
    CUnitEx* pUnit = m_pPeon->GetUnitEx();
    // Region triggers fire only while a mission exists; the resource itself moves either way.
    const bool bRunning = g_pMission != nullptr;
    if (IsHarvest())
    {
        BASE_TRACE_PARTS(c_nChannel, 3, u"Peon ", *m_pPeon, u" attempting to harvest ", nAmount, u" of ",
                         *pDock, u".\n");
        const bool bRefused = pDock->Withdraw(m_restype, nAmount);
        if (nAmount > 0)
        {
            pCargo->Add(m_restype, nAmount);
            if (bRunning)
                CRegion::FireTriggerWithEntity(m_restype == RES_GRUNK ? RT_GRUNK_LOAD : RT_PEOPLE_LOAD, pUnit,
                                               Base::CString(u"dock"), pDock->CastToMisEntity());
        }
        return bRefused;
    }
    BASE_TRACE_PARTS(c_nChannel, 3, u"Peon ", *m_pPeon, u" attempting to unload ", nAmount, u" to ", *pDock,
                     u".\n");
    // Deposit's result is inverted because it reports success, whereas Withdraw's result above is
    // used directly as the refusal.
    const bool bRefused = !pDock->Deposit(m_restype, nAmount, m_pPeon);
    if (nAmount > 0 && pCargo->Spend(m_restype, nAmount) && bRunning)
        CRegion::FireTriggerWithEntity(m_restype == RES_GRUNK ? RT_GRUNK_DEPOSIT : RT_PEOPLE_DEPOSIT, pUnit,
                                       Base::CString(u"dock"), pDock->CastToMisEntity());
    return bRefused;
}

void CTransferResourceTask::OnDone()
{
    // OnExecute may already have dropped the dock, hence the test.
    if (CDock* pDock = GetDock())
        pDock->RemoveFromLine(m_pPeon);
    DropDock();
}

// Books the whole units already earned in an unfinished batch. Every path leaves
// m_tickTransferStart at -1, so the next OnExecute claims a station again.
void CTransferResourceTask::CreditPartialBatch()
{
    if (m_tickTransferStart == -1 || m_cBatch <= 0)
    {
        m_tickTransferStart = -1;
        return;
    }
    const int now = ITimeLine::Now();
    // An overdue batch gets 0 ticks left and so counts as complete.
    if (m_tickBatchEnd < now)
        m_tickBatchEnd = now;
    const int nRate = GetRate();
    const int ticksBatch = nRate * m_cBatch;
    BASE_ASSERT_TEXT(ticksBatch > 0, "ticksForBatch > 0");
    const int ticksLeftInBatch = m_tickBatchEnd - now;
    BASE_ASSERT_TEXT(ticksLeftInBatch < 100000, "ticksLeftForThisBatch < 100000");
    float fRatio = 1.0f;
    if (ticksLeftInBatch > 0 && ticksBatch > 0)
    {
        const int ticksDone = ticksBatch - (ticksBatch < ticksLeftInBatch ? ticksBatch : ticksLeftInBatch);
        fRatio = float(ticksDone) / float(ticksBatch);
        if (fRatio > 1.0f)
            fRatio = 1.0f;
    }
    BASE_ASSERT_TEXT(!std::isnan(double(fRatio)), "!_isnan((double)fRatioDoneForBatch)");
    // Rounds down, so a partly worked unit is lost. For 5 units at 10 ticks with 25 ticks left,
    // the ratio is 0.5 and 2 units are credited.
    int nCredit = int(std::floor(float(m_cBatch) * fRatio));
    m_cBatch = 0;
    if (nCredit > 0)
    {
        TransferBatch(nCredit);
        // TransferBatch has rewritten nCredit to what was really moved, so the remaining units and
        // ticks fall by that and not by the amount asked for.
        m_cLeft -= nCredit;
        if (m_cLeft < 0)
            m_cLeft = 0;
        m_ticksLeft -= nRate * nCredit;
    }
    m_tickTransferStart = -1;
}

bool CTransferResourceTask::OnInterrupt(int nKind, bool)
{
    CDock* pDock = GetDock();
    if (pDock && !pDock->IsDestroyed())
    {
        // The credit comes before leaving the line, while the peon still holds its place at the
        // dock. The dock reference survives an interruption other than an abort, so the task can
        // return to the same dock.
        CreditPartialBatch();
        pDock->RemoveFromLine(m_pPeon);
    }
    else
        m_tickTransferStart = -1;
    if (nKind == IK_ABORT || (pDock && pDock->IsDestroyed()))
        DropDock();
    return true;
}

// Rebuilds what the save record doesn't hold: the place in the dock's line, the claimed station
// and the unit's action state. The line is joined with the saved m_ticksLeft before a station is
// asked for.
int CTransferResourceTask::OnReloadCurrentTask(int ticks, Base::CDualInBuffer&)
{
    ResolveLoadedDock();
    CDock* pDock = GetDock();
    if (pDock && pDock->IsDestroyed())
    {
        DropDock();
        pDock = nullptr;
    }
    if (!pDock)
    {
        // The dock is gone: the task begins again and finds another.
        m_tickTransferStart = -1;
        m_cBatch = 0;
        GetWorker()->InsertTask(new CDelayTask(1), true);
        return c_nStepWait;
    }
    if (!pDock->IsInLine(m_pPeon))
        pDock->AddToLine(m_pPeon, m_ticksLeft);
    if (m_tickTransferStart == -1)
        return c_nStepWait;
    BASE_TRACE(c_nChannel, 3, u"Re-attaching to dock for game load (%s -> %s)\n", m_pPeon->GetDescription().c_str(),
               pDock->GetDescription().c_str());
    if (!pDock->IsDockingStationAvailable(m_pPeon))
        return c_nStepWait;
    pDock->StartTransferring(m_pPeon);
    BASE_ASSERT_TEXT(pDock->IsTransferring(m_pPeon), "pDock->IsTransferring(m_pPeon)");
    m_pPeon->GetUnitEx()->SetPerformingAction(true);
    // Returns at least 1 tick, so a batch that was due at the moment of saving still ends through
    // a normal OnExecute call.
    return ticks > 0 ? ticks : 1;
}

void CTransferResourceTask::OnReloadTask(Base::CDualInBuffer&)
{
    ResolveLoadedDock();
}

void CTransferResourceTask::SaveTask(Base::CDualOutBuffer& out)
{
    CDock* pDock = GetDock();
    out.GetBits().PutBit(m_restype == RES_GRUNK);
    out.PutInt(m_tickTransferStart);
    out.PutInt(m_ticksLeft);
    out.PutInt(m_tickBatchEnd);
    out.PutShort(CheckedShort(m_cLeft));
    out.PutShort(CheckedShort(m_cBatch));
    out.PutShort(CheckedShort(m_cRetries));
    out.PutShort(CheckedShort(m_cTotal));
    // A task saved before its loaded dock was resolved writes the id it still holds, so the dock
    // isn't lost by saving again.
    out.PutInt(pDock && !pDock->IsDestroyed() ? pDock->GetId() : m_idLoadedDock);
}

// Adds the running batch's share to the booked figures. With 10 units at 10 ticks, started at 1000
// and now 1075 in the second batch (ending at 1100), fPart is 2.5, cDone is 7 and the time is 75
// percent.
void CTransferResourceTask::GetTransferNumbers(int& cDone, float& fPercentTime, float& fPercentCargo) const
{
    const float c = float(m_cBatch);
    const float r = float(GetRate());
    const float d = float(m_tickTransferStart);
    const float b = float(m_tickBatchEnd);
    const float t = float(ITimeLine::Now());
    const float fPart = c > 0.0f ? (1.0f - (b - t) / (r * c)) * c : 0.0f;
    // m_ticksLeft still includes the running batch, because it falls only when a batch is booked.
    // It therefore counts from the batch's start, which is b - r * c.
    const float ticksToGo = float(m_ticksLeft) + b - r * c - t;
    cDone = m_cTotal - m_cLeft + int(std::floor(fPart));
    const float fSpan = ticksToGo + t - d;
    fPercentTime = fSpan > 0.0f ? (t - d) * 100.0f / fSpan : 0.0f;
    const CResourceStore* pCargo = m_pPeon->GetResourceStore();
    const float fCapacity = pCargo ? float(pCargo->GetCapacityForResource(m_restype)) : 0.0f;
    const float fCarried = pCargo ? float(pCargo->GetAmount(m_restype)) : 0.0f;
    if (fCapacity <= 0.0f)
    {
        fPercentCargo = 0.0f;
        return;
    }
    // Harvest shows how full the cargo is, unload how empty it is, so both rise during the
    // transfer.
    fPercentCargo = IsHarvest() ? (fPart + fCarried) * 100.0f / fCapacity
                                : (fPart + fCapacity - fCarried) * 100.0f / fCapacity;
}

int CTransferResourceTask::GetBatchUnitsDone() const
{
    if (m_tickTransferStart == -1 || m_cBatch <= 0)
        return 0;
    // The batch's start is its end minus its length. With 5 units at 10 ticks ending at 1100, at
    // 1075 25 ticks have passed and 2 units are done. GetRate is at least 1, so the division is
    // defined.
    const int ticksPassed = ITimeLine::Now() - (m_tickBatchEnd - GetRate() * m_cBatch);
    const int cDone = ticksPassed / GetRate();
    return cDone < 0 ? 0 : cDone > m_cBatch ? m_cBatch : cDone;
}

// ---- CHarvestResourceTask ----

CHarvestResourceTask::CHarvestResourceTask(CPeonImpl* pPeon, RES_TYPE type, CDock* pDock, int nLimit)
    : CTransferResourceTask(TK_HARVEST_RESOURCE, pPeon, type, pDock), m_nLimit(nLimit)
{
}

CHarvestResourceTask::CHarvestResourceTask(CPeonImpl* pPeon, Base::CDualInBuffer& in)
    : CTransferResourceTask(TK_HARVEST_RESOURCE, pPeon, in)
{
    m_nLimit = in.GetShort();
    // -1 stands for no limit, so only lower values are refused.
    if (in.HasError() || m_nLimit < -1)
        BASE_THROW(c_nChannel, Base::CError(u"invalid save file LUF799"));
}

ITask* CHarvestResourceTask::Load(CWorker* pWorker, Base::CDualInBuffer& in, SDivert&)
{
    return new CHarvestResourceTask(PeonOfLoadingWorker(pWorker), in);
}

void CHarvestResourceTask::OnDone()
{
    // The base leaves the old dock's line and drops it before the search for the next one.
    CTransferResourceTask::OnDone();
    CResourceStore* pCargo = m_pPeon->GetResourceStore();
    // Full cargo ends the chain of harvests; otherwise each finished harvest inserts another as
    // long as work is found nearby.
    if (!pCargo || pCargo->IsFullFor(m_restype))
        return;
    // The harvest goes on at the next pile or hut around the old one.
    CDock* pNext = m_pPeon->FindClosestWork(m_restype == RES_GRUNK, m_pPeon->GetUnitEx()->GetTileIndex());
    if (!pNext)
        return;
    SetDock(pNext);
    GetWorker()->InsertTask(new CHarvestResourceTask(m_pPeon, m_restype, pNext, -1), true);
}

bool CHarvestResourceTask::OnRelease()
{
    // Gives up the place in line as well as the reference, so that the dock doesn't keep a place
    // for a task that is gone.
    if (CDock* pDock = GetDock())
        pDock->RemoveFromLine(m_pPeon);
    DropDock();
    return true;
}

void CHarvestResourceTask::SaveTask(Base::CDualOutBuffer& out)
{
    // The base part must be written first, since the loading constructor reads the limit last.
    CTransferResourceTask::SaveTask(out);
    out.PutShort(CheckedShort(m_nLimit));
}

// ---- CUnloadResourceTask ----

CUnloadResourceTask::CUnloadResourceTask(CPeonImpl* pPeon, RES_TYPE type, CDock* pDock)
    : CTransferResourceTask(TK_UNLOAD_RESOURCE, pPeon, type, pDock)
{
}

CUnloadResourceTask::CUnloadResourceTask(CPeonImpl* pPeon, Base::CDualInBuffer& in)
    : CTransferResourceTask(TK_UNLOAD_RESOURCE, pPeon, in)
{
}

ITask* CUnloadResourceTask::Load(CWorker* pWorker, Base::CDualInBuffer& in, SDivert&)
{
    return new CUnloadResourceTask(PeonOfLoadingWorker(pWorker), in);
}

int CUnloadResourceTask::OnBegin()
{
    // An empty cargo ends the task before a dock is searched for or walked to.
    const CResourceStore* pCargo = m_pPeon->GetResourceStore();
    if (!pCargo || pCargo->GetAmount(m_restype) <= 0)
        return c_nStepDone;
    return CTransferResourceTask::OnBegin();
}

bool CUnloadResourceTask::OnRelease()
{
    m_pPeon->GetUnitEx()->SetPerformingAction(false);
    return true;
}

} // namespace Game
