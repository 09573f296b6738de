// Target scanning of attackers: the scanner's markers, the candidate set, the five scan queues,
// the per-tick scan within its budget and the target score.
#include "Game/Combat/Attacker.h"

#include "Game/Combat/AbilityShots.h"
#include "Game/Combat/AttackerMarks.h"
#include "Game/Combat/AuraProvider.h"
#include "Game/Combat/Healer.h"
#include "Game/Combat/MarkerTeamSlots.h"
#include "Game/Combat/TileAttackeeTeams.h"
#include "Game/Combat/Weapon.h"
#include "Game/Game.h"
#include "Game/SimpleEvents.h"
#include "Game/Structures/Structure.h"
#include "Game/Structures/StructureExtension.h"
#include "Game/TickHooks.h"
#include "Game/World/GameTile.h"
#include "Game/World/TileOccupancy.h"
#include "Game/World/Vision.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
constexpr int c_nAddressChannel = 12;
constexpr int c_nMinScanRadius = 10;
constexpr int c_nMaxScanRadius = 20;
// Added to the rounded-up weapon range in CalcScanRadius, so that an attacker able to go after
// targets sees some tiles beyond what it can hit.
constexpr int c_nScanRadiusMargin = 4;
constexpr int c_ticksRescanAll = 1000;
// Bounds the periodic rescan twice in ScanPendingAttackers: by the attackers holding several
// candidates and by the entries still queued. At 200 or more of either, that round is left out.
constexpr int c_cRescanAllLimit = 200;
constexpr int c_ticksThrottleComputer = 400;
constexpr int c_ticksThrottle = 300;

// The attacker whose scan is walking its candidates, and its speed once the first scored asked
// for it: nothing in the walk changes how the carrier moves, so the candidates after it are
// given the same answer without the carrier's calls.
struct SCandidateWalk
{
    const CAttacker* pWalker = nullptr;
    bool bSpeedKnown = false;
    float fSpeed = 0.0f;
};
SCandidateWalk s_walk;

// Marks the walk of pWalker's candidates for the scope, the walk it interrupts restored after.
class CCandidateWalkScope
{
public:
    // m_outer copies s_walk in the initialiser, before the body overwrites it. The new walk starts
    // with bSpeedKnown false, so a speed cached for another attacker is not carried over.
    explicit CCandidateWalkScope(const CAttacker* pWalker) : m_outer(s_walk)
    {
        s_walk = SCandidateWalk{pWalker};
    }
    ~CCandidateWalkScope() { s_walk = m_outer; }
    CCandidateWalkScope(const CCandidateWalkScope&) = delete;
    CCandidateWalkScope& operator=(const CCandidateWalkScope&) = delete;

private:
    const SCandidateWalk m_outer;
};

// Answers from s_walk only for the attacker whose walk is open; a score asked for another
// attacker, or outside a walk, calls the carrier directly. With 30 candidates that get as far as
// the speed, GetCurrentSpeed() runs once in a release build.
float SpeedForScore(const CAttacker* pAttacker)
{
    if (s_walk.pWalker != pAttacker)
        return pAttacker->GetCurrentSpeed();
    if (!s_walk.bSpeedKnown)
    {
        s_walk.fSpeed = pAttacker->GetCurrentSpeed();
        s_walk.bSpeedKnown = true;
    }
#ifndef NDEBUG
    // Debug only: asked again in the same tick, the carrier answers from what it worked out.
    else
        BASE_ASSERT_TEXT(s_walk.fSpeed == pAttacker->GetCurrentSpeed(),
                         "the carrier's speed holds over a walk");
#endif
    return s_walk.fSpeed;
}

} // namespace

// One queue per priority, the highest index walked first. An entry may outlive its request:
// ClearScan leaves it here and only clears m_bScanQueued, and the walk passes over an entry whose
// flag is clear.
Base::TStack<Base::TRef<CAttacker>> CAttacker::s_aaAttackersPending[ASPL_TOTAL];
// Attackers that asked for a scan while s_bScanning was set. They wait here so that the queues do
// not grow under the walk, and are asked again once it ends.
Base::TList<CAttacker> CAttacker::s_aDeferred;
bool CAttacker::s_bScanning = false;
// Attackers holding two or more candidates, the ones for which a periodic rescan can change the
// choice. UpdateCandidate and OnAttackeeMoved add at the second candidate, UpdateCandidate removes
// when one is left.
Base::THash<CAttacker*> CAttacker::s_aAttackersScanningMultiple;
int CAttacker::s_cGoneCandidates = 0;

// ---- scanner ----

void CAttackerScanner::AddMarkerToTile(CGameTile* pTile)
{
    m_pOwner->OnTileAdded(pTile);
}

void CAttackerScanner::RemoveMarkerFromTile(CGameTile* pTile)
{
    m_pOwner->OnTileRemoved(pTile);
}

// The flags are worked out first because both the prefetch and OnTilesAdded read them. The local
// array has c_cScannerBatch entries, so cTiles must not be larger.
void CAttackerScanner::AddMarkersToTiles(CGameTile* const* apTiles, int cTiles)
{
    bool abMayHoldObjects[c_cScannerBatch];
    m_pOwner->MayHoldNewCandidates(apTiles, cTiles, abMayHoldObjects);
    // A step's tiles entered were asked for behind its drop (RemoveMarkersFromTiles): their heads
    // are not asked again.
    CGameTile* const* apAhead = nullptr;
    if (GetEnteringAhead(apAhead) != 0 && apAhead == apTiles)
        CAttackerMarks::PrefetchForAdd(apTiles, cTiles, abMayHoldObjects, false);
    else
        m_pOwner->PrefetchMarkerMemory(apTiles, cTiles, abMayHoldObjects, true, CAttacker::EMarkStep::Lay);
    m_pOwner->OnTilesAdded(apTiles, abMayHoldObjects, cTiles);
}

