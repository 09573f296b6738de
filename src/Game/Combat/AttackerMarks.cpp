// The attacker marks of the tiles and the walks over them.
#include "Game/Combat/AttackerMarks.h"

#include "Game/Combat/Attacker.h"
#include "Game/Combat/MarkerTeamSlots.h"
#include "outside/Base/Assert.h"

#include <algorithm>
#include <cstdint>
#include <emmintrin.h>
#include <utility>

namespace Game
{

static_assert(CMarkerTeamSlots::c_cSlots <= 1 << SAttackerMark::c_nSlotBits, "every team slot fits a mark");

std::vector<CAttackerMarks::STileMarks> CAttackerMarks::s_aTiles;
std::vector<uint16_t> CAttackerMarks::s_amaskSlots;
int64_t CAttackerMarks::s_cMarks = 0;
std::vector<CAttacker*> CAttackerMarks::s_apOwners(1, nullptr);
std::vector<uint32_t> CAttackerMarks::s_ahFree;

uint32_t CAttackerMarks::AcquireHandle(CAttacker* pOwner)
{
    uint32_t h;
    if (!s_ahFree.empty())
    {
        h = s_ahFree.back();
        s_ahFree.pop_back();
        s_apOwners[h] = pOwner;
        return h;
    }
    h = uint32_t(s_apOwners.size());
    BASE_ASSERT_TEXT(h < (1u << (32 - SAttackerMark::c_nSlotBits)), "a handle that fits a mark");
    s_apOwners.push_back(pOwner);
    return h;
}

void CAttackerMarks::ReleaseHandle(uint32_t hOwner)
{
    if (hOwner == 0 || hOwner >= s_apOwners.size())
        return;
    s_apOwners[hOwner] = nullptr;
    s_ahFree.push_back(hOwner);
}

void CAttackerMarks::Add(const CGameTile* pTile, SAttackerMark mark)
{
    const size_t ti = IndexOfTile(pTile);
    if (ti >= s_aTiles.size())
    {
        s_aTiles.resize(std::max(ti + 1, size_t(std::max(g_cMapTileCount, 0))));
        s_amaskSlots.resize(s_aTiles.size(), 0);
    }
    std::vector<SAttackerMark>& aMarks = s_aTiles[ti].aMarks;
    // A watched tile soon has several watchers: skip the smallest steps of the array's growth.
    if (aMarks.capacity() == 0)
        aMarks.reserve(8);
    aMarks.push_back(mark);
    s_amaskSlots[ti] |= uint16_t(1u << mark.GetTeamSlot());
    ++s_cMarks;
}

void CAttackerMarks::SetTeamSlot(const CGameTile* pTile, uint32_t iMark, int iTeamSlot)
{
    const size_t ti = IndexOfTile(pTile);
    s_aTiles[ti].aMarks[iMark].SetTeamSlot(iTeamSlot);
    s_amaskSlots[ti] |= uint16_t(1u << s_aTiles[ti].aMarks[iMark].GetTeamSlot());
}

void CAttackerMarks::Remove(const CGameTile* pTile, uint32_t iMark)
{
    const size_t ti = IndexOfTile(pTile);
    STileMarks& marks = s_aTiles[ti];
    BASE_ASSERT_TEXT(iMark < marks.aMarks.size() && !marks.aMarks[iMark].IsHole(), "a mark to remove");
    marks.aMarks[iMark] = SAttackerMark();
    if (marks.cHoles++ == 0 || iMark < marks.iFirstHole)
        marks.iFirstHole = iMark;
    --s_cMarks;
    while (!marks.aMarks.empty() && marks.aMarks.back().IsHole())
    {
        marks.aMarks.pop_back();
        --marks.cHoles;
    }
    if (marks.aMarks.empty())
        s_amaskSlots[ti] = 0;
    else if (size_t(marks.cHoles) * 2 > marks.aMarks.size())
        SqueezeOutHoles(marks);
}

void CAttackerMarks::SqueezeOutHoles(STileMarks& marks)
{
    std::vector<SAttackerMark>& aMarks = marks.aMarks;
    size_t iTo = marks.iFirstHole;
    for (size_t iFrom = iTo + 1; iFrom < aMarks.size(); ++iFrom)
    {
        if (!aMarks[iFrom].IsHole())
            aMarks[iTo++] = aMarks[iFrom];
    }
    aMarks.resize(iTo);
    marks.cHoles = 0;
}

int CAttackerMarks::IndexOf(uint32_t hOwner, const CGameTile* pTile)
{
    const size_t ti = IndexOfTile(pTile);
    if (hOwner == 0 || ti >= s_aTiles.size())
        return -1;
    // The marks laid last are the likeliest to leave first: a unit pacing back and forth drops
    // the edge it marked a tick ago. Eight marks, then four, are compared at once (the owner has
    // one mark on a tile, so any match is it).
    const std::vector<SAttackerMark>& aMarks = s_aTiles[ti].aMarks;
    const SAttackerMark* pMarks = aMarks.data();
    const uint32_t nKey = hOwner << SAttackerMark::c_nSlotBits;
    const __m128i vKey = _mm_set1_epi32(int(nKey));
    const __m128i vOwnerBits = _mm_set1_epi32(int(~SAttackerMark::c_maskSlot));
    // Bit j for each of the four marks from pFirst on whose owner is hOwner.
    auto hits = [&](const SAttackerMark* pFirst) {
        const __m128i vMarks = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pFirst));
        return unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(vMarks, vOwnerBits), vKey))));
    };
    size_t i = aMarks.size();
    for (; i >= 8; i -= 8)
    {
        // The upper four in bits 4-7, so that the highest bit set is the newest match.
        const unsigned nHits = hits(pMarks + i - 8) | hits(pMarks + i - 4) << 4;
        if (nHits != 0)
            return int(i) - 8 + (31 - __builtin_clz(nHits));
    }
    for (; i >= 4; i -= 4)
    {
        const unsigned nHits = hits(pMarks + i - 4);
        if (nHits != 0)
            return int(i) - 4 + __builtin_ctz(nHits);
    }
    while (i-- > 0)
        if (pMarks[i].GetOwnerHandle() == hOwner)
            return int(i);
    return -1;
}

