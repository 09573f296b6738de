// IPlayerListener: what a player tells the objects that listen to it (CPlayer::AddListener).
#pragma once

namespace Game
{

class CAssetNetwork;
class IGamePlayer;

class IPlayerListener
{
public:
    // A spend from the network failed; each shortfall is asked minus stored (0 or less when that
    // resource sufficed), in the order grunk, people, gas.
    virtual void OnNotEnoughResources(IGamePlayer* pPlayer, CAssetNetwork* pNetwork, int nGrunk, int nPeople,
                                      int nGas) = 0;

protected:
    ~IPlayerListener() = default;
};

} // namespace Game