void CAttackerScanner::RemoveMarkersFromTiles(CGameTile* const* apTiles, int cTiles)
{
    // Only candidates are dropped (OnTilesRemoved): with none the tiles' objects are not asked for.
    bool abMayHoldObjects[c_cScannerBatch];
    const bool bCandidates = m_pOwner->HoldsCandidates();
    if (bCandidates)
        MayHoldObjects(apTiles, cTiles, abMayHoldObjects);
    else
        std::fill(abMayHoldObjects, abMayHoldObjects + cTiles, false);
    m_pOwner->PrefetchMarkerMemory(apTiles, cTiles, abMayHoldObjects, bCandidates,
                                   IsTurningBack() ? CAttacker::EMarkStep::DropNewest : CAttacker::EMarkStep::DropAny);
    // The heads the step lays its marks on next are asked for behind those of the drop.
    CGameTile* const* apEntering = nullptr;
    if (const int cEntering = GetEnteringAhead(apEntering))
        CAttackerMarks::PrefetchForAdd(apEntering, cEntering, nullptr);
    m_pOwner->OnTilesRemoved(apTiles, abMayHoldObjects, cTiles);
}

// Narrows the flags in two passes: first to tiles that may hold objects, then to those whose team
// mask meets a hostile slot. With a primary target the second pass is skipped, since that target
// may belong to a team outside the hostile mask and its tile would be lost.
void CAttacker::MayHoldNewCandidates(CGameTile* const* apTiles, int cTiles, bool* abMay) const
{
    MayHoldObjects(apTiles, cTiles, abMay);
    // An object of a tile added becomes a candidate only when it is in scan range: an attackee
    // of a hostile team, or the primary target (CAttackee::IsInScanRangeOf).
    if (m_pPrimaryTarget)
        return;
    // The hostile slots are asked for only when a tile may hold objects.
    const int iFirst = int(std::find(abMay, abMay + cTiles, true) - abMay);
    if (iFirst == cTiles)
        return;
    const uint32_t maskHostile = CMarkerTeamSlots::HostileSlotsOf(GetGameTeam());
    CTileAttackeeTeams::KeepTilesOfSlots(maskHostile, apTiles + iFirst, cTiles - iFirst, abMay + iFirst);
#ifndef NDEBUG
    for (int i = 0; i < cTiles; ++i)
        BASE_ASSERT_TEXT(!abMay[i] || (CTileAttackeeTeams::MaskOf(apTiles[i]) & maskHostile) != 0,
                         "a tile kept may hold an attackee of a hostile team");
#endif
}

void CAttacker::PrefetchMarkerMemory(CGameTile* const* apTiles, int cTiles, const bool* abMayHoldObjects,
                                     bool bObjects, EMarkStep step) const
{
    // The tiles' marks, and (bObjects) the objects of those that may hold what is looked for.
    const bool* abObjects = bObjects ? abMayHoldObjects : nullptr;
    if (step == EMarkStep::Lay)
        CAttackerMarks::PrefetchForAdd(apTiles, cTiles, abObjects);
    else
        CAttackerMarks::PrefetchForRemove(apTiles, cTiles, step == EMarkStep::DropNewest, abObjects);
}

// Rounds the weapon range up, adds the margin unless the attacker engages while moving, and clamps
// the result to 10..20. A range of 6.5 gives 7 + 4 = 11, a range of 18 gives 22 and so 20. Without
// a scanning weapon the radius is 0, which SetScannerRadius takes as leaving the map.
int CAttacker::CalcScanRadius() const
{
    if (!m_pWeapon || !m_pWeapon->Scans())
        return 0;
    const int nCeil = int(std::ceil(m_fMaxRange));
    int r = m_bEngageWhileMoving ? nCeil : nCeil + c_nScanRadiusMargin;
    r = std::min(std::max(r, c_nMinScanRadius), c_nMaxScanRadius);
    // Undoes the minimum of 10 for short ranges when the attacker may hold its position: a range
    // of 3 is raised from 7 to 10 above and comes back to 7 here.
    if (MayHoldPosition())
        r = std::min(r, nCeil + c_nScanRadiusMargin);
    return r;
}

void CAttacker::SetScannerRadius(int r)
{
    if (r == m_scanner.GetRange() && (r == 0 || m_scanner.GetCentreTile() == GetTile()))
        return;
    // Radius 0 scans nothing: the scanner leaves the map.
    if (r <= 0)
    {
        m_scanner.SetCentreTile(nullptr);
        m_scanner.SetRange(0);
        OnRadiusChanged();
        return;
    }
    const bool bPlaced = m_scanner.GetCentreTile() != nullptr;
    m_scanner.SetRange(r);
    // A scanner not yet placed gets its centre after its range, and only if the attacker has a
    // tile. Otherwise the range alone is kept, and OnMoved places the scanner later because it
    // finds a range above 0.
    if (!bPlaced && GetTile())
        m_scanner.SetCentreTile(GetTile());
    OnRadiusChanged();
}

// The slot is looked up again when either the team or the slot table's number differs from what
// was cached. Comparing the team alone would keep a slot number from an outdated table.
int CAttacker::MarkerTeamSlot()
{
    const IGameTeam* pTeam = GetGameTeam();
    if (pTeam != m_pMarkerTeam || !CMarkerTeamSlots::IsCurrent(m_nMarkerTeamTable))
    {
        m_pMarkerTeam = pTeam;
        m_iMarkerTeamSlot = CMarkerTeamSlots::SlotOf(pTeam);
        m_nMarkerTeamTable = CMarkerTeamSlots::GetTableNumber();
    }
    return m_iMarkerTeamSlot;
}

void CAttacker::RefileMarkersUnderTeam()
{
    // m_pMarkerTeam still names the team the marks were laid under. After a change of team this
    // has to run before anything else calls MarkerTeamSlot(), which updates that field: the
    // comparison would then find no difference and the marks would stay under the old slot.
    if (GetGameTeam() == m_pMarkerTeam || !m_scanner.GetCentreTile())
        return;
    const int iSlot = MarkerTeamSlot();
    Base::TList<CGameTile> aTiles;
    m_scanner.CollectTiles(aTiles);
    for (int i = 0; i < aTiles.Count(); ++i)
    {
        const int iMark = FindOwnMark(aTiles[i]);
        // A tile of the circle without a mark of this attacker is passed over, as there is nothing
        // to refile on it.
        if (iMark < 0)
            continue;
        CAttackerMarks::SetTeamSlot(aTiles[i], uint32_t(iMark), iSlot);
    }
}

void CAttacker::OnTileAdded(CGameTile* pTile)
{
    const bool bMayHoldObjects = true;
    OnTilesAdded(&pTile, &bMayHoldObjects, 1);
}

