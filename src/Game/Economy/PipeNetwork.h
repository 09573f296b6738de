// IGamePipeNetwork and CPipeNetwork: the pipes joined tile to tile (4-neighbours), with the asset
// network each player has on them. A pipe laid next to pipes of two networks joins them: the
// first takes the other's pipes, and each player's buildings move to the player's network there
// (one transfer each), with the resources.
//
//   CAssetNetwork* pNet = pPipe->GetPipeNetwork()->GetOrCreateAssetNetwork(pPlayer);
//
// A network lives while it has pipes. Stand-in: splitting a network when a pipe in its middle
// goes (Economy II); until then a network only grows and joins.
#pragma once

#include "GameBase/GameObj.h"
#include "base/List.h"

namespace Game
{

class CAssetNetwork;
class CPipe;
class IGamePlayer;

class IGamePipeNetwork
{
public:
    // The player's asset network here, made on first use.
    virtual CAssetNetwork* GetOrCreateAssetNetwork(IGamePlayer* pPlayer) = 0;
    // The player's asset network here, or null.
    virtual CAssetNetwork* GetAssetNetwork(const IGamePlayer* pPlayer) const = 0;

protected:
    ~IGamePipeNetwork() = default;
};

class CPipeNetwork final : public CGameObj, public IGamePipeNetwork
{
public:
    static CPipeNetwork* Create();
    // Game creation: numbering starts again at 1.
    static void ResetNumbering();

    int GetNumber() const { return m_nNumber; }
    Base::CString GetDescription() const override;
    const Base::TList<CPipe>& GetPipes() const { return m_aPipes; }
    const Base::TList<CAssetNetwork>& GetAssetNetworks() const { return m_aAssetNetworks; }

    CAssetNetwork* GetOrCreateAssetNetwork(IGamePlayer* pPlayer) override;
    CAssetNetwork* GetAssetNetwork(const IGamePlayer* pPlayer) const override;
    // The owner let the network go (the player leaves the game).
    void RemoveAssetNetwork(CAssetNetwork* pNetwork);

    void AddPipe(CPipe* pPipe);
    // The last pipe takes the network with it.
    void RemovePipe(CPipe* pPipe);
    // Takes over the other network's pipes and asset networks; the other goes.
    void Absorb(CPipeNetwork* pOther);

private:
    CPipeNetwork() = default;
    ~CPipeNetwork() override = default;
    void Release();
    // The buildings and resources of the other player's network move into this one's.
    static void MergeAssetNetwork(CAssetNetwork* pInto, CAssetNetwork* pFrom);

    int m_nNumber = 0;
    Base::TList<CPipe> m_aPipes;
    Base::TList<CAssetNetwork> m_aAssetNetworks;
};

} // namespace Game
