// IGamePipe and CPipe: the pipe on a tile (type 18, owned by the neutral player), a structure
// that links the pipes on the eight tiles around it, and those at a warp-gate partner or a
// tunnel's far end, into one pipe network. While it stands its tile carries the pipe flag.
// Buildings lay pipes under their tiles and take over the ones already there.
//
//   CPipe* pPipe = CPipe::CreateAt(pTile, nullptr);       // the tile's pipe, made when missing
//
// A new pipe merges the networks of its neighbours into the first one's; a removed pipe splits
// its network (CPipeNetwork::OnPipeRemoved). Joining a network raises the pipe-joined event
// (map-object event 5, no delay).
#pragma once

#include "Game/Structures/Structure.h"

namespace Game
{

class CPipeNetwork;
class IGamePipeNetwork;
class IGameTeam;

class IGamePipe
{
public:
    virtual IGamePipeNetwork* GetGamePipeNetwork() const = 0;

protected:
    ~IGamePipe() = default;
};

class CPipe final : public CStructure, public IGamePipe
{
public:
    // The pipe on the tile, made for the neutral player when there is none; null off the map.
    static CPipe* CreateAt(CGameTile* pTile, CMapObj* pBuilder);
    static CPipe* CreateAtForPlayer(STileIndex ti);
    // A new pipe from a creation record (stage data: the record's stream is read).
    static CPipe* CreateFromRecord(const SCreateParams& params);

    CPipeNetwork* GetPipeNetwork() const { return m_pNetwork; }
    // The network changes under the pipe (merges and splits): no event.
    void SetPipeNetwork(CPipeNetwork* pNetwork) { m_pNetwork = pNetwork; }
    bool IsInPipeNetwork(const CPipeNetwork* pNetwork) const { return m_pNetwork == pNetwork; }
    IGamePipeNetwork* GetGamePipeNetwork() const override;
    bool HasAssetNetworkWithStorage(const IGamePlayer* pPlayer) const;
    bool HasAssetNetworkWithPower(const IGamePlayer* pPlayer) const;
    // Some player of the team has an asset network with power on the pipe's network.
    bool IsTeamPoweredHere(const IGameTeam* pTeam) const;
    // Takes the pipe out of the game; with bLeaveResources its cost stays as a pile. Its network
    // splits or goes.
    void RemovePipe(bool bLeaveResources);

    // The pipe flag follows the pipe from tile to tile.
    void SetTile(CGameTile* pTile) override;
    void Destroy() override;
    // Code 5: the pipe joined its network.
    void OnGameEvent(int nCode) override;
    // "Pipe at (x, y)" or "Pipe at off map".
    Base::CString GetDescription() const override;
    // "Pipe at %s" with the tile as DescribeTilePos gives it (cut at 20), cut as one string of 40.
    void AppendDescription(Base::CTextBuffer& text) const override;

    const CPipe* CastToPipe() const override { return this; }
    CPipe* CastToPipe() override { return this; }
    const IGamePipe* CastToGamePipe() const override { return this; }
    IGamePipe* CastToGamePipe() override { return this; }

private:
    CPipe() = default;
    ~CPipe() override = default;
    void JoinNeighbours();
    void JoinPipeNetwork(CPipeNetwork* pNetwork);
    // Site plans within four tiles that wait for a connection are told to start.
    void WakeSitePlansNear(const STilePos& tpos);
    // The pipe-joined event: plans on the pipe's tile and pipe plans around it whose owner keeps
    // storage on the network are connected; yards around that still gather take the pipe.
    void OnJoined();

    CPipeNetwork* m_pNetwork = nullptr;
};

} // namespace Game