void CAttacker::OnTileRemoved(CGameTile* pTile)
{
    const bool bMayHoldObjects = true;
    OnTilesRemoved(&pTile, &bMayHoldObjects, 1);
}

void CAttacker::OnTilesAdded(CGameTile* const* apTiles, const bool* abMayHoldObjects, int cTiles)
{
    // Every tile of a step gets the same mark: nothing a new candidate sets off changes the team.
    const int iTeamSlot = MarkerTeamSlot();
    // A handle of 0 means none has been acquired yet. It is taken with the first mark and reused
    // for later ones, and the removal finds this attacker's marks by it.
    if (m_hMarks == 0)
        m_hMarks = CAttackerMarks::AcquireHandle(this);
    const SAttackerMark mark(m_hMarks, iTeamSlot);
    int iTile = 0;
    while (iTile < cTiles)
    {
        // The tiles up to the next that may hold objects take their marks in one loop: those
        // before it have nothing a candidate could come from.
        [[maybe_unused]] const int iFirst = iTile;
        iTile +=
            CAttackerMarks::AddToEachUntil(apTiles + iTile, abMayHoldObjects + iTile, cTiles - iTile, mark);
#ifndef NDEBUG
        BASE_ASSERT_TEXT(MarkerTeamSlot() == iTeamSlot, "the team of a step's marks holds");
        for (int i = iFirst; i < iTile; ++i)
        {
            if (abMayHoldObjects[i])
                continue;
            Base::TLinkedList<CMapObj>::Itr it(apTiles[i]->GetObjs());
            for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
                if (CAttackee* pAttackee = pObj->CastToAttackee())
                    BASE_ASSERT_TEXT(pAttackee == this || !pAttackee->IsInScanRangeOf(this),
                                     "a tile passed over holds no attackee in scan range");
        }
#endif
        // The count returned includes the flagged tile that ended the loop, so that tile is at
        // iTile - 1. With flags no, no, yes, no the first call returns 3 and tile 2 is read; the
        // second returns 1, and tile 3, not flagged, ends the batch unread.
        CGameTile* pTile = apTiles[iTile - 1];
        if (!abMayHoldObjects[iTile - 1] || !TileHoldsObjects(pTile))
            continue;
        // New candidates are gathered here and handed to UpdateCandidate after the walk, so that
        // nothing it sets off can disturb the iterator over the tile's objects.
        Base::TList<CAttackee> aFound;
        // The walk reads every object: the tile's teams are known afresh.
        uint32_t maskTeams = 0;
        Base::TLinkedList<CMapObj>::Itr it(pTile->GetObjs());
        for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
            if (CAttackee* pAttackee = pObj->CastToAttackee())
            {
                // One bit per team slot, so slot 3 sets the value 8. Attackees out of range and
                // this attacker itself count too, because the mask describes the tile for every
                // scanner and not just for this one.
                if (const IGameTeam* pTeam = pAttackee->GetGameTeam())
                    maskTeams |= 1u << CMarkerTeamSlots::SlotOf(pTeam);
                if (pAttackee != this && pAttackee->IsInScanRangeOf(this) && !m_aAttackees.Find(pAttackee))
                    aFound.Add(pAttackee);
            }
        CTileAttackeeTeams::SetFound(pTile, maskTeams);
        for (int i = 0; i < aFound.Count(); ++i)
            UpdateCandidate(aFound[i], true);
    }
}

void CAttacker::OnTilesRemoved(CGameTile* const* apTiles, const bool* abMayHoldObjects, int cTiles)
{
    // A scanner going on leaves the tiles it entered longest ago; one turning back, those it
    // entered last.
    if (m_scanner.IsTurningBack())
        DropMarks<false>(apTiles, abMayHoldObjects, cTiles);
    else
        DropMarks<true>(apTiles, abMayHoldObjects, cTiles);
}

// Takes this attacker's marks off the tiles, first dropping the candidates that stand on them.
// HoldsCandidates() is asked again for each tile, so once the last candidate is gone the remaining
// tiles go through the quick loop. bOldestFirst only selects the order in which a tile's marks are
// searched.
template <bool bOldestFirst>
void CAttacker::DropMarks(CGameTile* const* apTiles, const bool* abMayHoldObjects, int cTiles)
{
    for (int iTile = 0; iTile < cTiles; ++iTile)
    {
        // Only candidates are dropped: while none is held (dropping one drops no other), the
        // rest of the tiles lose their marks in one loop, their objects not read.
        if (!m_pWeapon || !HoldsCandidates())
        {
            // The count returned stops short of cTiles at a tile that lacks the mark. If the third
            // of five is missing, 2 is returned, tile 2 is reported, and the loop's increment goes
            // on with tile 3.
            iTile += CAttackerMarks::RemoveOwnFromEach<bOldestFirst>(m_hMarks, apTiles + iTile, cTiles - iTile);
            if (iTile == cTiles)
                return;
            ReportMarkMissing();
            continue;
        }
        CGameTile* pTile = apTiles[iTile];
        if (abMayHoldObjects[iTile] && TileHoldsObjects(pTile))
            DropCandidatesOn(pTile);
        if (!CAttackerMarks::RemoveOwn<bOldestFirst>(m_hMarks, pTile))
            ReportMarkMissing();
    }
}

void CAttacker::ReportMarkMissing() const
{
    BASE_TRACE(c_nChannel, 1, u"m_scanner.GetScannerRadius() for %s is %d\n", GetName(false).c_str(),
               m_scanner.GetRange());
    BASE_ASSERT_TEXT(false, "0");
}

void CAttacker::DropCandidatesOn(CGameTile* pTile)
{
    Base::TList<CAttackee> aFound;
    Base::TLinkedList<CMapObj>::Itr it(pTile->GetObjs());
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        if (CAttackee* pAttackee = pObj->CastToAttackee())
            if (pAttackee != this && m_aAttackees.Find(pAttackee))
                aFound.Add(pAttackee);
    for (int i = 0; i < aFound.Count(); ++i)
    {
        // UpdateCandidate asks for a scan itself when the one leaving was the tracked target, so
        // TargetLeft is told not to ask for another.
        UpdateCandidate(aFound[i], false);
        TargetLeft(aFound[i], false);
    }
}

