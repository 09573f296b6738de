// A map object as mission scripts see it: a mission object that variables hold by a counted reference.
#pragma once

#include "Game/Mission/MisObject.h"
#include "base/Smart.h"

namespace Game
{

class CMisEntity : public CMisObject, public Base::CRefCounted
{
public:
    const CMisEntity* CastToMisEntityConst() const override { return this; }
    CMisEntity* CastToMisEntity() override { return this; }
    void MakeVariable(SMissionVariable& var, const Base::CString& strName, CMisObject* pOwner) override
    {
        var = SMissionVariable(this, strName, pOwner);
    }
};

} // namespace Game
