/*
 * Carries simulation objects from construction to release through two shared lists, one of live
 * objects and one of flagged objects. The constructor enters an object in the live list with one
 * reference; flagging queues it and tells its attached objects; the flush gives that reference
 * back. The destructor takes the object out of the live list, so one that is flagged but still
 * referenced stays listed there. A numbered cast table gives access to an object's interfaces.
 */
#include "GameBase/GameObj.h"

#include "GameBase/TimeLine.h"
#include "base/KnownCast.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

namespace Game
{

IGameModuleSink* g_psinkGameModule = nullptr;

namespace
{

constexpr int c_nChannel = 9;

// Objects flagged and waiting for the flush, in flagging order.
Base::TList<CGameObj>& GarbageList()
{
    // A function-local static is built on first use, so the list is ready even for an object
    // flagged during static initialisation.
    static Base::TList<CGameObj> s_aGarbage;
    return s_aGarbage;
}

// Every live object; each knows its slot, so leaving is O(1) (the last object takes the slot).
// Inlined: every object made or freed asks for it, and the call cost more than the list's work.
[[gnu::always_inline]] inline Base::TList<CGameObj>& LiveObjects()
{
    static Base::TList<CGameObj> s_aLive;
    return s_aLive;
}

} // namespace

void InitGameBaseModule(IGameModuleSink* psink)
{
    // Only the pointer is kept, so the sink must outlive its use through the global.
    g_psinkGameModule = psink;
}

// A class whose GetDescription is built with DescriptionText must override this, or the two would
// call each other without end.
void CGameObj::AppendDescription(Base::CTextBuffer& text) const
{
    text.Append(GetDescription());
}

CGameObj::CGameObj()
{
    // This first reference belongs to the deletion queue: FlushGarbage gives it back, so an object
    // is not freed by the flush unless it was flagged.
    m_cRef = 1;
    Base::TList<CGameObj>& aLive = LiveObjects();
    m_iLive = aLive.Count();
    aLive.Add(this);
}

CGameObj::~CGameObj()
{
    if (!m_bIsFlaggedForDeletion)
    {
        // The name is a literal because a virtual call from this destructor no longer reaches a
        // derived class's GetDescription.
        BASE_TRACE(c_nChannel, 1, u"CGameObj (%s) was deleted without FlagForDeletion() being called first.\n",
                   u"CGameObj");
        BASE_ASSERT(m_bIsFlaggedForDeletion);
    }
    Base::TList<CGameObj>& aLive = LiveObjects();
    if (m_iLive >= 0 && m_iLive < aLive.Count() && aLive[m_iLive] == this)
    {
        // With five live objects, freeing slot 1 moves the object of slot 4 there, sets its index
        // to 1 and drops the last slot. When this object is itself the last, it is written over
        // itself and then dropped.
        CGameObj* pLast = aLive[aLive.Count() - 1];
        aLive[m_iLive] = pLast;
        pLast->m_iLive = m_iLive;
        aLive.RemoveLast(1);
    }
    ClearBackPtrs();
    delete m_pAttached;
    m_pAttached = nullptr;
}

void CGameObj::FlagForDeletion()
{
    Base::TList<CGameObj>& aGarbage = GarbageList();
    if (m_bIsFlaggedForDeletion)
    {
        BASE_TRACE(c_nChannel, 1, u"%s was already flagged for deletion\n", GetDescription().c_str());
        if (!aGarbage.Contains(this))
            BASE_ASSERT(0);
        BASE_ASSERT(!m_bIsFlaggedForDeletion);
        return;
    }
    // Set before the listeners run, so that a listener flagging this object again takes the early
    // return above instead of queuing it twice, which would give back two references.
    m_bIsFlaggedForDeletion = true;
    aGarbage.Add(this);
    ClearBackPtrs();
    if (m_pAttached)
    {
        // An attached object may attach or detach others while it is told, so take them one by one.
        while (!m_pAttached->empty())
        {
            CGameObj* pAttached = m_pAttached->back();
            m_pAttached->pop_back();
            pAttached->OnGameObjDeleted(this);
        }
        delete m_pAttached;
        m_pAttached = nullptr;
    }
}

// The list holds plain pointers without taking a reference, so an attached object must be detached
// before it is freed. Duplicates are kept, and a removal takes out only the latest entry: A, B, A
// becomes A, B. Removing an object that isn't attached does nothing.
void CGameObj::SetAttached(bool bAdd, CGameObj* pObj)
{
    if (bAdd)
    {
        if (!m_pAttached)
            m_pAttached = new std::vector<CGameObj*>();
        m_pAttached->push_back(pObj);
        return;
    }
    if (!m_pAttached)
        return;
    for (size_t i = m_pAttached->size(); i-- > 0;)
        if ((*m_pAttached)[i] == pObj)
        {
            m_pAttached->erase(m_pAttached->begin() + long(i));
            return;
        }
}

void CGameObj::FlushGarbage()
{
    Base::TList<CGameObj>& aGarbage = GarbageList();
    while (!aGarbage.IsEmpty())
    {
        // Objects flagged during this pass (by a destructor, say) wait for the next one.
        Base::TList<CGameObj> aPass(aGarbage);
        // Emptied before any object is released, so that newly flagged objects collect in the
        // queue while the copy is walked; the outer loop then frees them within this same call.
        aGarbage.RemoveAll();
        for (int i = 0; i < aPass.Count(); ++i)
        {
            CGameObj* pGameObj = aPass[i];
            BASE_ASSERT(pGameObj->IsFlaggedForDeletion());
            // Every freed object asks: the cast is remembered by type.
            if (ITriggerable* pTriggerable = Base::KnownCast<ITriggerable>(pGameObj))
            {
                if (pTriggerable->IsInTimeLine())
                {
                    BASE_TRACE(c_nChannel, 2, u"%s is still in timeline!  Destined:%d\n",
                               pGameObj->GetDescription().c_str(), pTriggerable->GetDestinedTick());
                    BASE_ASSERT(!pTriggerable->IsInTimeLine());
                    // Releasing it while scheduled would leave the wheel pointing at freed memory.
                    pTriggerable->Remove();
                }
            }
            // An object with no other holder goes from 1 to 0 and is deleted here. One held
            // elsewhere goes from 2 to 1 and survives, already out of the queue.
            if (--pGameObj->m_cRef <= 0)
                delete pGameObj;
        }
    }
}

int CGameObj::GetLiveCount()
{
    // Flagged objects count until their destructor runs.
    return LiveObjects().Count();
}

bool CGameObj::IsGarbageEmpty()
{
    // Can be true in the middle of a flush, while objects of the current pass still await release.
    return GarbageList().IsEmpty();
}

const Base::TList<CGameObj>& CGameObj::GetLiveObjects()
{
    // The order is not that of creation, since a removal moves the last object into the gap.
    // Creating or freeing objects while walking the list changes it.
    return LiveObjects();
}

void* CGameObj::CastToType(int nType)
{
    // The result must be cast back to exactly the type the chosen function returns, as an
    // interface's address may differ from the object's own. The numbers do not follow the order of
    // GAME_OBJ_CASTS, so a new cast needs its own case here.
    switch (nType)
    {
    case 0: return this;
    case 1: return CastToGameMapObj();
    case 2: return CastToGameMisEntity();
    case 3: return CastToGameAttackee();
    case 4: return CastToGameAttacker();
    case 5: return CastToGameStructure();
    case 6: return CastToGameStructureExtension();
    case 7: return CastToGameSitePlan();
    case 8: return CastToGameResearchSite();
    case 10: return CastToGameBuilding();
    case 11: return CastToGameResearchBuilding();
    case 12: return CastToGameFactory();
    case 13: return CastToGameRemoteViewing();
    case 14: return CastToGameTower();
    case 15: return CastToGameTunnelGate();
    case 16: return CastToGameUnit();
    case 17: return CastToType17();
    case 18: return CastToGameGrunk();
    case 19: return CastToGameHut();
    case 20: return CastToGameDock();
    case 21: return CastToGamePipe();
    case 22: return CastToDesigned();
    case 23: return CastToGameHealer();
    case 24: return CastToHealer();
    case 25: return CastToUpgrader();
    case 26: return CastToMapObj();
    case 27: return CastToMisEntity();
    case 28: return CastToAttackee();
    case 29: return CastToAttacker();
    case 30: return CastToStructure();
    case 31: return CastToStructureExtension();
    case 32: return CastToSitePlan();
    case 33: return CastToType33();
    case 34: return CastToBuilding();
    case 35: return CastToResearchBuilding();
    case 36: return CastToUpgradeBuilding();
    case 37: return CastToFactory();
    case 38: return CastToRemoteViewing();
    case 39: return CastToTower();
    case 40: return CastToUnit();
    case 41: return CastToCustomUnit();
    case 42: return CastToWeapon();
    case 44: return CastToGrunk();
    case 45: return CastToDock();
    case 46: return CastToOrderable();
    case 47: return CastToPipe();
    case 48: return CastToRoad();
    case 49: return CastToWall();
    case 50: return CastToResearchSite();
    case 51: return CastToWarpGate();
    case 52: return CastToViewer();
    case 53: return CastToHut();
    case 54: return CastToArmedHut();
    case 55: return CastToGate();
    case 56: return CastToRoachBeacon();
    case 57: return CastToWarehouse();
    case 58: return GetConstructionYard();
    case 59: return CastToGameTechUser();
    case 60: return CastToTechDrop();
    default: BASE_ASSERT(0); return nullptr;
    }
}

} // namespace Game
