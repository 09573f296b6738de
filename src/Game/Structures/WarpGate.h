// CWarpGate: a neutral mission entity (map-object type 3) that links two points of the map.
// Gates come in pairs: a linked pair gives every player's units a zero-cost step between the two
// gate tiles, joins the pipes under both into one pipe network, and each player may use or
// avoid the pair (orders 43 and 44).
//
//   CWarpGate* pA = CWarpGate::CreateNeutral(tiA);
//   CWarpGate* pB = CWarpGate::CreateNeutral(tiB);
//   pB->SetLinkedWarpGate(pA);
//   pA->SetLinkedWarpGate(pB);
//   CWarpGate::LinkPair(pA, pB);   // pipes, pathing, the front end
//
// Every gate lives in one list in creation order, which the stage data saves first. Save
// record: the creation tick (compressed), then the partner's tile in the tile-index stream form
// (-1 when unlinked). Loaded gates are linked once all object lists are read
// (ResolveLoadedLinks).
#pragma once

#include "Game/Mission/MisEntity.h"
#include "base/List.h"
#include "base/Stack.h"

namespace Game
{

class IGamePlayer;
struct SStageLoadParams;

class CWarpGate : public CMisEntity
{
public:
    static constexpr int c_nOrderUse = 43;
    static constexpr int c_nOrderAvoid = 44;
    // The distance of a tile from which no linked gate is known.
    static constexpr float c_fNoGateDistance = 1.0e21f;

    virtual bool IsLinked() const = 0;
    virtual CWarpGate* GetLinkedWarpGate() const = 0;
    // The partner, or null when there is none or the player avoids the gate.
    virtual CWarpGate* GetLinkedWarpGateFor(const IGamePlayer* pPlayer) const = 0;
    virtual bool IsUsedBy(const IGamePlayer* pPlayer) const = 0;
    // Stores the partner (null unlinks) and tells the map.
    virtual void SetLinkedWarpGate(CWarpGate* pGate) = 0;
    // Use or Avoid, issued by the player (a round command names its sender).
    virtual void SubmitUseOrder(int nOrderType, const IGamePlayer* pPlayer) = 0;
    // The ids of the players that avoid the gate, in the order they chose to.
    virtual const Base::TStack<int>& GetAvoidingPlayers() const = 0;
    virtual int GetCreationTick() const = 0;

    static CWarpGate* Create(const SCreateParams& params);
    static CWarpGate* CreateNeutral(STileIndex ti);
    static CMapObj* CreateFromStage(const SStageLoadParams& params);
    // Completes the link of two gates whose partners are set; while the game loads only the
    // distances and the front end's notice.
    static void LinkPair(CWarpGate* pFirst, CWarpGate* pSecond);
    // Links the pairs loaded since the last call, each once.
    static void ResolveLoadedLinks();
    // Empties the list without touching the gates (game teardown).
    static void ClearAllWarpGates();
    static const Base::TList<CWarpGate>& GetAllWarpGates();
    // Every tile's distance from the nearest linked gate, in tile index order.
    static void UpdateTileGateDistances();
    static float GetTileGateDistance(STileIndex ti);
    // The gate on the tile, or null.
    static CWarpGate* FindOnTile(CGameTile* pTile);
    // Installs the partner lookups of the pipes and the pathing (game creation).
    static void InitWarpGateModule();

    const CWarpGate* CastToWarpGate() const override { return this; }
    CWarpGate* CastToWarpGate() override { return this; }

protected:
    CWarpGate() = default;
    ~CWarpGate() override = default;
};

} // namespace Game