void CAttacker::OnRadiusChanged()
{
    if (m_pWeapon && m_pWeapon->HasTarget())
        m_pWeapon->OnTargetMoved(true);
}

int CAttacker::FindOwnMark(const CGameTile* pTile) const
{
    return CAttackerMarks::IndexOf(m_hMarks, pTile);
}

// While the scanner moves, its marks are laid and dropped in batches and need not match the
// circle, so the tile's marks are searched instead.
bool CAttacker::IsScanningTile(CGameTile* pTile) const
{
    // A settled scanner's marks are its circle's tiles: the circle answers without the marks.
    if (m_scanner.IsMoving() || m_hMarks == 0)
        return FindOwnMark(pTile) >= 0;
    const bool bHolds = m_scanner.CircleHolds(pTile);
#ifndef NDEBUG
    BASE_ASSERT_TEXT(bHolds == (FindOwnMark(pTile) >= 0), "a settled scanner's circle is its marks");
#endif
    return bHolds;
}

// ---- candidates ----

void CAttacker::AddCandidateEntry(CAttackee* pAttackee)
{
    // The link has two sides: the attacker's set and the attackee's list of holders. Both change
    // here and in the removals below, and m_bHoldsCandidates follows whether the set is empty, so
    // the set should not be changed elsewhere without them.
    m_aAttackees.Add(pAttackee);
    m_bHoldsCandidates = 1;
    pAttackee->AddCandidateHolder(this);
}

void CAttacker::RemoveCandidateEntry(CAttackee* pAttackee)
{
    if (m_aAttackees.Remove(pAttackee))
    {
        m_bHoldsCandidates = !m_aAttackees.IsEmpty();
        UnlinkFromCandidate(pAttackee);
    }
}

void CAttacker::RemoveAllCandidateEntries()
{
    if (m_aAttackees.IsEmpty())
        return;
    // The set is copied and every candidate unlinked before the set is emptied in one go, which
    // keeps the walk independent of changes to the hash.
    Base::TList<CAttackee> aHeld;
    m_aAttackees.CopyToList(aHeld);
    for (int i = 0; i < aHeld.Count(); ++i)
        UnlinkFromCandidate(aHeld[i]);
    m_aAttackees.RemoveAll();
    m_bHoldsCandidates = 0;
}

// A candidate reported through OnHeldCandidateGone is not called any more: its pointer serves only
// as a key to take it off the gone list. Any other candidate is told to drop this attacker from
// its holders.
void CAttacker::UnlinkFromCandidate(CAttackee* pAttackee)
{
    if (!m_aGoneCandidates.IsEmpty() && m_aGoneCandidates.Remove(pAttackee))
    {
        --s_cGoneCandidates;
        return;
    }
    pAttackee->RemoveCandidateHolder(this);
}

// The entry in m_aAttackees stays until it is removed in the usual way; this only notes that the
// unlinking must not call pAttackee. s_cGoneCandidates counts these notes over all attackers and
// has to be changed together with the list.
void CAttacker::OnHeldCandidateGone(CAttackee* pAttackee)
{
    m_aGoneCandidates.Add(pAttackee);
    ++s_cGoneCandidates;
}

void CAttacker::UpdateCandidate(CAttackee* pAttackee, bool bAdd)
{
    if (bAdd)
    {
        if (!pAttackee->IsTargetable() || m_aAttackees.Find(pAttackee))
            return;
        AddCandidateEntry(pAttackee);
        // Tested after the addition, so only the change from one to two enlists the attacker. The
        // removal below takes it off on the change from two to one, and the counts above two touch
        // nothing.
        if (m_aAttackees.Count() == 2)
            s_aAttackersScanningMultiple.Add(this);
        RequestScan(false);
        return;
    }
    RemoveCandidateEntry(pAttackee);
    BASE_ASSERT_TEXT(!m_aAttackees.Find(pAttackee), "!m_aAttackees.Find(pAttackee)");
    m_aForcedCandidates.Remove(pAttackee);
    if (m_aAttackees.Count() == 1)
        s_aAttackersScanningMultiple.Remove(this);
    // Without the reset the pointer would outlast the candidacy, and OnBestTarget would take the
    // same attackee, if chosen again later, for an unchanged target.
    if (pAttackee == m_pTrackedTarget)
    {
        m_pTrackedTarget = nullptr;
        RequestScan(false);
    }
}

void CAttacker::OnAttackeeMoved(CAttackee* pAttackee)
{
    if (!m_aAttackees.Find(pAttackee))
    {
        if (!pAttackee->IsTargetable())
            return;
        // The candidate is added even when a scan is already queued: the scan copies the set when
        // it runs and so still sees the newcomer.
        AddCandidateEntry(pAttackee);
        if (m_aAttackees.Count() == 2)
            s_aAttackersScanningMultiple.Add(this);
    }
    else if (m_bScanQueued)
        return;
    RequestScan(false);
}

void CAttacker::ForgetAttackee(CAttackee* pAttackee, bool bRescan)
{
    if (!m_pWeapon)
        return;
    // A forced candidate need not be in m_aAttackees, since UpdateCandidate refuses one that is
    // not targetable, so it is taken off the forced list separately. The weapon check above is
    // needed because TargetLeft requires a weapon.
    if (m_aAttackees.Find(pAttackee))
        UpdateCandidate(pAttackee, false);
    else
        m_aForcedCandidates.Remove(pAttackee);
    TargetLeft(pAttackee, bRescan);
}

void CAttacker::TargetLeft(CAttackee* pAttackee, bool bRescan)
{
    BASE_ASSERT_TEXT(m_pWeapon, "m_pWeapon");
    if (!m_pWeapon)
        return;
    if (m_pWeapon->GetTargetAttackee() == pAttackee)
    {
        m_pWeapon->SetTarget(nullptr);
        if (bRescan)
            RequestScan(false);
    }
    // A primary target that is merely out of reach is followed; a destroyed one is not approached.
    if (pAttackee == m_pPrimaryTarget && !pAttackee->IsDestroyed())
    {
        BASE_TRACE(c_nChannel, 3, u"Primary Target (%s) has left my range (%s).\n", pAttackee->GetName(false).c_str(),
                   GetName(false).c_str());
        ApproachTarget(m_pPrimaryTarget);
    }
}

