// IGameAttackee: the part of a map object that can be attacked and killed.
#pragma once

namespace Game
{

class IGameAttackee
{
public:
    virtual float GetHitPoints() const = 0;
    // The object dies.
    virtual void Kill() = 0;

protected:
    ~IGameAttackee() = default;
};

} // namespace Game
