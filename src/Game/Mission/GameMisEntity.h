// IGameMisEntity: the face of a mission entity that other libraries (the computer players) read:
// its entity and number variables, and the compact summary of the techs it holds or offers.
//
//   IGameMisEntity* pHolder = nullptr;
//   if (pEntity->GetEntityVariable(u"holder", pHolder) && pHolder) ...
#pragma once

#include "base/CString.h"

namespace Game
{

class CMiniTechSummary;

class IGameMisEntity
{
public:
    // The entity held by the entity variable of the name (null for an empty one); false when
    // there is no such variable. A variable of another kind is reported.
    virtual bool GetEntityVariable(const Base::CString& strName, IGameMisEntity*& pEntity) = 0;
    // False when there is no number variable of the name.
    virtual bool GetNumberVariable(const Base::CString& strName, double& dValue) = 0;
    // Adds what the entity holds or offers; nothing for a plain entity.
    virtual void FillTechSummary(CMiniTechSummary& summary) { (void)summary; }

protected:
    ~IGameMisEntity() = default;
};

} // namespace Game