// Returns -1 when either side is off the map or the target is unseen without leave to attack it
// so. Otherwise the distance comes back whether or not a candidate was added: a target neither in
// range nor on a watched tile is left out, yet d is returned.
float CAttacker::AddPrimaryCandidates(CAttackee* pTarget)
{
    if (!IsOnMap() || !pTarget->IsOnMap())
        return -1.0f;
    if (!pTarget->IsVisibleTo(GetGameTeam()) && !m_bTargetUnseen)
        return -1.0f;
    const float d = DistanceTo(pTarget);
    if (!InRange(d) && !IsScanningTile(pTarget->GetTile()))
        return d;
    AddForcedCandidate(pTarget);
    // A structure is also reached through its extensions on the tiles this attacker watches.
    if (CStructure* pStructure = pTarget->CastToStructure())
    {
        Base::TList<IGameStructureExtension> aExtensions;
        pStructure->GetExtensions(aExtensions);
        for (int i = 0; i < aExtensions.Count(); ++i)
        {
            CMapObj* pExtension = aExtensions[i]->CastToMapObj();
            CAttackee* pAttackee = pExtension ? pExtension->CastToAttackee() : nullptr;
            if (pAttackee && IsScanningTile(pExtension->GetTile()))
                AddForcedCandidate(pAttackee);
        }
    }
    return d;
}

void CAttacker::AddForcedCandidate(CAttackee* pAttackee)
{
    if (m_aAttackees.Find(pAttackee) || m_aForcedCandidates.Contains(pAttackee))
        return;
    m_aForcedCandidates.Add(pAttackee);
    UpdateCandidate(pAttackee, true);
}

void CAttacker::OnMoved()
{
    if (m_pWeapon)
    {
        // A weapon with neither a target nor fire on the move is not read (its flag says so).
#ifndef NDEBUG
        AssertWeaponStepState();
#endif
        // With a radius of 0 there are no marks through which the primary target could become a
        // candidate, so it is aimed at directly from each new position.
        if (m_pPrimaryTarget && m_scanner.GetRange() == 0 && IsOnMap() && m_pPrimaryTarget->IsOnMap())
            AimIfInRange(m_pPrimaryTarget);
        else if (m_bWeaponActsOnStep && m_pWeapon->CanFireOnTheMove())
            Reacquire();
        if (m_scanner.GetRange() > 0)
            m_scanner.SetCentreTile(GetTile());
#ifndef NDEBUG
        AssertWeaponStepState();
#endif
        // m_bWeaponActsOnStep and the target are read only now, because moving the scanner above
        // can drop candidates and clear the weapon's target. Off the map the distance is set to
        // 1.0e9, so the target counts as out of range and is let go with a new scan.
        if (CAttackee* pTarget = m_bWeaponActsOnStep ? m_pWeapon->GetTargetAttackee() : nullptr)
        {
            const float d = IsOnMap() && pTarget->IsOnMap() ? DistanceTo(pTarget) : 1.0e9f;
            if (!InRange(d))
                TargetLeft(pTarget, true);
        }
    }
    if (CGameTile* pTile = GetTile())
        CAuraProvider::OfferToProvidersOnTile(this, pTile);
}

// Ending a taunt clears it only if pAttackee is still the one set, so a taunt that ends late does
// not cancel a newer one. Setting a null attackee clears whatever taunt there was. The request is
// urgent, so the wait for a held target does not apply.
void CAttacker::SetTauntTarget(CAttackee* pAttackee, bool bSet)
{
    if (bSet)
    {
        m_pTaunt.Clear();
        if (pAttackee)
            m_pTaunt.Set(pAttackee);
    }
    else if (m_pTaunt.Get() == pAttackee)
        m_pTaunt.Clear();
    RequestScan(true);
}

void CAttacker::ClearScan()
{
    if (m_pScanFilter)
        m_pScanFilter->OnAttackerCleared(this);
    m_aAuraProviders.RemoveAll();
    if (m_pWeapon)
    {
        DropPrimaryForClear();
        // The target goes before the scanner does: dropping the marks runs TargetLeft for the
        // candidates on them, which then finds no weapon target to clear. The weapon has to exist
        // until that is done, because DropMarks drops candidates only while there is one.
        m_pWeapon->SetTarget(nullptr);
        SetScannerRadius(0);
        m_pTrackedTarget = nullptr;
        m_pDamageAura = m_pRangeAura = m_pAreaAura = nullptr;
    }
    m_scanner.SetCentreTile(nullptr);
    // What remains of the candidates goes with the scan.
    RemoveAllCandidateEntries();
    m_aForcedCandidates.RemoveAll();
    s_aAttackersScanningMultiple.Remove(this);
    s_aDeferred.Remove(this);
    // Cleared after the marks are dropped, because losing the tracked target there may itself have
    // queued or deferred a scan. An entry left in a queue is passed over once this flag is clear.
    m_bScanQueued = 0;
    // The weapon holds a counted reference to its carrier, so it goes here, not in the destructor.
    DestroyWeapon();
}

// ---- queues ----

int CAttacker::GetScanPriority() const
{
    // Weapons that avoid friendly splash go to the lowest queue: their scoring adds a search
    // around each candidate that gets that far. The others rank by radius, smaller first: up to 14
    // gives 3, 15 to 28 gives 2, more gives 1.
    if (!m_pWeapon || m_pWeapon->AvoidsFriendlySplash())
        return 0;
    const int r = m_scanner.GetRange();
    return r <= 14 ? 3 : r < 29 ? 2 : 1;
}

void CAttacker::RequestScanUnqueued(bool bUrgent)
{
    RequestScanUnqueuedInline(bUrgent);
}

// Requires a weapon and no scan queued, which RequestScanInline checks before calling. A moving
// attacker that can neither engage nor fire on the move drops even an urgent request.
inline void CAttacker::RequestScanUnqueuedInline(bool bUrgent)
{
    if (IsMovingFlag() && !m_bEngageWhileMoving && !m_pWeapon->CanFireOnTheMove())
        return;
    // The rest is calls made last, so that the requests that end here (most come while the wait
    // for a held target's next scan runs) cost no frame.
    if (s_bScanning)
        return DeferScan();
    // The wait applies only to an ordinary request whose weapon holds a target, and only if no
    // other target is set as primary. An attacker without a target, or with its primary still to
    // be taken up, is queued at once.
    if (!bUrgent && m_pWeapon->HasTarget() && (!m_pPrimaryTarget || m_pPrimaryTarget == m_pWeapon->GetTargetAttackee()))
    {
        // A value of 0 means no wait is running. Requests before the tick set are dropped, as the
        // scheduled event asks again when the wait ends.
        if (m_tickNextScan)
        {
            if (ITimeLine::s_ticksNow < m_tickNextScan)
                return;
            m_tickNextScan = 0;
        }
        return QueueScanUnlessTooSoon();
    }
    QueueScan(bUrgent);
}

