#include "Game/Mission/MisEntity.h"

namespace Game
{

void CMisEntity::InitMisEntity(const SCreateParams& params)
{
    InitFromCreateParams(params);
    // Stand-in: the missions issue registers entities of the tracked types (1, 3 to 6, 9 to 99)
    // with a loaded mission; without missions nothing is tracked.
    m_bMissionRegistered = 0;
}

void CMisEntity::OnMisEntityTileChanged(STileIndex)
{
    // Stand-in: the missions issue tells the regions of a registered entity's move.
}

void CMisEntity::TakeDownMisEntity()
{
    // Stand-in: the missions issue fires the regions' destroy trigger of a registered entity.
}

} // namespace Game
