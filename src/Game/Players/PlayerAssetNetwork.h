// IPlayerAssetNetwork: what a player reads of each of its asset networks. The asset networks
// implement it and join their owner's list (CPlayer::AddAssetNetwork) while they exist; the
// statistics sample their power through it.
#pragma once

namespace Game
{

class IPlayerAssetNetwork
{
public:
    // The network's power system: the most its plants give, what its buildings ask for, what it
    // takes from team mates and what it offers them.
    virtual int GetPowerMax() const = 0;
    virtual int GetPowerRequested() const = 0;
    virtual int GetPowerLeeched() const = 0;
    virtual int GetPowerShared() const = 0;

protected:
    ~IPlayerAssetNetwork() = default;
};

} // namespace Game
