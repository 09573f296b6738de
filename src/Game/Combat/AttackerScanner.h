// CAttackerScanner: the scanner of an attacker. It lays an attacker marker (kind 1) on every
// tile of its circle and tells the attacker of each tile that enters or leaves it; the attacker
// makes and drops the markers (CAttacker::OnTileAdded, OnTileRemoved).
#pragma once

#include "Game/World/Scanner.h"

#include <vector>

namespace Game
{

class CAttacker;
class CAttackerMarker;

constexpr int c_nAttackerMarkerKind = 1;

class CAttackerScanner : public CScanner
{
public:
    explicit CAttackerScanner(CAttacker* pOwner) : m_pOwner(pOwner) {}
    void RemoveMarkerFromTile(CGameTile* pTile) override;
    void AddMarkerToTile(CGameTile* pTile) override;
    void PrefetchTile(CGameTile* pTile) override;
    CAttacker* GetOwner() const { return m_pOwner; }

private:
    CAttacker* m_pOwner;
};

// An attacker's own markers, each in the slot of its tile's position modulo the circle's width,
// so that the attacker finds its marker on a tile at once instead of among every attacker's
// markers there. The tiles marked at any moment lie within one circle (the scanner drops the
// leaving tiles before it marks the entering ones, and re-registers whole), so no two share a
// slot; a marker that finds its slot taken is simply not kept, and the tile's list is walked.
// While every marker is kept, an empty slot proves the tile unmarked.
class CAttackerMarkerSlots
{
public:
    // nRadius: the scanner's radius; the slots are laid out anew whenever none is in use.
    void Add(CAttackerMarker* pMarker, const CGameTile* pTile, int nRadius);
    // The marker in the tile's slot, whichever tile it lies on (to ask for its memory ahead).
    const CAttackerMarker* Peek(const CGameTile* pTile) const
    {
        return m_cUsed == 0 ? nullptr : m_apSlots[size_t(SlotOf(pTile))];
    }
    // The marker kept for the tile, or null; forgets it with bForget.
    CAttackerMarker* Find(CGameTile* pTile, bool bForget);
    CAttackerMarker* Find(CGameTile* pTile) const;
    // A marker that was not kept has left its tile.
    void OnUnkeptRemoved() { --m_cUnkept; }
    // Whether every marker of the attacker is kept, so that Find's null means none.
    bool KeepsAll() const { return m_cUnkept == 0; }

private:
    int SlotOf(const CGameTile* pTile) const;

    std::vector<CAttackerMarker*> m_apSlots;
    int m_nSide = 0;
    int m_cUsed = 0;
    int m_cUnkept = 0;
};

} // namespace Game
