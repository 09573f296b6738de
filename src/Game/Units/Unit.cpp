#include "Game/Units/Unit.h"

#include "Game/Units/Chieftain.h"
#include "Game/Units/UnitEx.h"

#include "Game/Combat/FireStarter.h"
#include "Game/Combat/Weapon.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Structures/Factory.h"
#include "Game/Structures/Grunk.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Movement/MoveTask.h"
#include "Game/Movement/Orders.h"
#include "Game/Players/Player.h"
#include "Game/SimpleEvents.h"
#include "Game/Movement/EnterTunnelTask.h"
#include "Game/Movement/Teleporter.h"
#include "Game/Units/Transporter.h"
#include "GameBase/Design.h"
#include "GameBase/UnitType.h"
#include "base/Stream.h"
#include "outside/Base/Error.h"
#include "outside/Base/Trace.h"

#include <algorithm>

namespace Game
{

CUnit* CUnit::s_pNeutralSlave = nullptr;
CUnit* CUnit::s_pNeutralDumpTruck = nullptr;

namespace
{

constexpr int c_nChannel = 4;
constexpr int c_cchMaxDescription = 150;
constexpr int c_cEngineTrails = 3;
constexpr float c_fEyeHeightAir = 4.0f;
constexpr float c_fEyeHeightGround = 0.6f;
constexpr float c_fGameModeDamageLevels = 10.0f;
constexpr float c_fSlowedSpeed = 0.05f;

// Unit types 5, 8 and 15 leave engine trails.
bool HasEngineTrailRecord(int utype)
{
    return utype == U_SUPER_TANK || utype == U_SEMI || utype == U_ZEPPELIN;
}

// The radius of a unit type, or a negative value for the types that answer their vulnerability
// radius.
float RadiusOfUnitType(int utype)
{
    switch (utype)
    {
    case 0: case 1: case 2: case 3: case 20:
        return 0.35f;
    case 4: case 6:
        return 0.45f;
    case 5:
        return 0.625f;
    case 7: case 9:
        return 0.5f;
    case 8: case 15: case 21: case 23: case 26:
        return 0.6f;
    case 11: case 24: case 25:
        return 0.55f;
    case 12: case 13: case 17: case 22:
        return 0.26f;
    case 18:
        return 0.3f;
    default:
        return -1.0f;
    }
}

// The pile a destroyed unit leaves: the unit is its source (its kind, the site chance).
void DropCostPile(STileIndex ti, int nAmount, CUnit* pSource)
{
    DropGrunk(ti, nAmount, pSource);
}

Base::CDualOutBuffer& AsDualOut(Base::COutStream& out)
{
    Base::CDualOutBuffer* pDual = dynamic_cast<Base::CDualOutBuffer*>(&out);
    if (!pDual)
        BASE_THROW(c_nChannel, Base::CError(u"invalid save file UNT1"));
    return *pDual;
}

Base::CDualInBuffer& AsDualIn(Base::CInStream& in)
{
    Base::CDualInBuffer* pDual = dynamic_cast<Base::CDualInBuffer*>(&in);
    if (!pDual)
        BASE_THROW(c_nChannel, Base::CError(u"invalid save file UNT1"));
    return *pDual;
}

bool IsUnitMovingToDestination(const CMapObj* pObj)
{
    const CUnit* pUnit = const_cast<CMapObj*>(pObj)->CastToUnit();
    return pUnit && pUnit->IsMovingToDestination();
}

bool IsTileFreeForUnit(CGameTile* pTile, void* pData)
{
    return pTile->IsTileNotOccupiedFor(static_cast<CUnit*>(pData));
}

// The simple event of a unit whose move ended on a tile another blocker holds.
void OnMoveOffOccupiedTileEvent(void* pTarget, int)
{
    static_cast<CUnit*>(pTarget)->MoveOffOccupiedTile();
}

} // namespace

// ---- CUnitWorker ----

void CUnitWorker::OnIdle(ITask* pLastTask, bool bAborted)
{
    m_pUnit->OnWorkerIdle(pLastTask, bAborted);
}

void CUnitWorker::OnIdleEnded(ITask*)
{
    m_pUnit->OnWorkerIdleEnded();
}

int CUnitWorker::GetMapObjId() const
{
    return m_pUnit->GetId();
}

// The worker is known by its unit's description.
void CUnitWorker::AppendDescription(Base::CTextBuffer& text) const
{
    m_pUnit->AppendDescription(text);
}

// ---- CUnit ----

CUnit::CUnit() : m_worker(this) {}

CUnit::~CUnit()
{
    // A unit never destroyed (a test's, or one whose creation threw) still lets go of its sight.
    RemoveVision(false);
    ReleaseEngineTrails();
    delete m_pTeleporter;
    delete m_pPropeller;
    // Last: the engines and the weapon design read the design until here.
    HoldDesign(nullptr);
}

SUnitHooks& CUnit::Hooks()
{
    static SUnitHooks s_hooks;
    return s_hooks;
}

IGameMapObj* CUnit::GetTransporter() const
{
    return m_pTransporter ? m_pTransporter->GetOwner() : nullptr;
}

void CUnit::CollectLiveUnitsInRect(const STileRect& rc, Base::TList<CUnit>& aUnits)
{
    auto collect = [](CMapObj* pObj, void* pData) -> bool
    {
        CUnit* pUnit = pObj->CastToUnit();
        if (!pUnit || pUnit->IsDestroyed())
            return false;
        static_cast<Base::TList<CUnit>*>(pData)->Add(pUnit);
        return true;
    };
    if (g_pMap)
        g_pMap->ForEachMapObjInRect(collect, &aUnits, rc, 10000);
}

IGameMapObj* CUnit::CreateDefault(CDesign* pDesign, void* pCreateParams)
{
    // Designs with the custom-unit flag make the peon-carrying unit.
    if (pDesign && pDesign->m_bHasSpecialPart)
        return CUnitEx::CreateUnitEx(pDesign, pCreateParams);
    SCreateParams params = *static_cast<const SCreateParams*>(pCreateParams);
    params.pDesign = pDesign;
    CUnit* pUnit = new CUnit();
    pUnit->InitUnit(params);
    pUnit->FinishCreation(params);
    return pUnit;
}

bool CUnit::MoveOffOccupiedTile()
{
    if (!GetTile() || !g_pMap)
        return false;
    CGameTile* pFree = g_pMap->FindNearestTile(&IsTileFreeForUnit, this, GetTileIndex(), 5);
    if (pFree)
        SetTile(pFree);
    return pFree != nullptr;
}

bool CUnit::WalkOffOccupiedTile()
{
    CGameTile* pTile = GetTile();
    if (!pTile || !g_pMap || !pTile->IsOccupiedForObj(this))
        return false;
    const STilePos tpos = GetTilePos(), step = GetFacingStep();
    STilePos tposBehind(tpos.x - step.x, tpos.y - step.y);
    if (!tposBehind.IsOnMap())
        tposBehind = tpos;
    CGameTile* pFree = g_pMap->FindNearestTile(&IsTileFreeForUnit, this, STileIndex(tposBehind), 5);
    if (!pFree)
        return false;
    MoveToPos(SMoveParams(pFree->GetTileIndex(), 0.0f), true);
    return true;
}

void CUnit::FinishCreation(const SCreateParams& params)
{
    OnFinishMapObjInit(SFinishInitParams{&params, false});
    if (IsArmedAtCreation())
        ArmFromDesign();
}

// The attacker makes its weapon of the kept weapon design once the unit stands on the map; a unit
// without a player (made off the map) stays unarmed.
void CUnit::ArmFromDesign()
{
    if (m_pWeaponDesign && GetGamePlayer())
        SetWeaponDesign(m_pWeaponDesign);
    // The mission's re-test of the new weapon may have destroyed the unit or disarmed it.
    if (IsDestroyed())
        return;
    // Capture the flag and football play with 10 more damage-upgrade levels on every weapon.
    const int nGameType = CGame::GameSettings()->core.nGameType;
    if (CWeapon* pWeapon = GetWeapon())
        if (nGameType == SGameSettings::GT_CAPTURE_THE_FLAG || nGameType == SGameSettings::GT_FOOTBALL)
        {
            pWeapon->AddClassLevel(0, 0, c_fGameModeDamageLevels);
            pWeapon->RecalcStats();
        }
}

CUnit* CUnit::Create(CDesign* pDesign, const SCreateParams& paramsIn, int nMovementClass, bool bFlyingKind)
{
    SCreateParams params = paramsIn;
    params.pDesign = pDesign;
    CUnit* pUnit = new CUnit();
    pUnit->m_nMovementClass = nMovementClass;
    pUnit->m_bFlyingKind = bFlyingKind;
    pUnit->InitUnit(params);
    pUnit->FinishCreation(params);
    if (CPlayer* pPlayer = params.pPlayer ? params.pPlayer->CastToPlayer() : nullptr)
        pPlayer->AddUnit(pUnit);
    return pUnit;
}

CUnit* CUnit::CreateOffMap(CDesign* pDesign, IGamePlayer* pPlayer)
{
    SCreateParams params(MO_UNIT, STileIndex(1), pPlayer);
    params.pDesign = pDesign;
    // Never a unit of the game: the front end is not told of it.
    params.bScripted = true;
    CUnit* pUnit = new CUnit();
    pUnit->InitUnit(params);
    pUnit->TakeOffMapRaw();
    pUnit->OnFinishMapObjInit(SFinishInitParams{&params, false});
    return pUnit;
}

void CUnit::InitUnit(const SCreateParams& params)
{
    m_tiLast = params.ti;
    const IGameFactory* pFactory = params.pProducer ? params.pProducer->CastToGameFactory() : nullptr;
    m_tiFleePoint = pFactory ? pFactory->GetRallyTile() : params.ti;
    HoldDesign(params.pDesign);
    SetOwner(params.pPlayer);
    const int utype = m_pDesign ? int(m_pDesign->GetUnitType()) : int(U_UNKNOWN);
    if (HasEngineTrailRecord(utype))
        m_pEngineTrails = new CEngineTrajectory*[c_cEngineTrails]{nullptr, nullptr, nullptr};
    if (m_nMovementClass < 0)
    {
        m_nMovementClass = m_pDesign ? m_pDesign->GetClassValue() : 0;
        m_bFlyingKind = m_nMovementClass == c_nFlyerClass;
    }
    m_pPropeller = CMoveEngine::Create(this, m_pDesign, &m_worker);
    // The unit keeps the weapon design; the attacker arms it once it stands on the map.
    m_pWeaponDesign = m_pDesign && m_pDesign->HasWeapon() ? &m_pDesign->GetWeapon() : nullptr;
    m_distVulnerableStill = m_pDesign ? m_pDesign->m_distRadius : 0.0f;
    m_distVulnerableMoving = m_pDesign ? m_pDesign->m_distRadius_Moving : 0.0f;
    Init(params, m_pDesign ? m_pDesign->GetAttackDesirabilityScore(nullptr) : 0.0f, -1.0f);
    InitOrders(params);
    // The carried-entity variables of a mission entity start cleared (they are made on first use),
    // and the launcher's game-mode damage levels wait for the launchers (combat).
}

void CUnit::InitOrders(const SCreateParams& params)
{
    CreateGenericOrder();
    m_worker.InitWorker(nullptr);
    if (!params.pLoadParams && !params.bScripted && g_psinkGFX)
        g_psinkGFX->OnUnitAnnounced(this);
}

void CUnit::SetOwner(IGamePlayer* pPlayer)
{
    IGamePlayer* pOld = GetGamePlayer();
    if (m_idSelection == -1 || pOld != pPlayer)
    {
        if (CPlayer* pOldPlayer = pOld && m_idSelection != -1 ? pOld->CastToPlayer() : nullptr)
            pOldPlayer->ReleaseSelectionId(this, m_idSelection);
        // A player's probe unit never joins the game and takes no number.
        CPlayer* pNew = pPlayer ? pPlayer->CastToPlayer() : nullptr;
        m_idSelection = pNew && !pNew->IsMakingProbeUnit() ? pNew->AssignSelectionId(this) : -1;
    }
    SetOwnerPlayer(pPlayer);
}

void CUnit::HoldDesign(CDesign* pDesign)
{
    if (pDesign)
        pDesign->AddRef();
    if (m_pDesign)
        m_pDesign->Release();
    m_pDesign = pDesign;
}

void CUnit::ChangeDesign(CDesign* pDesign)
{
    // The old design stays held until the owner has moved the unit off its list.
    const Base::TRef<CDesign> rOld(m_pDesign);
    CDesign* pOld = rOld.Get();
    const float fMax = GetMaxHitPoints();
    const float fRatio = fMax > 0.0f ? GetHitPoints() / fMax : 1.0f;
    HoldDesign(pDesign);
    SubtractHitPoints(GetHitPoints() - GetMaxHitPoints() * fRatio);
    m_nMovementClass = pDesign ? pDesign->GetClassValue() : m_nMovementClass;
    SetFlyingKind(m_nMovementClass == c_nFlyerClass);
    if (CMoveEngine* pEngine = m_pPropeller ? m_pPropeller->AsMoveEngine() : nullptr)
    {
        pEngine->SetDesign(pDesign);
        pEngine->SetMovementClass(m_nMovementClass);
    }
    if (m_pTeleporter)
    {
        m_pTeleporter->SetDesign(pDesign);
        m_pTeleporter->SetMovementClass(m_nMovementClass);
    }
    if (CPlayer* pPlayer = GetGamePlayer() ? GetGamePlayer()->CastToPlayer() : nullptr)
        pPlayer->OnUnitDesignChanged(this, pOld, pDesign);
}

void CUnit::SetFlyingKind(bool bFlyingKind)
{
    if (bFlyingKind == m_bFlyingKind)
        return;
    const bool bWasAir = IsAir();
    m_bFlyingKind = bFlyingKind;
    if (IsAir() == bWasAir)
        return;
    if (bWasAir)
        OnLanded();
    else
        OnTookOff();
}

float CUnit::GetPopulationScore() const
{
    const float fScore = m_pDesign ? m_pDesign->GetPopLimitScore() : 0.0f;
    return fScore > 0.0f ? fScore : 0.0f;
}

float CUnit::GetScore() const
{
    return m_pDesign ? m_pDesign->GetCostScore() : 0.0f;
}

void CUnit::CreateNeutralUnits()
{
    if (!g_pNeutralPlayer)
        return;
    auto make = [](CDesign* pDesign, CUnit*& pSlot)
    {
        if (pSlot || !pDesign)
            return;
        pSlot = CreateOffMap(pDesign, g_pNeutralPlayer);
        pSlot->SetTargetable(false, false);
    };
    make(g_pdesignThrall, s_pNeutralSlave);
    make(g_pdesignDumpTruck, s_pNeutralDumpTruck);
}

void CUnit::ReleaseNeutralUnits()
{
    CUnit* apUnits[] = {s_pNeutralSlave, s_pNeutralDumpTruck};
    s_pNeutralSlave = s_pNeutralDumpTruck = nullptr;
    for (CUnit* pUnit : apUnits)
        if (pUnit && !pUnit->IsDestroyed())
            pUnit->Destroy();
}

void CUnit::InitUnitModule()
{
    g_pfnIsMovingToDestination = &IsUnitMovingToDestination;
    g_apfnSimpleEventHandlers[c_nMoveOffOccupiedTileEvent] = &OnMoveOffOccupiedTileEvent;
    InitOrdersModule();
    InitEffectsModule();
    InitPeonModule();
    // The Chieftain's levitation tasks are saved with its worker.
    CChieftainImpl::RegisterTaskLoaders();
    CTransporterImpl::RegisterTaskLoaders();
    CEnterTunnelTask::RegisterLoader();
}

bool CUnit::IsMoving() const
{
    return IsMovingFlag();
}

float CUnit::GetFacing() const
{
    const CMoveEngine* pEngine = m_pPropeller ? m_pPropeller->AsMoveEngineConst() : nullptr;
    return pEngine ? pEngine->GetFacingValue() : CMapObj::GetFacing();
}

float CUnit::GetCurrentSpeed() const
{
    if (IsHalted() || IsFrozen())
        return 0.0f;
    if (IsSlowed())
        return c_fSlowedSpeed;
    return m_pPropeller ? m_pPropeller->GetSpeed() : 0.0f;
}

float CUnit::GetPursuitSpeed() const
{
    if (IsHalted() || IsFrozen() || !m_pPropeller)
        return 0.0f;
    if (IsSlowed())
        return c_fSlowedSpeed;
    const CMoveEngine* pEngine = m_pPropeller->AsMoveEngineConst();
    return pEngine ? pEngine->GetKinematics().fTopSpeed : 0.0f;
}

bool CUnit::IsMovingToDestination() const
{
    const CMoveEngine* pEngine = m_pPropeller ? m_pPropeller->AsMoveEngineConst() : nullptr;
    const CMoveTask* pMove = pEngine ? pEngine->GetCurrentMoveTask() : nullptr;
    return IsMovingFlag() && pMove && pMove->HasDestination();
}

int CUnit::GetRoadFactorIndex() const
{
    // The balance keeps one road factor for each of the unit types 0 to 15.
    const int utype = GetUnitType();
    return utype >= 0 && utype < 16 ? utype : -1;
}

int CUnit::GetPropellerState() const
{
    const CMoveEngine* pEngine = m_pPropeller ? m_pPropeller->AsMoveEngineConst() : nullptr;
    return pEngine ? pEngine->PredictArrivalTick() : -1;
}

void CUnit::Activate()
{
    if (g_psinkAi)
        g_psinkAi->OnUnitCreated(this);
    CAttacker::Activate();
}

void CUnit::OrderMoveAndEngage(const SMoveParams& params, bool bReplace)
{
    QueueOrder(new CMoveAndEngage(this, params, false), bReplace);
}

void CUnit::OrderFollow(int idTarget, bool bReplace)
{
    QueueOrder(new CFollowOrder(this, idTarget), bReplace);
}

void CUnit::OrderAttendTo(int idTarget, bool bReplace)
{
    QueueOrder(new CAttendToOrder(this, idTarget), bReplace);
}

void CUnit::OrderEnterTunnel(int idTunnel, bool bReplace)
{
    QueueOrder(new CEnterTunnelOrder(this, idTunnel), bReplace);
}

void CUnit::OrderEnterTransport(IGameMapObj* pTransporter, bool bReplace)
{
    SubmitOrderWithMapObj(COrderType(15), pTransporter, bReplace);
}

void CUnit::OrderExitTransport(IGameMapObj* pTransporter, bool bReplace)
{
    SubmitOrderWithMapObj(COrderType(16), pTransporter, bReplace);
}

void CUnit::OrderDropTech(int nTech, bool bReplace)
{
    QueueOrder(new CDropTechOrder(this, nTech), bReplace);
}

void CUnit::OrderDropSpecialObj(int nValue, bool bReplace)
{
    QueueOrder(new CDropSpecialObjOrder(this, MO_TYPE(nValue)), bReplace);
}

void CUnit::Attack(int idTarget, bool bReplace)
{
    if (HasWeapon())
    {
        QueueOrder(new CAttackOrder(this, idTarget, false), bReplace);
        return;
    }
    CMapObj* pTarget = CMapObj::LookUpMapObj(idTarget);
    if (pTarget && !pTarget->IsDestroyed() && pTarget->IsOnMap())
        QueueOrder(new CMoveAndEngage(this, SMoveParams(pTarget->GetTileIndex(), 0.0f), false), bReplace);
}

void CUnit::SaveMovement(Base::CDualOutBuffer& out) const
{
    m_pPropeller->SaveFacing(out);
    m_worker.SaveWorker(out);
}

void CUnit::LoadMovement(Base::CDualInBuffer& in)
{
    m_pPropeller->LoadFacing(in);
    m_worker.InitWorker(&in);
}

void CUnit::Save(Base::COutStream& out)
{
    Base::CDualOutBuffer& dual = AsDualOut(out);
    CAttacker::Save(dual);
    SaveMovement(dual);
}

void CUnit::Load(Base::CInStream& in)
{
    Base::CDualInBuffer& dual = AsDualIn(in);
    CAttacker::Load(dual);
    if (!dual.HasError())
        LoadMovement(dual);
}

int CUnit::GetUnitType() const
{
    return m_pDesign ? int(m_pDesign->GetUnitType()) : int(U_UNKNOWN);
}

Base::CString CUnit::GetName(bool bTranslated) const
{
    const int utype = GetUnitType();
    return utype >= U_UNKNOWN && utype < U_TOTAL ? GetUnitName(U_TYPE(utype), bTranslated)
                                                 : CMapObj::GetName(bTranslated);
}

void CUnit::AppendName(Base::CTextBuffer& text, bool bTranslated) const
{
    const int utype = GetUnitType();
    if (utype >= U_UNKNOWN && utype < U_TOTAL)
    {
        if (bTranslated)
            text.Append(GetThreadUnitName(U_TYPE(utype), true));
        else
        {
            // The untranslated name, the traced one, from the characters every thread reads.
            const std::u16string_view strName = GetUnitNameText(U_TYPE(utype));
            text.AppendRun(strName.data(), int(strName.size()));
        }
    }
    else
        CMapObj::AppendName(text, bTranslated);
}

Base::CString CUnit::GetDisplayName() const
{
    return m_pDesign ? m_pDesign->GetName() : GetName(true);
}

Base::CString CUnit::MakeDesignText(const char16_t* pszFormat) const
{
    return Base::CString(200, pszFormat, GetDisplayName().c_str());
}

float CUnit::GetRadius() const
{
    const float fRadius = RadiusOfUnitType(GetUnitType());
    return fRadius >= 0.0f ? fRadius : GetVulnerabilityRadius();
}

float CUnit::GetSightRange() const
{
    // An armed unit sees as far as its weapon reaches with upgrades; an unarmed one (its weapon
    // kind not built) as far as its weapon design's base range; a fire field it carries reaches
    // at least as far.
    float fRange = 0.0f;
    if (CAttacker::HasWeapon())
        fRange = std::max(0.0f, GetMaxRange());
    else if (m_pWeaponDesign)
        fRange = std::max(0.0f, m_pWeaponDesign->GetRange(0.0f));
    return m_pFireStarter ? std::max(fRange, float(m_pFireStarter->GetRange())) : fRange;
}

float CUnit::GetEyeHeight() const
{
    return IsAirborne() ? c_fEyeHeightAir : c_fEyeHeightGround;
}

void CUnit::OnReplacedBy(CUnit* pNew)
{
    if (INetPlayerSink* pSink = GetGamePlayer() ? GetGamePlayer()->GetNetPlayerSink() : nullptr)
        pSink->OnMapObjReplaced(pNew, this);
}

void CUnit::SetListener(IGameUnitListener* pListener)
{
    m_pListener.Clear();
    if (pListener)
        m_pListener.Set(pListener);
}

float CUnit::GetMaxHitPoints() const
{
    return m_pDesign ? m_pDesign->m_fHitPoints : 1.0f;
}

float CUnit::GetVulnerabilityRadius() const
{
    return IsMovingFlag() ? m_distVulnerableMoving : m_distVulnerableStill;
}

float CUnit::GetBaseResistance(int nClass) const
{
    return m_pDesign && nClass >= 0 && nClass < WC_TOTAL ? m_pDesign->m_afResistance[nClass] : 0.0f;
}

bool CUnit::CanBePoisoned() const
{
    return m_pDesign && IsOrganicHull(m_pDesign->GetUnitType());
}

float CUnit::GetCostScore() const
{
    return m_pDesign ? m_pDesign->GetCostScore() : 0.0f;
}

// Inline where the descriptions read it (AppendDescribed), as they read it at every description.
inline CUnit::SDescribed CUnit::Described(bool bHead) const
{
    // The map object's owner and place, read without a virtual call: no kind of unit says otherwise
    // (debug builds ask the virtual getters too).
    const IGamePlayer* pOwner = CMapObj::GetGamePlayer();
    const bool bOnMap = GetTile() != nullptr;
    const STilePos tpos = bOnMap ? CMapObj::GetTilePos() : STilePos();
#ifndef NDEBUG
    BASE_ASSERT_TEXT(pOwner == GetGamePlayer() && bOnMap == IsOnMap() && (!bOnMap || tpos == GetTilePos()),
                     "a unit's owner and place are the map object's");
#endif
    return {m_pDesign ? &m_pDesign->GetName() : nullptr, pOwner ? &pOwner->GetName() : nullptr, unsigned(GetId()), bOnMap,
            tpos, bHead};
}

namespace
{

// The name's characters lie in the held string's block; no name is the empty one.
inline bool IsHeldName(const Base::CString& strHeld, const Base::CString* pName)
{
    return pName ? strHeld.c_str() == pName->c_str() : strHeld.IsEmpty();
}

} // namespace

// Inline where the kept description asks: it is asked at every description.
inline bool CUnit::SDescribedKey::operator==(const SDescribed& d) const
{
    return nId == d.nId && tpos == d.tpos && bOnMap == d.bOnMap && bHead == d.bHead && IsHeldName(strName, d.pName) &&
           IsHeldName(strOwnerName, d.pOwnerName);
}

CUnit::SDescribedKey& CUnit::SDescribedKey::operator=(const SDescribed& d)
{
    if (!IsHeldName(strName, d.pName))
        strName = d.pName ? *d.pName : Base::CString();
    if (!IsHeldName(strOwnerName, d.pOwnerName))
        strOwnerName = d.pOwnerName ? *d.pOwnerName : Base::CString();
    nId = d.nId;
    bOnMap = d.bOnMap;
    tpos = d.tpos;
    bHead = d.bHead;
    return *this;
}

void CUnit::AppendDescribed(Base::CTextBuffer& text, bool bHead,
                            void (*pfnWrite)(Base::CTextBuffer& text, const SDescribed& d)) const
{
    const SDescribed d = Described(bHead);
    m_keptDescription.Append(text, d, [&d, pfnWrite](Base::CTextBuffer& out) { pfnWrite(out, d); });
}

void CUnit::AppendDescription(Base::CTextBuffer& text) const
{
    // "<design> (<id as %2x> at <(x, y) or off map>; <owner>)" piece by piece, cut as one string of
    // it would be: this text is traced for every step of a unit.
    AppendDescribed(text, false,
                    [](Base::CTextBuffer& out, const SDescribed& d)
                    {
                        Base::CTextBuffer::CLimit piece(out, c_cchMaxDescription);
                        // The text besides the names: " (", the id, " at ", "(x, y)", "; " and ")".
                        constexpr int c_cchMostRest = 2 + Base::CTextBuffer::c_cchMostHex + 4 +
                                                      2 * Base::CTextBuffer::c_cchMostDecimal + 4 + 2 + 1;
                        out.AppendPiece(d.NamesLength() + c_cchMostRest,
                                        [&](auto& place)
                                        {
                                            d.WriteNameAndId(place);
                                            place.AppendLiteral(u" at ");
                                            if (!d.bOnMap)
                                                place.AppendLiteral(u"off map");
                                            else
                                            {
                                                place.AppendLiteral(u"(");
                                                place.AppendDecimal(d.tpos.x);
                                                place.AppendLiteral(u", ");
                                                place.AppendDecimal(d.tpos.y);
                                                place.AppendLiteral(u")");
                                            }
                                            place.AppendLiteral(u"; ");
                                            if (d.pOwnerName)
                                                place.Append(*d.pOwnerName);
                                            place.AppendLiteral(u")");
                                        });
                    });
}

void CUnit::Destroy()
{
    if (IsDestroyed())
        return;
    FlagForDeletion();
    OnDestroyUnit();
}

void CUnit::OnDestroyUnit()
{
    BASE_TRACE(c_nChannel, 3, u"CUnit::OnDestroy() %s\n", GetDescription().c_str());
    const STileIndex ti = GetTileIndex();
    // The attackee's teardown empties the hit points: whether the unit was killed is read first.
    const bool bKilled = GetHitPoints() <= 0.0f;
    if (s_pNeutralSlave == this)
        s_pNeutralSlave = nullptr;
    if (s_pNeutralDumpTruck == this)
        s_pNeutralDumpTruck = nullptr;

    // A carried flag is put down on the unit's tile, whoever carried it, so that it stays in play.
    IGamePlayer* pOwner = GetGamePlayer();
    const SUnitHooks& hooks = Hooks();
    if (hooks.pfnDropFlag && CarriesFlag())
        hooks.pfnDropFlag(this, ti);
    // Capture the flag gives a person's lost units back as resources.
    if (CGame::GameSettings()->core.nGameType == SGameSettings::GT_CAPTURE_THE_FLAG && pOwner &&
        !pOwner->IsCpu() && m_pDesign)
    {
        if (hooks.pfnPayIntoFirstAssetNetwork)
            hooks.pfnPayIntoFirstAssetNetwork(pOwner, m_pDesign->GetCost(RES_GRUNK, MO_UNKNOWN),
                                              m_pDesign->GetCost(RES_GAS, MO_UNKNOWN),
                                              m_pDesign->GetCost(RES_PEOPLE, MO_UNKNOWN));
    }
    // A carried bomb and relic are put down; a carried unit leaves its transporter's cargo.
    SetCarriedBomb(nullptr);
    SetCarriedRelic(nullptr);
    if (CTransporterImpl* pTransporter = std::exchange(m_pTransporter, nullptr))
        pTransporter->RemoveFromCargo(this);

    if (IGameUnitListener* pListener = m_pListener.Get())
        pListener->OnUnitDestroyed(this);

    ClearOrders();
    StopFollowing();
    if (CMoveEngine* pEngine = m_pPropeller ? m_pPropeller->AsMoveEngine() : nullptr)
        pEngine->OnLeaderDestroyed();
    ClearTarget(false);
    RemoveVision(CGame::IsGameStarted());
    if (CPlayer* pPlayer = pOwner ? pOwner->CastToPlayer() : nullptr)
        pPlayer->OnUnitRemoved(this);

    if (ti.IsOnMap() && hooks.pfnDropTechs)
        hooks.pfnDropTechs(this, ti);

    m_worker.OnDestroy();
    ClearScan();
    OnDestroyAttackee();
    CancelCurrentOrder();

    // The engines themselves go with the unit: tasks being torn down may still ask them.
    ReleaseEngineTrails();
    SetFireStarter(false);
    for (int i = 0; i < m_aSpecialLaunchers.Count(); ++i)
        m_aSpecialLaunchers[i]->Destroy();
    m_aSpecialLaunchers.RemoveAll();

    // No piles while the game is torn down: they would only be destroyed again.
    if (m_pDesign && m_pDesign != g_pdesignGateTwins && ti.IsOnMap() && !CGame::IsGameBeingDestroyed())
        DropCostPile(ti, m_pDesign->GetCost(RES_GRUNK, MO_UNKNOWN), bKilled ? this : nullptr);

    OnDestroy();
}

void CUnit::ReleaseEngineTrails()
{
    // The trail objects leave their tiles, then the record goes.
    RemoveEngineTrails();
    delete[] m_pEngineTrails;
    m_pEngineTrails = nullptr;
}

} // namespace Game
