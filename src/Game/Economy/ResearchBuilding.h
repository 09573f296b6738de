// IGameResearchBuilding: a building with a queue of research or production items.
#pragma once

namespace Game
{

class IGameResearchBuilding
{
public:
    virtual void CancelQueuedItem(int iItem, bool bFlag) = 0;

protected:
    ~IGameResearchBuilding() = default;
};

} // namespace Game
