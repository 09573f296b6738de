/*
 * Stores mission variables as a kind tag over one shared 8-byte value, and keeps the global table
 * of them. Constructors and assignment write the tag and value first, then TakeReference counts
 * the object and raises bOwnsReference. Release does nothing unless that flag is up, and must run
 * while nKind and the pointer still describe the old object, so the setters call it before they
 * overwrite either. FindGlobal hands out pointers into the table, while SetGlobal copies its
 * argument in.
 */
#include "Game/Mission/MissionVariable.h"

#include "Game/Mission/MisEntity.h"
#include "Game/Mission/MissionMessage.h"
#include "Game/Mission/Region.h"
#include "Game/Players/Player.h"

namespace Game
{

namespace
{

TMissionVariables& Globals()
{
    static TMissionVariables s_aGlobals;
    return s_aGlobals;
}

} // namespace

SMissionVariable::SMissionVariable(const Base::CString& strName_, double d, CMisObject* pOwner_)
    : strName(strName_), nKind(MV_NUMBER), pOwner(pOwner_), dValue(d)
{
}

SMissionVariable::SMissionVariable(CMisEntity* p, const Base::CString& strName_, CMisObject* pOwner_)
    : strName(strName_), nKind(MV_ENTITY), pOwner(pOwner_), pEntity(p)
{
    TakeReference();
}

SMissionVariable::SMissionVariable(CPlayer* p, const Base::CString& strName_, CMisObject* pOwner_)
    : strName(strName_), nKind(MV_PLAYER), pOwner(pOwner_), pPlayer(p)
{
    TakeReference();
}

SMissionVariable::SMissionVariable(IRegion* p, const Base::CString& strName_, CMisObject* pOwner_)
    : strName(strName_), nKind(MV_REGION), pOwner(pOwner_), pRegion(p)
{
    TakeReference();
}

SMissionVariable::SMissionVariable(CObjective* p, const Base::CString& strName_, CMisObject* pOwner_)
    : strName(strName_), nKind(MV_OBJECTIVE), pOwner(pOwner_), pObjective(p)
{
}

// The member defaults have run by now: bOwnsReference is 0, so the Release inside the assignment
// finds nothing to drop.
SMissionVariable::SMissionVariable(const SMissionVariable& other) { *this = other; }

SMissionVariable& SMissionVariable::operator=(const SMissionVariable& other)
{
    // Without this check, Release could free the object on its last reference and TakeReference
    // would then count a dead one.
    if (this == &other)
        return *this;
    Release();
    strName = other.strName;
    nKind = other.nKind;
    pOwner = other.pOwner;
    dValue = other.dValue; // the whole 8 bytes, whichever member is live
    TakeReference();
    return *this;
}

// Counts a reference only for a non-null entity, region or player. It never drops an old one, so
// callers come here with bOwnsReference at 0; otherwise the earlier reference would be lost.
void SMissionVariable::TakeReference()
{
    if (nKind == MV_ENTITY && pEntity)
        pEntity->AddRef();
    else if (nKind == MV_REGION && pRegion)
        pRegion->AddRef();
    else if (nKind == MV_PLAYER && pPlayer)
        pPlayer->AddRef();
    else
        return;
    bOwnsReference = 1;
}

void SMissionVariable::Release()
{
    if (!bOwnsReference)
        return;
    // The flag falls first, so a repeated call does nothing; the kind and the pointer stay as they
    // were, for the caller to overwrite.
    bOwnsReference = 0;
    if (nKind == MV_ENTITY && pEntity)
        pEntity->Release();
    else if (nKind == MV_REGION && pRegion)
        pRegion->Release();
    else if (nKind == MV_PLAYER && pPlayer)
        pPlayer->Release();
}

void SMissionVariable::SetNumber(double d)
{
    Release();
    nKind = MV_NUMBER;
    dValue = d;
}

void SMissionVariable::SetEntity(CMisEntity* p)
{
    // The new reference comes first, so setting the entity held already keeps it alive.
    if (p)
        p->AddRef();
    Release();
    nKind = MV_ENTITY;
    pEntity = p;
    bOwnsReference = p ? 1 : 0;
}

void SMissionVariable::SetPlayer(CPlayer* p)
{
    if (p)
        p->AddRef();
    Release();
    nKind = MV_PLAYER;
    pPlayer = p;
    bOwnsReference = p ? 1 : 0;
}

void SMissionVariable::SetRegion(IRegion* p)
{
    if (p)
        p->AddRef();
    Release();
    nKind = MV_REGION;
    pRegion = p;
    bOwnsReference = p ? 1 : 0;
}

void SMissionVariable::SetObjective(CObjective* p)
{
    Release();
    nKind = MV_OBJECTIVE;
    pObjective = p;
}

void SMissionVariable::SetKind(int nNewKind)
{
    if (nNewKind == nKind)
        return;
    Release();
    nKind = nNewKind;
}

// Kinds must match, so a number never equals an object; two null values of one kind are equal, but
// two MV_NONE variables are not.
bool SMissionVariable::Equals(const SMissionVariable& other) const
{
    if (nKind != other.nKind || nKind == MV_NONE)
        return false;
    if (nKind == MV_NUMBER)
        return dValue == other.dValue;
    return pEntity == other.pEntity; // the pointer, of whichever kind
}

// Depends on the enum keeping the object kinds together, 1 to 4; the number 0.0 and MV_NONE are
// not null here.
bool SMissionVariable::IsNull() const { return nKind >= MV_ENTITY && nKind <= MV_OBJECTIVE && !pEntity; }

bool SMissionVariable::ToNumber(double& d) const
{
    switch (nKind)
    {
    case MV_NUMBER:
        d = dValue;
        return true;
    case MV_ENTITY:
        d = pEntity ? double(pEntity->GetId()) : 0.0;
        return true;
    case MV_PLAYER:
        d = pPlayer ? double(pPlayer->GetMissionSlot()) : 0.0;
        return true;
    case MV_REGION:
        d = pRegion ? double(pRegion->GetIndex()) : 0.0;
        return true;
    default:
        return false;
    }
}

const char16_t* SMissionVariable::GetKindName(int nKind)
{
    switch (nKind)
    {
    case MV_NUMBER:
        return u"double";
    case MV_ENTITY:
        return u"entity";
    case MV_PLAYER:
        return u"player";
    case MV_REGION:
        return u"region";
    case MV_OBJECTIVE:
        return u"objective";
    default:
        return u"unknown";
    }
}

SMissionVariable* FindVariableOfKind(TMissionVariables& table, const Base::CString& strName, int nKind,
                                     bool bReport)
{
    SMissionVariable* p = table.Find(strName);
    // A missing name returns null without a word even with bReport; the warning is for a kind
    // mismatch alone.
    if (!p || p->nKind == nKind)
        return p;
    if (bReport)
        ShowMissionMessage(MM_RUNNING, u"%s is not the expected variable type", strName.c_str());
    return nullptr;
}

TMissionVariables& GetGlobals() { return Globals(); }

SMissionVariable* FindGlobal(const Base::CString& strName) { return Globals().Find(strName); }

SMissionVariable* FindGlobal(const Base::CString& strName, int nKind, bool bReport)
{
    return FindVariableOfKind(Globals(), strName, nKind, bReport);
}

void SetGlobal(const SMissionVariable& var)
{
    // An existing record is assigned in place, which releases the object it held before.
    if (SMissionVariable* p = Globals().Find(var.strName))
        *p = var;
    else
        Globals().Add(var, var.strName);
}

void ClearGlobals()
{
    Globals().RemoveAll();
}

} // namespace Game
