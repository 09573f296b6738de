// Unit designs: the blueprint of a unit (type, weapon, parts, costs, build time, movement, size,
// resistances, orders, factories, hot key). The built-in default designs exist in every game; a
// player makes designs of his own from a design code, which every client turns into the
// same design with the same id, so design ids agree across clients.
//
//   CDesign* p = CreateDesign("SDLQ", &strError, idPlayer);   // Scooter, large drill, hot key Q
//   Base::CAnsiString strCode = p->MakeSpecification();        // "SDLQ"
//
// The design code: the hull (B Prowler Peon, P Prowler, S Scooter, W Warship), an
// optional weapon (D drill, L laser, M missile) with its size (S, M, L), any option letters (A
// ignored, B builder, C cloak provider, G gravity well, I invisibility, N anti-missile, V detector)
// and last the hot-key character. Letters match without regard to case.
#pragma once

#include "Game/World/MapObjType.h"
#include "GameBase/GameObj.h"
#include "GameBase/OrderType.h"
#include "GameBase/RaceType.h"
#include "GameBase/Requirements.h"
#include "GameBase/UnitType.h"
#include "GameBase/WeaponDesign.h"
#include "base/CString.h"
#include "base/Hash.h"
#include "base/Stack.h"
#include "outside/Util/Kinematic.h"

#include <cstdint>

namespace Base
{
class CDualInBuffer;
class CDualOutBuffer;
} // namespace Base

namespace Bedrox
{
class CKeyCombo;
}

namespace Game
{

class CDesign;
class CTechSummary;
class IGameMapObj;

constexpr int INVALID_DESIGN_ID = -1;
// The key code of a design without a hot key.
constexpr int c_nNoDesignHotkey = 256;

// A set of game objects hashed by their id.
template <class T> class THashGame : public Base::THash<T*>
{
public:
    THashGame() : Base::THash<T*>(0, &HashById, 0.75f) {}
    static uint32_t HashById(T* const* pp) { return *pp ? uint32_t((*pp)->GetId()) : 0u; }
};

// Creates the unit object of a design (the unit code supplies them); null: the default creator.
using PFN_CREATE_UNIT = IGameMapObj* (*)(CDesign* pDesign, void* pContext);

class CDesign : public CGameObj
{
public:
    CDesign();
    ~CDesign() override;

    void Reset();

    // Fills the design from a design code and registers it for the player; false with
    // the reason in *pstrError (when given) for a bad string or a player who has a similar design.
    bool InitFromSpec(const char* pszSpec, Base::CString* pstrError, int idPlayer);
    Base::CAnsiString MakeSpecification() const;

    // The unit code's creator of the design's units, null for the default creator.
    PFN_CREATE_UNIT GetCreateFunc() const { return m_pfnCreate; }
    static CDesign* LookUpDesign(int id);
    // Takes the design out of the game: every client does so at the same tick.
    void SignalDelete();
    // The delete-design command of a player: only a design that player made can be deleted;
    // false (and nothing changes) for a default design or another player's.
    bool SignalDeleteFromPlayer(int idSender);
    // Sends the design (as its design code) or its deletion to the multiplayer library.
    void Submit();
    void SubmitDelete();

    void SaveUserDesign(Base::CDualOutBuffer& out) const;
    bool LoadUserDesign(Base::CDualInBuffer& in, int idPlayerMade);

    const Base::TStack<MO_TYPE>& GetFactories() const { return m_aFactories; }
    void AddFactory(MO_TYPE type) { m_aFactories.Add(type); }
    MO_TYPE GetPreferredFactoryType() const;

    // What the design costs at a factory; the Human Chamber and the Mutant Garage scale it.
    int GetCost(int resType, MO_TYPE factory) const;
    bool IsFree(MO_TYPE factory) const;

    bool AreSimilar(const CDesign& other) const;

    bool SetHotkey(const Bedrox::CKeyCombo& key);
    bool GetHotkey(Bedrox::CKeyCombo& key) const;

    static float GetMinAccelForTopSpeed(float fTopSpeed);
    bool SetMovementAttributes(const Util::SKinematicProperties& props);
    const Util::SKinematicProperties& GetMovementAttributes() const { return m_kinematics; }
    // The class value: the default designs' own, 4 for a design read from its design code.
    int GetClassValue() const { return m_nClass; }

    void SetWeaponDesign(const CWeaponDesign& weapon);
    void RemoveWeapon() { m_bHasWeapon = false; }
    bool HasWeapon() const { return m_bHasWeapon; }
    const CWeaponDesign& GetWeapon() const { return m_weapon; }
    CWeaponDesign& GetWeapon() { return m_weapon; }

    float GetPopLimitScore() const { return m_fPopLimitScore; }
    void SetPopLimitScore(float f);
    float GetTechUsageScore() const;
    void SetTechUsageScore(float f) { m_fTechUsageScore = f; }
    float GetAttackDesirabilityScore(const CTechSummary*) const { return m_fPopLimitScore; }
    // (people × 9 + primary + gas × 3) × ((build time / the Gatling Car's + 5) / 6).
    float GetCostScore() const;

