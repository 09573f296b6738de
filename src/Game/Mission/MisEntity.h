// CMisEntity: the part of a map object that a mission can see: whether the loaded mission tracks
// it (only tracked entities fire region triggers), its score credit record, and the mission object
// that script variables hold by a counted reference.
//
//   pObj->InitMisEntity(params);          // in place of InitFromCreateParams
//   if (pObj->IsMissionRegistered()) ...  // damage triggers, region notices
//
// Tracked are the mission-entity types (1 unit, 3 to 6, 9 to 99) made while a mission exists and
// no saved object is being restored. A tracked entity fires the regions' create trigger by a
// zero-delay simple event, tells them of every tile change and fires their destroy trigger.
#pragma once

#include "Game/Mission/GameMisEntity.h"
#include "Game/Mission/MisObject.h"
#include "Game/Players/CreditRecord.h"
#include "Game/World/MapObj.h"
#include "base/Smart.h"

#include <cstdint>

namespace Game
{

class CMisEntity : public virtual CMapObj, public CMisObject, public IGameMisEntity
{
public:
    // Fills the map-object part from the creation record and decides whether a mission tracks
    // the entity.
    void InitMisEntity(const SCreateParams& params);
    bool IsMissionRegistered() const { return m_bMissionRegistered != 0; }
    CScoreCreditsUser* GetCreditRecord() const { return m_rCreditRecord.Get(); }
    static bool IsMissionEntityType(MO_TYPE type);
    // Set by loaders around restoring saved objects: those are never tracked.
    static void SetRestoring(bool bRestoring);

    // Moves the map object, then tells the regions.
    void SetTile(CGameTile* pTile) override;
    // The region upkeep for classes that move their map object themselves.
    void OnTileChanged(CGameTile* pNew, CGameTile* pOld);
    // The regions' destroy trigger; nothing while not registered.
    void FireDestroyTrigger();
    // The regions' damage triggers may change the damage (a tracked entity only).
    void RunDamageTriggers(float& fDamage, CMapObj* pSource);
    // The other is a different entity of the same team.
    bool IsTeammateOf(const CMisEntity* pOther) const;
    // The entity counts as idle unless its class has work of its own.
    virtual bool IsIdle() const { return true; }

    // The map object's type name and the mission object's own name, both reachable.
    using CMapObj::GetName;
    using CMisObject::GetName;

    // IGameMisEntity
    bool GetEntityVariable(const Base::CString& strName, IGameMisEntity*& pEntity) override;
    bool GetNumberVariable(const Base::CString& strName, double& dValue) override;
    const IGameMisEntity* CastToGameMisEntity() const override { return this; }
    IGameMisEntity* CastToGameMisEntity() override { return this; }

    // CMisObject
    void OnVariableChanged(const SMissionVariable& varNew, const SMissionVariable* pvarOld) override;
    const CMisEntity* CastToMisEntity() const override { return this; }
    CMisEntity* CastToMisEntity() override { return this; }
    const CMisEntity* CastToMisEntityConst() const override { return this; }
    void MakeVariable(SMissionVariable& var, const Base::CString& strName, CMisObject* pOwner) override
    {
        var = SMissionVariable(this, strName, pOwner);
    }

    // The fire of the create trigger, once the object is complete (simple event kind 22).
    static void OnCreatedEvent(void* pObj, int nValue);

protected:
    ~CMisEntity() override;
    void SetCreditRecord(CScoreCreditsUser* pRecord) { m_rCreditRecord = pRecord; }
    // Tells the regions that the entity moved from the tile of tiOld; nothing while not registered.
    void OnMisEntityTileChanged(STileIndex tiOld);
    // The entity leaves the mission: a carrier drops what it carries, then the destroy trigger.
    void TakeDownMisEntity();

private:
    uint8_t m_bMissionRegistered = 0;
    Base::TRef<CScoreCreditsUser> m_rCreditRecord;
};

} // namespace Game
