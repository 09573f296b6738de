// CAttackerScanner: the scanner of an attacker. It lays an attacker mark (kind 1) on every tile
// of its circle and tells the attacker of each tile that enters or leaves it; the attacker lays
// and drops the marks (CAttacker::OnTileAdded, OnTileRemoved).
#pragma once

#include "Game/World/Scanner.h"

#include <cstdint>
#include <vector>

namespace Game
{

class CAttacker;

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

constexpr uint32_t c_iUnkeptMark = UINT32_MAX;

// An attacker's own marks (CAttackerMarks), each kept in the slot of its tile's position modulo
// the circle's width, so that the attacker finds its mark on a tile at once instead of among
// every attacker's marks there. The tiles marked at any moment lie within one circle (the
// scanner drops the leaving tiles before it marks the entering ones, and re-registers whole), so
// no two share a slot; a mark that finds its slot taken is simply not kept, and the tile's marks
// are walked. While every mark is kept, an empty slot proves the tile unmarked.
class CAttackerMarkerSlots
{
public:
    // The slot for a mark about to be laid on the tile, or c_iUnkeptMark when it is taken;
    // nRadius: the scanner's radius; the slots are laid out anew whenever none is in use.
    uint32_t Claim(const CGameTile* pTile, int nRadius);
    // The claimed slot keeps the mark of that index in the tile's array.
    void Keep(uint32_t iSlot, const CGameTile* pTile, uint32_t iMark);
    // The kept mark now lies at another index of its tile's array.
    void OnMarkMoved(uint32_t iSlot, uint32_t iMark) { m_aSlots[iSlot].iMark = iMark; }
    // The index of the mark kept for the tile, or -1; forgets it with bForget.
    int Find(const CGameTile* pTile, bool bForget);
    int Find(const CGameTile* pTile) const;
    // Asks for the memory of the tile's slot ahead.
    void Prefetch(const CGameTile* pTile) const
    {
        if (m_cUsed != 0)
            __builtin_prefetch(&m_aSlots[size_t(SlotOf(pTile))], 1);
    }
    // A mark that was not kept has left its tile.
    void OnUnkeptRemoved() { --m_cUnkept; }
    // Whether every mark of the attacker is kept, so that Find's -1 means none.
    bool KeepsAll() const { return m_cUnkept == 0; }

private:
    struct SSlot
    {
        int32_t ti = -1; // the tile whose mark the slot keeps; -1 for none
        uint32_t iMark = 0;
    };

    int SlotOf(const CGameTile* pTile) const;

    std::vector<SSlot> m_aSlots;
    int m_nSide = 0;
    int m_cUsed = 0;
    int m_cUnkept = 0;
};

} // namespace Game
