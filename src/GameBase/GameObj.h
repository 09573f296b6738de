// CGameObj: the reference-counted base of every object of the simulation, with late deletion.
// An object is never deleted where it is destroyed: FlagForDeletion queues it, its back pointers
// clear at once and its deletion listeners hear of it; FlushGarbage later gives back the queue's
// reference, at a safe point (the start of a tick, the end of DestroyGame).
//
//   pTask->FlagForDeletion();      // IsFlaggedForDeletion() is true from now on
//   CGameObj::FlushGarbage();      // deleted here unless someone else still holds a reference
#pragma once

#include "base/CString.h"
#include "outside/Base/Printf.h"
#include "base/List.h"
#include "base/Smart.h"
#include "Game/World/MapObjType.h"

#include <vector>

namespace Base
{
class CInStream;
class COutStream;
} // namespace Base

namespace Game
{

// The interfaces and classes a game object may be asked for; each class that is one answers
// its own cast, every other object answers null.
#define GAME_OBJ_CASTS(X)                                                                                    \
    X(CastToGameMapObj, IGameMapObj)                                                                         \
    X(CastToGameMisEntity, IGameMisEntity)                                                                   \
    X(CastToGameAttackee, IGameAttackee)                                                                     \
    X(CastToGameAttacker, IGameAttacker)                                                                     \
    X(CastToGameStructure, IGameStructure)                                                                   \
    X(CastToGameUnit, IGameUnit)                                                                             \
    X(CastToGameStructureExtension, IGameStructureExtension)                                                 \
    X(CastToGameSitePlan, IGameSitePlan)                                                                     \
    X(CastToGameResearchSite, IGameResearchSite)                                                             \
    X(CastToGameBuilding, IGameBuilding)                                                                     \
    X(CastToGameResearchBuilding, IGameResearchBuilding)                                                     \
    X(CastToGameFactory, IGameFactory)                                                                       \
    X(CastToGameRemoteViewing, IGameRemoteViewing)                                                           \
    X(CastToGameTower, IGameTower)                                                                           \
    X(CastToGameTunnelGate, IGameTunnelGate)                                                                 \
    X(CastToType17, CGameObj)                                                                                \
    X(CastToGameGrunk, IGameGrunk)                                                                           \
    X(CastToGameHut, IGameHut)                                                                               \
    X(CastToGameDock, IGameDock)                                                                             \
    X(CastToGamePipe, IGamePipe)                                                                             \
    X(CastToDesigned, IDesigned)                                                                             \
    X(CastToGameHealer, IGameHealer)                                                                         \
    X(CastToHealer, CHealer)                                                                                 \
    X(CastToUpgrader, CUpgrader)                                                                             \
    X(CastToMapObj, CMapObj)                                                                                 \
    X(CastToMisEntity, CMisEntity)                                                                           \
    X(CastToAttackee, CAttackee)                                                                             \
    X(CastToAttacker, CAttacker)                                                                             \
    X(CastToStructure, CStructure)                                                                           \
    X(CastToStructureExtension, CStructureExtension)                                                         \
    X(CastToSitePlan, CSitePlan)                                                                             \
    X(CastToType33, CGameObj)                                                                                \
    X(CastToBuilding, CBuilding)                                                                             \
    X(CastToUpgradeBuilding, CUpgradeBuilding)                                                               \
    X(CastToResearchBuilding, CResearchBuilding)                                                             \
    X(CastToFactory, CFactory)                                                                               \
    X(CastToRemoteViewing, CRemoteViewing)                                                                   \
    X(CastToTower, CTower)                                                                                   \
    X(CastToUnit, CUnit)                                                                                     \
    X(CastToCustomUnit, CUnitEx)                                                                             \
    X(CastToWeapon, CWeapon)                                                                                 \
    X(CastToShot, CShot)                                                                                     \
    X(CastToGrunk, CGrunk)                                                                                   \
    X(CastToDock, CDock)                                                                                     \
    X(CastToOrderable, COrderable)                                                                           \
    X(CastToPipe, CPipe)                                                                                     \
    X(CastToRoad, CRoad)                                                                                     \
    X(CastToWall, CWall)                                                                                     \
    X(CastToResearchSite, CResearchSite)                                                                     \
    X(CastToWarpGate, CWarpGate)                                                                             \
    X(CastToViewer, CViewer)                                                                                 \
    X(CastToHut, CHut)                                                                                       \
    X(CastToArmedHut, CArmedHut)                                                                             \
    X(CastToGate, CGate)                                                                                     \
    X(CastToRoachBeacon, CRoachBeacon)                                                                       \
    X(CastToWarehouse, CWarehouse)                                                                           \
    X(GetConstructionYard, CConstructionYard)                                                                \
    X(CastToGameTechUser, IGameTechUser)                                                                     \
    X(CastToTechDrop, CTechDrop)

#define GAME_OBJ_DECLARE_CLASS(fn, type) class type;
GAME_OBJ_CASTS(GAME_OBJ_DECLARE_CLASS)
#undef GAME_OBJ_DECLARE_CLASS

// The text an object's AppendDescription writes, as a string: the GetDescription of the kinds that
// write their description there.
template <class T> Base::CString DescriptionText(const T& obj)
{
    Base::CTextBuffer text;
    obj.AppendDescription(text);
    return Base::CString(text.c_str());
}

class CGameObj : public Base::CRefCounted, public Base::CBackPtrObj
{
public:
    CGameObj();
    CGameObj(const CGameObj&) = delete;
    CGameObj& operator=(const CGameObj&) = delete;

