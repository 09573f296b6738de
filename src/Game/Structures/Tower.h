// IGameTower: a tower's attack part.
#pragma once

namespace Game
{

class IGameTower
{
public:
    virtual void Attack(int idTarget, bool bReplace) = 0;

protected:
    ~IGameTower() = default;
};

} // namespace Game