inline void CAttacker::RequestScanInline(bool bUrgent)
{
    if (m_pWeapon && !m_bScanQueued)
        RequestScanUnqueuedInline(bUrgent);
}

// Urgency is not recorded: ScanPendingAttackers repeats the request as an ordinary one.
void CAttacker::DeferScan()
{
    s_aDeferred.Add(this);
}

void CAttacker::QueueScanUnlessTooSoon()
{
    const int now = ITimeLine::s_ticksNow;
    if (!m_pWeapon->CanFireOnTheMove())
    {
        const int ticksWait = IsOwnerComputer() ? c_ticksThrottleComputer : c_ticksThrottle;
        if (now - m_tickLastScan < ticksWait)
        {
            // The wait counts from now, not from the last scan. With a last scan at tick 1000 and
            // a request at 1100, a wait of 300 ends at 1400; by then 400 ticks have passed since
            // the scan, so the repeated request is queued.
            m_tickNextScan = now + ticksWait;
            if (g_pSimpleEvents)
                g_pSimpleEvents->ScheduleKind(c_nAttackerScanEvent, GetId(), ticksWait);
            return;
        }
    }
    QueueScan(false);
}

// An urgent request goes one queue higher than the attacker's own priority, capped at the top one.
// Setting m_bScanQueued keeps later requests from adding a second entry until the scan clears it.
void CAttacker::QueueScan(bool bUrgent)
{
    int aspl = GetScanPriority();
    if (bUrgent)
        aspl = std::min(aspl + 1, ASPL_TOTAL - 1);
    BASE_ASSERT_TEXT(aspl >= ASPL_LOWEST && aspl < ASPL_TOTAL, "aspl >= ASPL_LOWEST && aspl < ASPL_TOTAL");
    if (aspl < ASPL_LOWEST || aspl >= ASPL_TOTAL)
        return;
    s_aaAttackersPending[aspl].Add(Base::TRef<CAttacker>(this));
    m_bScanQueued = 1;
}

int CAttacker::GetQueuedCount(int iPriority)
{
    return iPriority >= 0 && iPriority < ASPL_TOTAL ? s_aaAttackersPending[iPriority].Count() : 0;
}

// Walks the queues from the highest priority down and charges each scan with the number of
// candidates it had, so an attacker with none costs nothing. The budget is checked after a scan,
// not before, so one large scan may overdraw it. What is left over waits for a later call.
void CAttacker::ScanPendingAttackers()
{
    int budget = c_nScanBudget;
    s_bScanning = true;
    for (int aspl = ASPL_TOTAL - 1; aspl >= ASPL_LOWEST; --aspl)
    {
        Base::TStack<Base::TRef<CAttacker>>& queue = s_aaAttackersPending[aspl];
        int cWalked = 0;
        bool bBudgetOut = false;
        bool bLastScanned = false;
        while (cWalked < queue.Count())
        {
            CAttacker* pAttacker = queue[cWalked].Get();
            bLastScanned = pAttacker && !pAttacker->IsDestroyed() && pAttacker->m_bScanQueued;
            if (bLastScanned)
                budget -= pAttacker->ScanForTarget();
            ++cWalked;
            if (budget <= 0)
            {
                bBudgetOut = true;
                break;
            }
        }
        // The entry scanned last stays when the budget ran out; its flag is clear, so a later
        // walk passes over it.
        const int cRemove = bBudgetOut && bLastScanned ? cWalked - 1 : cWalked;
        if (cRemove > 0)
            queue.RemoveRange(0, cRemove);
        // Only a negative budget ends the round. At exactly 0 the next lower queue is still
        // entered and walks one entry before its own check stops it.
        if (budget < 0)
            break;
    }
    // Has to be reset before the deferred requests are repeated, or each would be deferred again
    // instead of queued.
    s_bScanning = false;
    // Most ticks defer nothing: they make no copy of the list.
    if (!s_aDeferred.IsEmpty())
    {
        Base::TList<CAttacker> aDeferred(s_aDeferred);
        s_aDeferred.RemoveAll();
        for (int i = 0; i < aDeferred.Count(); ++i)
            aDeferred[i]->RequestScan(false);
    }

    if (ITimeLine::s_ticksNow % c_ticksRescanAll == 0 && s_aAttackersScanningMultiple.Count() < c_cRescanAllLimit)
    {
        int cQueued = 0;
        for (int i = 0; i < ASPL_TOTAL; ++i)
            cQueued += s_aaAttackersPending[i].Count();
        if (cQueued < c_cRescanAllLimit)
        {
            Base::TList<CAttacker> aAll;
            s_aAttackersScanningMultiple.CopyToList(aAll);
            for (int i = 0; i < aAll.Count(); ++i)
                aAll[i]->RequestScan(false);
        }
    }
}

// ---- the scan ----

