// Precipitation: at intervals the map is covered with a grid of precipitation objects, each
// standing for a square block of tiles through map-object links, and later cleared again. One
// system at most per game, driven by the time line.
#pragma once

#include "Game/GameHooks.h"
#include "Game/World/MapObj.h"
#include "base/List.h"

namespace Game
{

class CPrecipitationImpl final : public virtual CMapObj
{
public:
    void Init(STileIndex ti, int nBlockSize);
    void Destroy() override;
    Base::CString GetDescription() const override;
    int GetCreationTick() const { return m_tickCreated; }
    const Base::TList<CMapObj>& GetLinks() const { return m_aLinks; }

private:
    int m_tickCreated = 0;
    Base::TList<CMapObj> m_aLinks;
};


// Nothing happens for a duration below 1 or with "-fastload"; a pause of 0 or less lays the grid
// once and keeps it.
void InitializePrecipitationSystem(int nSpacing, int ticksDuration, int ticksPause, float fRandomFactor);
void RemovePrecipitationSystem();
// The objects laid now; empty while the map is clear or without a system.
const Base::TList<CPrecipitationImpl>* GetPrecipitationObjects();

} // namespace Game
