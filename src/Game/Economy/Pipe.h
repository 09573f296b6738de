// IGamePipe and CPipe: the pipe on a tile (type 18, owned by the neutral player), a structure
// that joins the pipes next to it into one pipe network. A building takes over the pipe on each of
// its tiles and shields it; CreateAt lays one where none is.
//
//   CPipe* pPipe = CPipe::CreateAt(pTile, nullptr);       // the tile's pipe, made when missing
#pragma once

#include "Game/Structures/Structure.h"

namespace Game
{

class CPipeNetwork;
class IGamePipeNetwork;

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
    void SetPipeNetwork(CPipeNetwork* pNetwork) { m_pNetwork = pNetwork; }
    IGamePipeNetwork* GetGamePipeNetwork() const override;
    // Takes the pipe out of the game; with bLeaveResources its cost stays as a pile.
    void RemovePipe(bool bLeaveResources);

    // Joins (or founds) the network of the pipes next to the new tile.
    void SetTile(CGameTile* pTile) override;
    void Destroy() override;

    const CPipe* CastToPipe() const override { return this; }
    CPipe* CastToPipe() override { return this; }
    const IGamePipe* CastToGamePipe() const override { return this; }
    IGamePipe* CastToGamePipe() override { return this; }

private:
    CPipe() = default;
    ~CPipe() override = default;
    void JoinNeighbours();

    CPipeNetwork* m_pNetwork = nullptr;
};

} // namespace Game
