// CMisEntity: the part of a map object that a mission can see: whether the loaded mission tracks
// it (only tracked entities fire region triggers) and its score credit record.
//
//   pObj->InitMisEntity(params);          // in place of InitFromCreateParams
//   if (pObj->IsMissionRegistered()) ...  // attacked triggers, region notices
#pragma once

#include "Game/World/MapObj.h"
#include "Game/Players/CreditRecord.h"
#include "base/Smart.h"

#include <cstdint>

namespace Game
{

class CMisEntity : public virtual CMapObj
{
public:
    // Fills the map-object part from the creation record and decides whether a mission tracks
    // the entity.
    void InitMisEntity(const SCreateParams& params);
    bool IsMissionRegistered() const { return m_bMissionRegistered != 0; }
    CScoreCreditsUser* GetCreditRecord() const { return m_rCreditRecord.Get(); }

    const CMisEntity* CastToMisEntity() const override { return this; }
    CMisEntity* CastToMisEntity() override { return this; }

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
