// CAttackerScanner: the scanner of an attacker. It lays an attacker mark (kind 1) on every tile
// of its circle and tells the attacker of each tile that enters or leaves it; the attacker lays
// and drops the marks (CAttacker::OnTileAdded, OnTileRemoved).
#pragma once

#include "Game/World/Scanner.h"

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
    void AddMarkersToTiles(CGameTile* const* apTiles, int cTiles) override;
    void RemoveMarkersFromTiles(CGameTile* const* apTiles, int cTiles) override;
    CAttacker* GetOwner() const { return m_pOwner; }

private:
    CAttacker* m_pOwner;
};

} // namespace Game