void CAttackerMarks::Prefetch(const CGameTile* pTile)
{
    // The array's newest lines too, where a walk for an own mark starts: the look at its size
    // waits for nothing else, so the scanner's pass over a step's tiles overlaps the misses.
    const size_t ti = IndexOfTile(pTile);
    if (ti >= s_aTiles.size())
        return;
    const std::vector<SAttackerMark>& aMarks = s_aTiles[ti].aMarks;
    const size_t cLines = std::min<size_t>(4, (aMarks.size() * sizeof(SAttackerMark) + 63) / 64);
    const uintptr_t nEnd = reinterpret_cast<uintptr_t>(aMarks.data() + aMarks.size());
    for (size_t i = 0; i < cLines; ++i)
        __builtin_prefetch(reinterpret_cast<const void*>(nEnd - 64 * (i + 1)), 1);
}

bool CAttackerMarks::MayHoldEnemyOf(const IGameTeam* pTeam, const CGameTile* pTile)
{
    const size_t ti = IndexOfTile(pTile);
    if (ti >= s_aTiles.size())
        return false;
    // Marks of pTeam's own slot alone (or none) ask only pTeam, which is there to be asked: the
    // marks need not be read. Slots of marks gone may name teams gone, so any other mix asks
    // only the slots that the marks carry.
    const uint32_t maskMaybe = s_amaskSlots[ti];
    const int iOwnSlot = CMarkerTeamSlots::FindSlot(pTeam);
    if (iOwnSlot >= 0 && (maskMaybe & ~(1u << iOwnSlot)) == 0)
        return CMarkerTeamSlots::AnyHostileTo(pTeam, maskMaybe);
    uint32_t maskSlots = 0;
    for (const SAttackerMark mark : s_aTiles[ti].aMarks)
        if (!mark.IsHole())
            maskSlots |= 1u << mark.GetTeamSlot();
    BASE_ASSERT_TEXT((maskSlots & ~maskMaybe) == 0, "every slot a mark carries has its bit");
    // The bits of slots gone go with this walk.
    s_amaskSlots[ti] = uint16_t(maskSlots);
    return CMarkerTeamSlots::AnyHostileTo(pTeam, maskSlots);
}

void CAttackerMarks::CollectAttackers(const CGameTile* pTile, Base::TList<CAttacker>& aAttackers)
{
    ForEachNewestFirst(pTile, [&](SAttackerMark mark, uint32_t) { aAttackers.Add(mark.GetOwner()); });
}

void CAttackerMarks::CollectCandidateHolders(CAttackee* pHeld, const CGameTile* pTile, Base::TList<CAttacker>& aAttackers)
{
    auto holds = [pHeld](CAttacker* pAttacker) { return pAttacker->IsCandidate(pHeld); };
    if (CAttacker::AnyCandidateGone())
    {
        CollectAttackersIf(pTile, aAttackers, holds);
        return;
    }
    // Each holder with a mark here, put in the list's order (the newest mark, the highest
    // index, first).
    static std::vector<std::pair<int, CAttacker*>> s_aFound;
    s_aFound.clear();
    const Base::TList<CAttacker>& aHolders = pHeld->GetCandidateHolders();
    for (int i = 0; i < aHolders.Count(); ++i)
        if (const int iMark = aHolders[i]->FindOwnMark(pTile); iMark >= 0)
            s_aFound.emplace_back(iMark, aHolders[i]);
    std::sort(s_aFound.begin(), s_aFound.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const int cBefore = aAttackers.Count();
    for (const auto& found : s_aFound)
        aAttackers.Add(found.second);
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
    if (s_cMarks != 0)
        return;
    s_aTiles.clear();
    s_aTiles.shrink_to_fit();
    s_amaskSlots.clear();
    s_amaskSlots.shrink_to_fit();
}

} // namespace Game