int CAttacker::ScanForTarget()
{
    // Cleared first, so that a request made during this scan reaches the deferred list instead of
    // being dropped as already queued.
    m_bScanQueued = 0;
    if (!m_pWeapon)
        return 0;
    if (!IsOnMap())
    {
        m_pWeapon->SetTarget(nullptr);
        return 0;
    }
    m_tickLastScan = ITimeLine::s_ticksNow;
    BASE_ASSERT_TEXT(!IsDestroyed(), "!IsDestroyed()");
    const SPos pos = GetPos();
    BASE_TRACE_PARTS(c_nChannel, 3, u"ScanForTarget(): m_aAttackees.Count()=", m_aAttackees.Count(), u"; ",
                     Base::SFixedPart{double(m_fMaxRange)}, u", ", Base::SFixedPart{double(m_fMinRange)}, u", (",
                     Base::SFixedPart{double(pos.x)}, u", ", Base::SFixedPart{double(pos.y)}, u")\n");
    CAttackee* pBest = nullptr;
    CAttackee* pBestInRange = nullptr;
    // Two winners are kept: the best of all and the best within range. Scores start at -1 and must
    // be exceeded, so a candidate rated -1 is never taken and the first of equal scores wins. If A
    // scores 40 out of range and B 30 in range, A is tracked while the weapon takes B.
    float fBest = -1.0f, fBestInRange = -1.0f, dBest = 0.0f;
    Base::TList<CAttackee> aCandidates;
    m_aAttackees.CopyToList(aCandidates);
    const int cCandidates = aCandidates.Count();
    {
        // The scope closes before OnBestTarget, whose consequences may change how the carrier
        // moves; the cached speed must not be used after that.
        const CCandidateWalkScope walk(this);
        for (int i = 0; i < cCandidates; ++i)
        {
            CAttackee* pAttackee = aCandidates[i];
            if (pAttackee->IsDestroyed())
            {
                BASE_TRACE(c_nAddressChannel, 3, u"pAttackee=%x\n",
                           unsigned(reinterpret_cast<uintptr_t>(pAttackee)));
                BASE_TRACE(c_nAddressChannel, 3, u"mapobj=%x\n",
                           unsigned(reinterpret_cast<uintptr_t>(pAttackee)));
                BASE_TRACE(c_nAddressChannel, 3, u"%s\n", pAttackee->GetName(false).c_str());
                BASE_ASSERT_TEXT(false, "!pAttackee->IsDestroyed()");
                continue;
            }
            if (!pAttackee->IsOnMap())
                continue;
            const float d = DistanceTo(pAttackee);
            const float s = RateTarget(pAttackee, d);
            if (InRange(d) && s > fBestInRange)
            {
                fBestInRange = s;
                pBestInRange = pAttackee;
            }
            if (s > fBest)
            {
                fBest = s;
                pBest = pAttackee;
                dBest = d;
            }
        }
    }
    if (pBest)
        OnBestTarget(pBest, pBestInRange, dBest);
    else
    {
        m_pWeapon->SetTarget(nullptr);
        OnNoTargetFound();
    }
    return cCandidates;
}

void CAttacker::OnBestTarget(CAttackee* pBest, CAttackee* pBestInRange, float d)
{
    BASE_TRACE_PARTS(c_nChannel, 3, u"OnBestTarget() ", SNamePart{this}, u" is targeting ", SNamePart{pBest}, u" (",
                     SNamePart{pBestInRange, u"none in range"}, u").\n");
    if (!m_pWeapon)
        return;
    // Compared before m_pTrackedTarget is overwritten. With neither the best target in range nor
    // another one, the weapon's target is left as it was.
    const bool bChanged = pBest != m_pTrackedTarget;
    m_pTrackedTarget = pBest;
    if (InRange(d))
        m_pWeapon->SetTarget(pBest);
    else if (pBestInRange)
        m_pWeapon->SetTarget(pBestInRange);
    // The mission's trigger on the new target may have disarmed or destroyed the attacker.
    if (!m_pWeapon || IsDestroyed())
        return;
    if (bChanged)
        OnBestTargetChosen(pBest, true);
    else if (pBestInRange)
        OnBestTargetChosen(pBest, false);
    else
        OnBestTargetKept(pBest);
}

// A scan filter either scales the ordinary score or replaces it: when WeighTarget returns true, a
// score of 40 with a factor of 1.5 becomes 60; when it returns false, the factor is itself the
// score and GetTargetScore is not asked.
float CAttacker::RateTarget(CAttackee* pCandidate, float d)
{
    float s;
    if (!m_pScanFilter)
        s = GetTargetScore(pCandidate, d);
    else
    {
        float fFactor = 1.0f;
        if (m_pScanFilter->WeighTarget(fFactor, this, pCandidate, d))
            s = GetTargetScore(pCandidate, d) * fFactor;
        else
            s = fFactor;
    }
    // The taunt beats every other score, the primary target's included.
    if (pCandidate == m_pTaunt.Get() && s != -1.0f && m_fMaxRange > d)
        s = 1.0e8f;
    return s;
}

namespace
{

struct SSplashSearch
{
    const IGameTeam* pTeam;
    const CWeapon* pWeapon;
    bool bAirborne;
    SPos pos;
    float fRadius;
};

// Called for each attackee found near the impact, pData being the SSplashSearch on the caller's
// stack. A friend counts only if it is on the same level, airborne or not, as the target, can be
// damaged by the weapon and lies within the exact radius.
bool IsSplashedFriend(CAttackee* pAttackee, void* pData)
{
    const SSplashSearch& s = *static_cast<const SSplashSearch*>(pData);
    return pAttackee->GetGameTeam() == s.pTeam && pAttackee->IsAirborne() == s.bAirborne &&
           s.pWeapon->CanDamage(pAttackee) && pAttackee->GetPos().Dist(s.pos) <= s.fRadius;
}

} // namespace