    int GetEffectiveCargoSpace() const;
    bool IsMetalEncasedUnit() const;

    bool IsSpaceForWeapon(WEAPON_SIZE size) const;
    bool IsSpaceToSwapWeapon(int iWeapon, WEAPON_SIZE size) const;
    bool IsSpaceForDetector() const;
    bool IsSpaceForAntiMissile() const;
    bool IsSpaceForGravityWell() const;
    bool IsSpaceForCloakProvider() const;
    bool IsSpaceForHull() const { return true; }
    bool IsSpaceForPeon() const { return true; }
    bool IsSpaceForArmor() const { return true; }
    bool IsSpaceForInvisibility() const { return true; }

    const SRequirements& GetRequirements() const;

    // Orders, race, machine hull, names and the unit type's default design (default designs only).
    void OnPreInit();

    // The line of the mouse-over text that describes the design, and the weak-against line.
    void AppendDescriptionLines(Base::TStack<Base::CString>& aLines) const;

    // Registers the design under a new id (from the module counter).
    void RegisterWithNewId();

    int GetId() const { return m_id; }
    U_TYPE GetUnitType() const { return m_utype; }
    const Base::CString& GetName() const { return m_strName; }
    const Base::CString& GetDisplayName() const { return m_strDisplayName; }
    Base::CString GetDescription() const override { return m_strName; }
    const Base::TStack<SOrderDef>& GetOrders() const { return m_aOrders; }
    void AddOrder(int orderType);
    void InsertOrder(int iAt, int orderType);
    int FindOrder(int orderType) const;

    // The next design id (shared with registered weapon designs); 1 after the default designs
    // start, raised by every new id.
    static int AllocateDesignId();
    static void SetNextDesignId(int id);
    static int PeekNextDesignId();
    // Empties every design table (final teardown).
    static void ClearDesignTables();

    U_TYPE m_utype = U_UNKNOWN;
    float m_afResistance[WC_TOTAL] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool m_bPartUnnamed = false;
    bool m_bInvisibility = false;
    bool m_bDetector = false;
    bool m_bCloakProvider = false;
    bool m_bBuilder = false;
    bool m_bFurtherPart1 = false;
    bool m_bFurtherPart2 = false;
    bool m_bAntiMissile = false;
    bool m_bGravityWell = false;
    bool m_bSuperGunFlag = false;
    bool m_bCanUseGrenades = false;
    bool m_bBehaviour1 = false;
    bool m_bBehaviour2 = false;
    RACE_TYPE m_race = RT_UNKNOWN;
    int32_t m_nUnused1 = 0;
    int32_t m_nClass = 1;
    PFN_CREATE_UNIT m_pfnCreate = nullptr;
    Base::CString m_strName;
    Base::CString m_strDisplayName;
    float m_fUnused1 = 0.0f;
    int32_t m_ticksBuildTime = 0;
    int32_t m_ticksBuildTimeCurrent = 0;
    int32_t m_ticksBuildTime2 = 0;
    int32_t m_nProductionDropAfter = -1;
    float m_fHitPoints = 0.0f;
    float m_distRadius = 0.0f;
    float m_distRadius_Moving = 0.0f;
    // Compared with the space needs of weapons and parts; player-made designs have none.
    int32_t m_nPartSpace = 0;
    float m_fUnused2 = 0.0f;
    int32_t m_nGasCost = 0;
    int32_t m_nPrimaryCost = 0;
    int32_t m_nPeopleCost = 0;
    int32_t m_nCountProduced = 1;
    Util::SKinematicProperties m_kinematics;
    Base::TStack<SOrderDef> m_aOrders;
    bool m_bHasSpecialPart = false;
    bool m_bMachineHull = false;
    int32_t m_idPlayerMade = -1;
    int32_t m_nUnused3 = -1;
    CWeaponDesign m_weapon;
    bool m_bHasWeapon = false;
    Base::TStack<MO_TYPE> m_aFactories;
    int32_t m_id = INVALID_DESIGN_ID;
    float m_fPopLimitScore = -1.0f;
    float m_fTechUsageScore = -1.0f;
    int32_t m_nHotkey = c_nNoDesignHotkey;
    uint8_t m_abHotkeyModifiers[3] = {0, 0, 0};
};

// Allocates a design and fills it from the design code; null (the design signalled for
// deletion) when that fails.
CDesign* CreateDesign(const char* pszSpec, Base::CString* pstrError, int idPlayer);

// Every registered design by id.
extern Base::THashMap<CDesign*, int> g_mapDesigns;
// Every live design.
extern THashGame<CDesign> g_aDesigns;
// Every design that was given an id.
extern THashGame<CDesign> g_aUserDesigns;
// The built-in designs.
extern THashGame<CDesign> g_aDefaultDesigns;

} // namespace Game
