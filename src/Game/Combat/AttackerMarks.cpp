// The attacker marks of the tiles and the walks over them.
#include "Game/Combat/AttackerMarks.h"

#include "Game/Combat/Attacker.h"
#include "Game/Combat/MarkerTeamSlots.h"
#include "outside/Base/Assert.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace Game
{

// Stores, per map tile, which attackers watch it, as small marks of an owner handle and a team
// slot. A tile's marks run oldest first: those in its block, a run of lines in the shared
// s_aLines, then the recent ones in the tile's head. An attacker acquires a handle before its
// marks are laid; adding fills the head and spills into blocks that double in size. The head's
// slot mask gathers the teams of its marks, so that enemy checks can often skip reading them.
// Walks for attackers or candidate holders go newest first.
static_assert(CMarkerTeamSlots::c_cSlots <= 1 << SAttackerMark::c_nSlotBits, "every team slot fits a mark");

CAttackerMarks::SHeads CAttackerMarks::s_aHeads;
// Starts with one line that TakeBlock never hands out, so no block begins at index 0.
std::vector<CAttackerMarks::SLine> CAttackerMarks::s_aLines(1);
std::vector<uint32_t> CAttackerMarks::s_aaiFreeBlocks[32];
int64_t CAttackerMarks::s_cMarks = 0;
// Entry 0 is a placeholder: the first handle given is 1, and 0 means an attacker that has none.
std::vector<CAttacker*> CAttackerMarks::s_apOwners(1, nullptr);
std::vector<CAttackerMarks::SOwnerTeam> CAttackerMarks::s_aOwnerTeams(1);
std::vector<uint32_t> CAttackerMarks::s_ahFree;
std::vector<uint32_t> CAttackerMarks::s_anHolderCalls;
uint32_t CAttackerMarks::s_nHolderCall = 0;

uint32_t CAttackerMarks::AcquireHandle(CAttacker* pOwner)
{
    uint32_t h;
    if (!s_ahFree.empty())
    {
        h = s_ahFree.back();
        s_ahFree.pop_back();
        s_apOwners[h] = pOwner;
        // A reused handle must not answer with the team kept for its former owner.
        s_aOwnerTeams[h] = SOwnerTeam();
        return h;
    }
    h = uint32_t(s_apOwners.size());
    BASE_ASSERT_TEXT(h < (1u << (32 - SAttackerMark::c_nSlotBits)), "a handle that fits a mark");
    s_apOwners.push_back(pOwner);
    s_aOwnerTeams.emplace_back();
    return h;
}

// The owner's team is kept with the global team change count it was read at. A change of any team
// outdates every entry, and each is read again when next asked for. The handle must be in use,
// since a released one has a null owner.
const IGameTeam* CAttackerMarks::TeamOfOwner(uint32_t hOwner)
{
    SOwnerTeam& team = s_aOwnerTeams[hOwner];
    const uint64_t nCount = CMapObj::GetTeamChangeCount();
    if (team.nCount != nCount)
    {
        team.pTeam = s_apOwners[hOwner]->GetGameTeam();
        team.nCount = nCount;
    }
#ifndef NDEBUG
    BASE_ASSERT_TEXT(team.pTeam == s_apOwners[hOwner]->GetGameTeam(), "the team kept is the owner's");
#endif
    return team.pTeam;
}

// Handle 0 is passed over, so an attacker that never laid a mark may call this. The handle may go
// to the next attacker that asks, so no mark may still carry it.
void CAttackerMarks::ReleaseHandle(uint32_t hOwner)
{
    if (hOwner == 0 || hOwner >= s_apOwners.size())
        return;
    s_apOwners[hOwner] = nullptr;
    s_ahFree.push_back(hOwner);
}

// A block of class n is 1 << n lines in a row: class 3 is 8 lines. Freed blocks of the same class
// go first; otherwise s_aLines grows at its end, which may move it, so blocks are named by line
// index and pointers into it do not outlive this call.
uint32_t CAttackerMarks::TakeBlock(uint32_t nClass)
{
    BASE_ASSERT_TEXT(nClass <= c_maskClass, "a block class the heads can name");
    std::vector<uint32_t>& aiFree = s_aaiFreeBlocks[nClass];
    if (!aiFree.empty())
    {
        const uint32_t iLine = aiFree.back();
        aiFree.pop_back();
        return iLine;
    }
    const size_t iLine = s_aLines.size();
    BASE_ASSERT_TEXT(iLine + (size_t(1) << nClass) <= c_cLinesNamed, "a block the heads can name");
    s_aLines.resize(iLine + (size_t(1) << nClass));
    return uint32_t(iLine);
}

// The first block is class 0, one line; each later one doubles it. From class 2 to 3, the 4 old
// lines are copied into 8 and the old block is freed for other tiles. The head's cBlock stays as
// it was, since the marks keep their places.
void CAttackerMarks::GrowBlock(STileHead& head)
{
    const bool bHad = head.HasBlock();
    const uint32_t nClass = bHad ? head.Class() + 1 : 0;
    const uint32_t iLine = TakeBlock(nClass);
    if (bHad)
    {
        std::memcpy(&s_aLines[iLine], &s_aLines[head.Line()], sizeof(SLine) << head.Class());
        s_aaiFreeBlocks[head.Class()].push_back(head.Line());
    }
    head.SetBlock(iLine, nClass);
}

// A narrow mark fits the head's 16-bit words, so only the c_cSpill oldest move out to make room. A
// wide one must go to the block, and all recent marks go before it to keep the order by age. With
// 5 marks in the block and 3 recent, a wide mark makes cToBlock 4 and leaves 9 in the block and
// none recent.
void CAttackerMarks::AddSpilling(STileHead& head, SAttackerMark mark)
{
    uint32_t cRecent = head.Recent();
    const bool bNarrow = IsNarrow(mark.GetOwnerHandle());
    const uint32_t cSpill = bNarrow ? c_cSpill : cRecent;
    const uint32_t cToBlock = cSpill + (bNarrow ? 0 : 1);
    BASE_ASSERT_TEXT(!bNarrow || cRecent == c_cRecent, "a narrow mark spills only from a full head");
    BASE_ASSERT_TEXT(uint32_t(head.cBlock) + cToBlock < c_cMarksCounted, "a tile's marks fit its count");
    while (head.cBlock + cToBlock > CapacityOf(head))
        GrowBlock(head);
    // Read after the growing, which may have given the tile another block.
    const uint32_t iLine0 = head.Line();
    for (uint32_t i = 0; i < cSpill; ++i)
        BlockMark(iLine0, head.cBlock + i) = SAttackerMark::FromWord(head.aRecent[i]);
    head.cBlock = uint16_t(head.cBlock + cSpill);
    cRecent -= cSpill;
    if (cSpill != 0)
        std::memmove(&head.aRecent[0], &head.aRecent[cSpill], cRecent * sizeof(head.aRecent[0]));
    if (bNarrow)
        head.aRecent[cRecent++] = uint16_t(mark.nWord);
    else
        BlockMark(iLine0, head.cBlock++) = mark;
    // The recent count shares nBlock with the block's place and class, so it is packed in again
    // above them.
    head.nBlock = (head.nBlock & c_maskBlock) | cRecent << c_nRecentShift;
    head.maskSlots |= 1u << mark.GetTeamSlot();
    ++s_cMarks;
}

void CAttackerMarks::AddGrowing(size_t ti, SAttackerMark mark)
{
    // Sized for the whole map at once, so that later tiles seldom grow it again; a negative tile
    // count is taken as 0.
    GrowHeads(std::max(ti + 1, size_t(std::max(g_cMapTileCount, 0))));
    Add(g_pFirstTile + ti, mark);
}

void CAttackerMarks::GrowHeads(size_t cHeads)
{
    // The mapping is laid on whole huge pages: one more is mapped, and what lies off them given back.
    constexpr size_t c_cbHugePage = size_t(2) << 20;
    // For 5 MB of heads this gives 6 MB, and 8 MB are mapped. If the mapping starts 0.5 MB past a
    // huge page boundary, 1.5 MB are given back in front and 0.5 MB behind.
    const size_t cbHeads = (cHeads * sizeof(STileHead) + c_cbHugePage - 1) & ~(c_cbHugePage - 1);
    void* pMapping =
        mmap(nullptr, cbHeads + c_cbHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Thrown before anything changes, so the old heads stay in use.
    if (pMapping == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t nMapping = uintptr_t(pMapping);
    const uintptr_t nHeads = (nMapping + c_cbHugePage - 1) & ~uintptr_t(c_cbHugePage - 1);
    if (nHeads != nMapping)
        munmap(pMapping, nHeads - nMapping);
    munmap(reinterpret_cast<void*>(nHeads + cbHeads), nMapping + c_cbHugePage - nHeads);
    madvise(reinterpret_cast<void*>(nHeads), cbHeads, MADV_HUGEPAGE);
    STileHead* const pHeads = reinterpret_cast<STileHead*>(nHeads);
    // Heads past the copied ones stay zero, as fresh anonymous memory is; no constructor runs on
    // them.
    if (s_aHeads.cHeads != 0)
        std::memcpy(static_cast<void*>(pHeads), s_aHeads.pHeads, s_aHeads.cHeads * sizeof(STileHead));
    FreeHeads();
    s_aHeads = SHeads{pHeads, cHeads, cbHeads};
}

void CAttackerMarks::FreeHeads()
{
    if (s_aHeads.pHeads != nullptr)
        munmap(s_aHeads.pHeads, s_aHeads.cbMapped);
    s_aHeads = SHeads();
}

// iMark counts oldest first through the block, then the head: with 8 in the block, 10 is
// aRecent[2]. The old slot's bit stays in the mask, as other marks may carry it; MayHoldEnemyOf
// clears it if none does.
void CAttackerMarks::SetTeamSlot(const CGameTile* pTile, uint32_t iMark, int iTeamSlot)
{
    STileHead& head = s_aHeads[IndexOfTile(pTile)];
    SAttackerMark mark = MarkAt(head, iMark);
    mark.SetTeamSlot(iTeamSlot);
    if (iMark < head.cBlock)
        BlockMark(head.Line(), iMark) = mark;
    else
        head.aRecent[iMark - head.cBlock] = uint16_t(mark.nWord);
    head.maskSlots |= 1u << mark.GetTeamSlot();
}

int CAttackerMarks::IndexOf(uint32_t hOwner, const CGameTile* pTile)
{
    const size_t ti = IndexOfTile(pTile);
    if (hOwner == 0 || ti >= s_aHeads.size())
        return -1;
    return IndexIn(s_aHeads[ti], hOwner);
}

// Only the lines that the step will touch are asked for, since the misses in flight are few: a
// mark is laid in the head (a full head's oldest moves to the block, seldom).
void CAttackerMarks::PrefetchForAdd(CGameTile* const* apTiles, int cTiles, const bool* abObjects, bool bHeads)
{
    const STileHead* const pHeads = s_aHeads.data();
    // Without bHeads no index is below 0, so only the objects are asked for.
    const size_t cHeads = bHeads ? s_aHeads.size() : 0;
    for (int i = 0; i < cTiles; ++i)
    {
        const size_t ti = IndexOfTile(apTiles[i]);
        if (ti < cHeads)
            __builtin_prefetch(&pHeads[ti], 1);
        if (abObjects && abObjects[i])
            __builtin_prefetch(&apTiles[i]->GetObjs());
    }
}

void CAttackerMarks::PrefetchForRemove(CGameTile* const* apTiles, int cTiles, bool bNewest, const bool* abObjects)
{
    const STileHead* const pHeads = s_aHeads.data();
    const size_t cHeads = s_aHeads.size();
    const SLine* const pLines = s_aLines.data();
    for (int i = 0; i < cTiles; ++i)
    {
        const size_t ti = IndexOfTile(apTiles[i]);
        if (ti < cHeads)
        {
            __builtin_prefetch(&pHeads[ti], 1);
            // A scanner turning back finds its marks in the head; one going on, the oldest
            // first: the block's lines too, which the marks after it move down in.
            const uint32_t cBlock = bNewest ? 0 : pHeads[ti].cBlock;
            // The guard keeps cBlock - 1 from wrapping. One mark more than a line holds gives 2
            // lines, asked for last to first.
            if (cBlock != 0)
                for (uint32_t iLine = (cBlock - 1) / c_cMarksPerLine + 1; iLine-- > 0;)
                    __builtin_prefetch(&pLines[pHeads[ti].Line() + iLine], 1);
        }
        if (abObjects && abObjects[i])
            __builtin_prefetch(&apTiles[i]->GetObjs());
    }
}

// If pTeam has slot 2, a mask of binary 100 is answered at once, while 110 makes the marks be
// read. Should they all carry slot 2, the mask kept becomes 100 and the next call is quick.
bool CAttackerMarks::MayHoldEnemyOf(const IGameTeam* pTeam, const CGameTile* pTile)
{
    const size_t ti = IndexOfTile(pTile);
    if (ti >= s_aHeads.size())
        return false;
    // Marks of pTeam's own slot alone (or none) ask only pTeam, which is there to be asked: the
    // marks need not be read. Slots of marks gone may name teams gone, so any other mix asks
    // only the slots that the marks carry.
    STileHead& headKept = s_aHeads[ti];
    const uint32_t maskMaybe = headKept.maskSlots;
    const int iOwnSlot = CMarkerTeamSlots::FindSlot(pTeam);
    if (iOwnSlot >= 0 && (maskMaybe & ~(1u << iOwnSlot)) == 0)
        return CMarkerTeamSlots::AnyHostileTo(pTeam, maskMaybe);
    uint32_t maskSlots = 0;
    for (uint32_t i = 0; i < headKept.cBlock; ++i)
        maskSlots |= 1u << BlockMark(headKept.Line(), i).GetTeamSlot();
    for (uint32_t i = 0; i < headKept.Recent(); ++i)
        maskSlots |= 1u << SAttackerMark::FromWord(headKept.aRecent[i]).GetTeamSlot();
    BASE_ASSERT_TEXT((maskSlots & ~maskMaybe) == 0, "every slot a mark carries has its bit");
    // The bits of slots gone go with this walk.
    headKept.maskSlots = maskSlots;
    return CMarkerTeamSlots::AnyHostileTo(pTeam, maskSlots);
}

void CAttackerMarks::CollectAttackers(const CGameTile* pTile, Base::TList<CAttacker>& aAttackers)
{
    ForEachNewestFirst(pTile, [&](SAttackerMark mark, uint32_t) { aAttackers.Add(mark.GetOwner()); });
}

void CAttackerMarks::CollectCandidateHolders(CAttackee* pHeld, const CGameTile* pTile, Base::TList<CAttacker>& aAttackers)
{
    auto holds = [pHeld](CAttacker* pAttacker, uint32_t) { return pAttacker->IsCandidate(pHeld); };
    // While some holder keeps a candidate that is gone, the object's holder list cannot be relied
    // on, so each attacker on the tile is asked for its own set.
    if (CAttacker::AnyCandidateGone())
    {
        CollectAttackersIf(pTile, aAttackers, holds);
        return;
    }
    // The holders' handles are flagged with this call's number, then the tile's marks are walked
    // once in list order for the flagged: each holder's own search of the marks is spared.
    const Base::TList<CAttacker>& aHolders = pHeld->GetCandidateHolders();
    const int cBefore = aAttackers.Count();
    if (!aHolders.IsEmpty())
    {
        // Flags of earlier calls need no clearing, as their numbers differ: in call 7 an entry
        // left at 6 does not match. When the counter wraps to 0, old entries could match again, so
        // all are reset and counting restarts at 1.
        if (++s_nHolderCall == 0)
        {
            std::fill(s_anHolderCalls.begin(), s_anHolderCalls.end(), 0);
            s_nHolderCall = 1;
        }
        // Every handle given so far needs an entry, both for flagging and for the lookup in the
        // walk.
        if (s_anHolderCalls.size() < s_apOwners.size())
            s_anHolderCalls.resize(s_apOwners.size(), 0);
        for (int i = 0; i < aHolders.Count(); ++i)
            s_anHolderCalls[aHolders[i]->GetMarksHandle()] = s_nHolderCall;
        // Handle 0 names no mark.
        s_anHolderCalls[0] = 0;
        ForEachNewestFirst(pTile, [&](SAttackerMark mark, uint32_t) {
            if (s_anHolderCalls[mark.GetOwnerHandle()] == s_nHolderCall)
                aAttackers.Add(mark.GetOwner());
        });
    }
#ifndef NDEBUG
    Base::TList<CAttacker> aWalked;
    CollectAttackersIf(pTile, aWalked, holds);
    BASE_ASSERT_TEXT(aWalked.Count() == aAttackers.Count() - cBefore, "holders match the tile's list");
    for (int i = 0; i < aWalked.Count() && i + cBefore < aAttackers.Count(); ++i)
        BASE_ASSERT_TEXT(aWalked[i] == aAttackers[i + cBefore], "holders in the tile's list order");
#else
    (void)cBefore;
#endif
}

void CAttackerMarks::OnGameCreated()
{
    // Marks still laid need their heads and lines, so nothing is dropped while any remain.
    // Otherwise heads, lines and free lists go together, because heads and free lists name lines
    // by index. Handles are left alone, so attackers may keep theirs.
    if (s_cMarks != 0)
        return;
    FreeHeads();
    s_aLines.assign(1, SLine());
    s_aLines.shrink_to_fit();
    for (std::vector<uint32_t>& aiFree : s_aaiFreeBlocks)
    {
        aiFree.clear();
        aiFree.shrink_to_fit();
    }
}

} // namespace Game
