#include "Game/Combat/AttackGroundFlag.h"

#include "Game/Game.h"
#include "Game/World/MapObj.h"
#include "outside/Base/Assert.h"

namespace Game
{

namespace
{

// Stand-in: the attack-ground flag of the combat subsystem replaces this plain marker.
class CAttackGroundFlag final : public virtual CMapObj
{
public:
    void Destroy() override
    {
        OnDestroy();
        FlagForDeletion();
    }
};

} // namespace

IGameMapObj* CreateTempMapObj_ForOrograph(const STilePos& tpos)
{
    BASE_ASSERT(tpos.IsOnMap());
    if (!tpos.IsOnMap())
        return nullptr;
    CAttackGroundFlag* pFlag = new CAttackGroundFlag();
    const SCreateParams params(MO_SPOT, STileIndex(tpos), CGame::GetNeutralPlayer());
    pFlag->InitFromCreateParams(params);
    pFlag->OnFinishMapObjInit(SFinishInitParams{&params, false});
    return pFlag;
}

} // namespace Game
