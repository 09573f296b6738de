#include "Game/Structures/Tower.h"

#include "Game/Combat/Weapon.h"
#include "GameBase/Design.h"
#include "outside/Base/Assert.h"

namespace Game
{

CTower* CTower::Create(const SCreateParams& params, CDesign* pDesign)
{
    CTower* pTower = new CTower();
    // The attacker arms for the owner; the building part then places the tower.
    pTower->SetOwnerPlayer(params.pPlayer);
    pTower->m_rDesign = pDesign;
    BASE_ASSERT_TEXT(pDesign && pDesign->HasWeapon(), "HasWeapon()");
    if (pDesign && pDesign->HasWeapon())
        pTower->SetWeaponDesign(&pDesign->GetWeapon());
    pTower->InitBuilding(params);
    return pTower;
}

void CTower::Attack(int idTarget, bool /*bReplace*/)
{
    if (CMapObj* pObj = CMapObj::LookUpMapObj(idTarget))
        SetPrimaryTargetFromMapObj(pObj);
}

void CTower::SetTile(CGameTile* pTile)
{
    CBuilding::SetTile(pTile);
    OnMoved();
}

void CTower::Activate()
{
    CBuilding::Activate();
}

Base::CString CTower::GetDescription() const
{
    return CBuilding::GetDescription();
}

void CTower::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    FlagForDeletion();
    ClearScan();
    OnDestroyBuilding();
    CMapObj::OnDestroy();
}

} // namespace Game
