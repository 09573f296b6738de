// The attacker marks of the tiles and the walks over them.
#include "Game/Combat/AttackerMarks.h"

#include "Game/Combat/Attacker.h"
#include "outside/Base/Assert.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace Game
{

std::vector<CAttackerMarks::STileMarks> CAttackerMarks::s_aTiles;
int64_t CAttackerMarks::s_cMarks = 0;

void CAttackerMarks::Add(const CGameTile* pTile, const SAttackerMark& mark)
{
    const size_t ti = size_t(int(pTile->GetTileIndex()));
    if (ti >= s_aTiles.size())
        s_aTiles.resize(std::max(ti + 1, size_t(std::max(g_cMapTileCount, 0))));
    std::vector<SAttackerMark>& aMarks = s_aTiles[ti].aMarks;
    aMarks.push_back(mark);
    ++s_cMarks;
}

void CAttackerMarks::Remove(const CGameTile* pTile, uint32_t iMark)
{
    STileMarks& marks = Of(pTile);
    BASE_ASSERT_TEXT(iMark < marks.aMarks.size() && marks.aMarks[iMark].pOwner, "a mark to remove");
    marks.aMarks[iMark].pOwner = nullptr;
    if (marks.cHoles++ == 0 || iMark < marks.iFirstHole)
        marks.iFirstHole = iMark;
    --s_cMarks;
    while (!marks.aMarks.empty() && !marks.aMarks.back().pOwner)
    {
        marks.aMarks.pop_back();
        --marks.cHoles;
    }
    if (size_t(marks.cHoles) * 2 > marks.aMarks.size())
        SqueezeOutHoles(marks);
}

void CAttackerMarks::SqueezeOutHoles(STileMarks& marks)
{
    std::vector<SAttackerMark>& aMarks = marks.aMarks;
    size_t iTo = marks.iFirstHole;
    for (size_t iFrom = iTo + 1; iFrom < aMarks.size(); ++iFrom)
    {
        if (aMarks[iFrom].pOwner)
            aMarks[iTo++] = aMarks[iFrom];
    }
    aMarks.resize(iTo);
    marks.cHoles = 0;
}

int CAttackerMarks::IndexOf(const CAttacker* pOwner, const CGameTile* pTile)
{
    const size_t ti = size_t(int(pTile->GetTileIndex()));
    if (ti >= s_aTiles.size())
        return -1;
    // The marks laid last are the likeliest to leave first: a unit pacing back and forth drops
    // the edge it marked a tick ago.
    const std::vector<SAttackerMark>& aMarks = s_aTiles[ti].aMarks;
    for (size_t i = aMarks.size(); i-- > 0;)
        if (aMarks[i].pOwner == pOwner)
            return int(i);
    return -1;
}

void CAttackerMarks::Prefetch(const CGameTile* pTile)
{
    // The array's newest lines too, where a walk for an own mark starts: the look at its size
    // waits for nothing else, so the scanner's pass over a step's tiles overlaps the misses.
    const size_t ti = size_t(int(pTile->GetTileIndex()));
    if (ti >= s_aTiles.size())
        return;
    const std::vector<SAttackerMark>& aMarks = s_aTiles[ti].aMarks;
    const size_t cLines = std::min<size_t>(4, (aMarks.size() * sizeof(SAttackerMark) + 63) / 64);
    const uintptr_t nEnd = reinterpret_cast<uintptr_t>(aMarks.data() + aMarks.size());
    for (size_t i = 0; i < cLines; ++i)
        __builtin_prefetch(reinterpret_cast<const void*>(nEnd - 64 * (i + 1)), 1);
}

void CAttackerMarks::CollectAttackers(const CGameTile* pTile, Base::TList<CAttacker>& aAttackers)
{
    ForEachNewestFirst(pTile, [&](const SAttackerMark& mark, uint32_t) { aAttackers.Add(mark.pOwner); });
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
}

} // namespace Game