float CAttacker::GetTargetScore(CAttackee* pCandidate, float d)
{
    if (pCandidate->GetType() == MO_STRUCTURE_EXT)
    {
        CMapObj* pStructure = ResolveStructureExtension(pCandidate);
        // From here the structure stands in for its extension, so an extension of the primary
        // target earns the primary's score. The distance d remains the one measured to the
        // extension.
        pCandidate = pStructure && pStructure != pCandidate ? pStructure->CastToAttackee() : nullptr;
        if (!pCandidate)
            return -1.0f;
    }
    if (!m_pWeapon || !m_pWeapon->CanTarget(pCandidate))
        return -1.0f;
    // Positive outside the range band and zero or less within it. For a band of 2 to 10, a
    // distance of 1 gives 1, 13 gives 3 and 6 gives -4.
    const float out = m_fMinRange > d ? m_fMinRange - d : d - m_fMaxRange;
    const float speed = SpeedForScore(this);
    if (m_pPrimaryTarget)
    {
        // A carrier that can move goes after its primary target out of range even from a stand
        // (an attack order given to a standing unit); one that cannot, never.
        if (out > 0.0f && GetPursuitSpeed() == 0.0f)
            return -1.0f;
        if (pCandidate == m_pPrimaryTarget)
            return 1.0e6f;
    }
    if (out > 0.0f && (speed == 0.0f || IsChaseFutile(pCandidate)))
        return -1.0f;
    // The damage rate only decides whether the candidate counts at all and does not enter the
    // score. Written as a negated comparison, the test also turns away a rate that is not a
    // number.
    const float q = m_pWeapon->GetDamageRate(pCandidate);
    if (!(q > 0.0f))
        return -1.0f;
    // Weak targets score higher: 480 hit points give 20, 80 give 100, and 10 or fewer give about
    // 333, where the floor of 10 stops the rise.
    float h = 10000.0f / (std::max(pCandidate->GetHitPoints(), 10.0f) + 20.0f);
    if (CAttacker* pArmed = pCandidate->CastToAttacker())
        if (CWeapon* pTheirs = pArmed->GetWeapon())
        {
            const float fRate = pTheirs->GetDamageRate(this);
            // Adds the threat the candidate poses to this attacker: a rate of 0.05 with a hit
            // chance of 0.5 adds 20.
            if (fRate > 0.01f)
                h += 800.0f * fRate * pTheirs->ChanceToHit(false, this, std::min(pTheirs->GetRange(), d));
        }
    if (pCandidate->GetCurrentSpeed() > 0.0f)
        h += 10.0f;
    if (out > 0.0f)
        h = h / (out / 7.0f + 1.25f);
    float t = pCandidate->GetIncomingDamageRate();
    if (t > 0.0f)
    {
        const float hp = pCandidate->GetHitPoints();
        // w is what would remain after 200 units of the damage already coming in. With 100 hit
        // points and a rate of 1, w is -100: t is cut to 0.5 and the score rises by half, but is
        // then divided by about 4.3 so that further attackers look elsewhere. The weapon's current
        // target is spared that division and gains 10, which discourages switching.
        const float w = hp - 200.0f * t;
        if (w < 0.0f)
            t = hp / 200.0f;
        h = h * (1.0f + t);
        if (pCandidate == m_pWeapon->GetTargetAttackee())
            h += 10.0f;
        else if (w < -10.0f)
            h = h / (1.0f - w / 30.0f);
    }
    // The distance is capped at the maximum range, so a target further out is rated as if shot at
    // from the edge of the range.
    h = h * m_pWeapon->ChanceToHit(false, pCandidate, std::min(m_fMaxRange, d));
    if (m_pWeapon->AvoidsFriendlySplash())
    {
        SSplashSearch s{GetGameTeam(), m_pWeapon, pCandidate->IsAirborne(), pCandidate->GetTile()->GetPos(),
                        m_pWeapon->GetSplashRadius(d, true)};
        Base::TList<CAttackee> aFound;
        const SDamagePoint pt(s.pos.x, s.pos.y, s.bAirborne);
        // The search circle is rounded up and IsSplashedFriend then applies the exact radius: for
        // 2.3 the search covers 3 but a friend at 2.8 does not count. One friend found rules the
        // candidate out.
        if (FindAttackeesInCircle(1, &s, &IsSplashedFriend, aFound, pt, std::ceil(s.fRadius)) > 0)
            return -1.0f;
    }
    return std::isfinite(h) ? h : -1.0f;
}

// ---- statics ----

void CAttacker::RescanAttackersOnTile(CGameTile* pTile)
{
    if (pTile->IsEmpty())
        return;
    // RequestScan only queues: it changes no mark and never comes back here, so the watchers are
    // asked in the tile's list order while its marks are walked, with no list gathered first.
    CAttackerMarks::ForEachNewestFirst(pTile, [](SAttackerMark mark, uint32_t)
                                       { mark.GetOwner()->RequestScanInline(false); });
}

void CAttacker::OnGameCreated()
{
    // The slot table is told whether marks exist before the marks' own handler runs, since that
    // handler could change the answer.
    CMarkerTeamSlots::OnGameCreated(CAttackerMarks::AnyMarks());
    CAttackerMarks::OnGameCreated();
    for (int i = 0; i < ASPL_TOTAL; ++i)
        BASE_ASSERT_TEXT(s_aaAttackersPending[i].IsEmpty(), "s_aaAttackersPending[i].IsEmpty()");
    s_bScanning = false;
}

void CAttacker::OnGameDestroyed()
{
    BASE_TRACE(c_nChannel, 3, u"CAttacker::OnGameDestroyed()\n");
    BASE_ASSERT_TEXT(s_aAttackersScanningMultiple.IsEmpty(), "s_aAttackersScanningMultiple.IsEmpty()");
    s_aAttackersScanningMultiple.RemoveAll();
    for (int i = 0; i < ASPL_TOTAL; ++i)
        s_aaAttackersPending[i].RemoveAll();
    s_aDeferred.RemoveAll();
    // A flag left set would send every later request to the deferred list instead of a queue.
    s_bScanning = false;
}

} // namespace Game

namespace Game
{

void InstallTileDangerScore();

namespace
{

void OnRescanWeaponOwnersEvent(void* pTarget, int)
{
    static_cast<CAttackee*>(pTarget)->RescanWeaponOwners();
}

// Ends the wait started by QueueScanUnlessTooSoon. A cast from void* makes no adjustment for base
// classes, so the pointer handed over must have been a CAttacker*, whereas the handler above needs
// a CAttackee*.
void OnAttackerScanEvent(void* pTarget, int)
{
    static_cast<CAttacker*>(pTarget)->RequestScan(false);
}

void RescanTile(CGameTile* pTile)
{
    CAttacker::RescanAttackersOnTile(pTile);
}

} // namespace

// Connects this code to the tick, the tiles and the event table. Until it has run, queued
// attackers are not scanned through the tick hook, and a scheduled c_nAttackerScanEvent does not
// reach its handler; the index must be the one QueueScanUnlessTooSoon schedules with.
void CAttacker::InitAttackerModule()
{
    TickHooks::g_aPreTick[3].pfn = &CAttacker::ScanPendingAttackers;
    g_pfnRescanAttackersOnTile = &RescanTile;
    g_apfnSimpleEventHandlers[c_nRescanWeaponOwnersEvent] = &OnRescanWeaponOwnersEvent;
    g_apfnSimpleEventHandlers[c_nAttackerScanEvent] = &OnAttackerScanEvent;
    InstallTileDangerScore();
    CTaskService::RegisterLoaders();
    InstallAbilityShotCreators();
}

} // namespace Game
