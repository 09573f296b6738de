// CMisEntity: the part of a map object that a mission can see: whether the loaded mission tracks
// it (only tracked entities fire region triggers), its score credit record, and the mission object
// that script variables hold by a counted reference.
//
//   pObj->InitMisEntity(params);          // in place of InitFromCreateParams
//   if (pObj->IsMissionRegistered()) ...  // attacked triggers, region notices
#pragma once

#include "Game/Mission/MisObject.h"
#include "Game/World/MapObj.h"
#include "Game/Players/CreditRecord.h"
#include "base/Smart.h"

#include <cstdint>

namespace Game
{

class CMisEntity : public virtual CMapObj, public CMisObject
{
public:
    // Fills the map-object part from the creation record and decides whether a mission tracks
    // the entity.
    void InitMisEntity(const SCreateParams& params);
    bool IsMissionRegistered() const { return m_bMissionRegistered != 0; }
    CScoreCreditsUser* GetCreditRecord() const { return m_rCreditRecord.Get(); }

    // The map object's type name and the mission object's own name, both reachable.
    using CMapObj::GetName;
    using CMisObject::GetName;

    const CMisEntity* CastToMisEntity() const override { return this; }
    CMisEntity* CastToMisEntity() override { return this; }
    const CMisEntity* CastToMisEntityConst() const override { return this; }
    void MakeVariable(SMissionVariable& var, const Base::CString& strName, CMisObject* pOwner) override
    {
        var = SMissionVariable(this, strName, pOwner);
    }

protected:
    void SetCreditRecord(CScoreCreditsUser* pRecord) { m_rCreditRecord = pRecord; }
    // Tells the regions that the entity moved; nothing while not registered.
    void OnMisEntityTileChanged(STileIndex tiOld);
    // The entity leaves the mission (its destroy trigger); nothing while not registered.
    void TakeDownMisEntity();

private:
    uint8_t m_bMissionRegistered = 0;
    Base::TRef<CScoreCreditsUser> m_rCreditRecord;
};

} // namespace Game