    virtual void FlagForDeletion();
    virtual Base::CString GetDescription() const { return Base::CString(u"CGameObj"); }
    // Appends the text GetDescription gives, for traced lines put together without a string for
    // it. Kinds whose description is traced often write it here and derive GetDescription from it.
    virtual void AppendDescription(Base::CTextBuffer& text) const;
    virtual void Destroy() { FlagForDeletion(); }
    virtual void Load(Base::CInStream&) {}
    virtual void Save(Base::COutStream&) {}

#define GAME_OBJ_DECLARE_CAST(fn, type)                                                                      \
    virtual const type* fn() const { return nullptr; }                                                       \
    virtual type* fn() { return nullptr; }
    GAME_OBJ_CASTS(GAME_OBJ_DECLARE_CAST)
#undef GAME_OBJ_DECLARE_CAST

    // An object this one was attached to has been flagged; it has already left that object's list.
    virtual void OnGameObjDeleted(CGameObj*) {}

    bool IsFlaggedForDeletion() const { return m_bIsFlaggedForDeletion; }
    int GetRefCount() const { return m_cRef; }
    // Adds the object to, or removes it from, this object's attached objects (a sticky bomb on
    // its carrier, a factory's units); once flagged, this object tells each, last first.
    void SetAttached(bool bAdd, CGameObj* pObj);
    int GetAttachedCount() const { return m_pAttached ? int(m_pAttached->size()) : 0; }
    // The i-th attached object, in the order they were attached.
    CGameObj* GetAttached(int i) const { return (*m_pAttached)[size_t(i)]; }

    // The object behind one of the casts, by its number (0 the object itself); null for the
    // numbers no cast has (9, 43, above 60).
    void* CastToType(int nType);

    static void FlushGarbage();
    static int GetLiveCount();
    static bool IsGarbageEmpty();
    // Every live game object (the leak report walks them).
    static const Base::TList<CGameObj>& GetLiveObjects();

protected:
    ~CGameObj() override;

private:
    bool m_bIsFlaggedForDeletion = false;
    std::vector<CGameObj*>* m_pAttached = nullptr;
    int m_iLive = -1;
};

// The module's sink handed to the game base at start-up; the balance reader asks it for the
// map-object type finder.
class IGameModuleSink
{
public:
    using PFN_TYPE_FINDER = MO_TYPE (*)(const Base::CAnsiString& strLowerCaseName);
    virtual PFN_TYPE_FINDER GetTypeFinder() = 0;

protected:
    ~IGameModuleSink() = default;
};

extern IGameModuleSink* g_psinkGameModule;
void InitGameBaseModule(IGameModuleSink* psink);

} // namespace Game
