/*
 * Moves an object between the map and the unit that carries it, with mission variables as the
 * driving force. A periodic scan around the object's tile writes it into a unit's carrier
 * variable, and the unit's reaction, OnCarrierVariableChanged, sets the holder and takes the
 * object off its tile. Clearing or replacing that variable runs the same function the other way
 * and puts the object back near the unit. Scripts can start a handover by setting the holder
 * variable. The carrier pointer and the holder variable change together in SetCarrier, and SetTile
 * restarts the scan whenever the object lands on a tile.
 */
#include "Game/Mission/CarriedEntity.h"

#include "Game/Mission/IMission.h"
#include "Game/Mission/Region.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"

#include <cmath>

namespace Game
{

namespace
{

// In tiles: a last tile one step away diagonally (1.41) is within reach, one two tiles away in a
// straight line (2.0) is not.
constexpr float c_fDropReach = 1.5f;

// Gives null for a missing variable, another kind, an empty entity or an entity of another class,
// so callers test just the result.
CCarriedEntity* CarriedEntityOf(const SMissionVariable* pVar)
{
    if (!pVar || pVar->nKind != MV_ENTITY || !pVar->pEntity)
        return nullptr;
    return dynamic_cast<CCarriedEntity*>(pVar->pEntity);
}

// The cast picks the entity constructor among those that take a pointer, so the cleared variable
// keeps its entity kind.
SMissionVariable NoEntity(const Base::CString& strName, CMisObject* pOwner)
{
    return SMissionVariable(static_cast<CMisEntity*>(nullptr), strName, pOwner);
}

// The tile a carrier off the map last stood on: units keep it, other objects have none.
STileIndex RecordedTileOf(const CMisEntity* pUnit)
{
    const CUnit* pAsUnit = pUnit->CastToUnit();
    return pAsUnit ? pAsUnit->GetLastTile() : STileIndex();
}

// The last resort of PutBackNear; null while there is no map.
CGameTile* MapCentreTile()
{
    return g_pMap ? g_pMap->GetGameTile(g_nMapTileWidth / 2, g_nMapTileHeight / 2) : nullptr;
}

} // namespace

CCarriedEntity::CCarriedEntity() = default;

CCarriedEntity::~CCarriedEntity()
{
    // The scan is a member of this object, so the time line must let go of it before it is
    // destroyed.
    if (m_scan.IsInTimeLine())
        m_scan.RemoveFromTimeLine();
}

void CCarriedEntity::Init(const SCreateParams& params)
{
    m_pCarrier = nullptr;
    m_pLastTile = nullptr;
    InitMisEntity(params);
    SetVariable(SMissionVariable(Base::CString(u"canpickup"), 1.0, this));
    // Creates the holder variable, empty, so scripts find it before the first pick-up.
    SetCarrier(nullptr);
    OnFinishMapObjInit({&params, false});
}

// The unit plays no part in this default test. A "canpickup" that is missing or is not a number
// counts as no.
bool CCarriedEntity::CanBePickedUpBy(CMisEntity*)
{
    SMissionVariable* pVar = FindVariable(Base::CString(u"canpickup"));
    return pVar && pVar->nKind == MV_NUMBER && pVar->dValue != 0.0;
}

// The holder is written quietly because a normal write would reach OnVariableChanged, which treats
// a new holder as a script's order and makes the carrier drop the object.
void CCarriedEntity::SetCarrier(CMisEntity* pUnit)
{
    SetVariableQuiet(SMissionVariable(pUnit, GetHolderVariableName(), this));
    m_pCarrier = pUnit;
    if (IsMissionRegistered() && g_pMission)
        CRegion::ReevaluateFilters(FDC_VARIABLE, this);
}

bool CCarriedEntity::GetCarriedTilePos(STilePos& tpos) const
{
    if (GetTile())
    {
        tpos = GetTilePos();
        return true;
    }
    if (m_pCarrier)
    {
        tpos = m_pCarrier->GetTilePos();
        return true;
    }
    return false;
}

// Falls back from its own tile to the carrier, then to the last tile and at the end to the middle
// of the map, so there is an answer in each state.
SPos CCarriedEntity::GetCarriedPos() const
{
    if (GetTile())
        return GetPos();
    if (m_pCarrier)
        return m_pCarrier->GetPos();
    if (m_pLastTile)
        return m_pLastTile->GetPos();
    return SPos(float(g_nMapTileWidth) / 2.0f, float(g_nMapTileHeight) / 2.0f);
}

void CCarriedEntity::DestroyCarried()
{
    // The carrier's reaction clears m_pCarrier and may put the object back on a tile, which
    // schedules the scan; so the scan is taken off the time line after this step, not before.
    if (m_pCarrier)
        m_pCarrier->SetVariable(NoEntity(GetCarrierVariableName(), m_pCarrier));
    if (m_scan.IsInTimeLine())
        m_scan.RemoveFromTimeLine();
    FireDestroyTrigger();
    OnDestroy();
}

Base::CString CCarriedEntity::GetDescription() const
{
    Base::CString strWhere(u"off map");
    if (GetTile())
        strWhere = Base::CString(40, u"(%d, %d)", GetTilePos().x, GetTilePos().y);
    return Base::CString(200, u"%s (%2x at %s)", GetMapObjName(GetType(), false).c_str(), unsigned(GetId()),
                         strWhere.c_str());
}

void CCarriedEntity::SetTile(CGameTile* pTile)
{
    // Leaving the map keeps the last tile, which PutBackNear and GetCarriedPos need while the
    // object is carried.
    if (pTile)
        m_pLastTile = pTile;
    CMisEntity::SetTile(pTile);
    // A move from one tile to another keeps the scan already scheduled instead of starting a
    // second one.
    if (GetTile() && !m_scan.IsInTimeLine() && g_pTimeLine)
        m_scan.AddToTimeLine(c_ticksFirstScan);
}

void CCarriedEntity::CScan::OnTriggered()
{
    // After -1 the scan stays off the time line until SetTile puts the object on a tile again.
    const int ticks = m_pOwner->Scan();
    if (ticks > 0)
        AddToTimeLine(ticks);
}

int CCarriedEntity::Scan()
{
    if (!GetTile() || IsDestroyed())
        return -1;
    const STilePos tpos = GetTilePos();
    // Units are collected first and offered the object afterwards, because SetVariable runs
    // reactions that can change the tiles' object lists.
    Base::TList<CMisEntity> aUnits;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const STilePos t(tpos.x + dx, tpos.y + dy);
            if (!t.IsOnMap())
                continue;
            Base::TLinkedList<CMapObj>& objs = g_pMap->GetGameTile(t)->GetObjs();
            // Raised for the length of the walk; the decrement after the loop must stay paired
            // with it.
            ++objs.m_cIterators;
            for (CMapObj* p = objs.GetFirst(); p; p = p->GetNext())
                if (p->GetType() == MO_UNIT && !p->IsDestroyed())
                    if (CMisEntity* pUnit = p->CastToMisEntity())
                        aUnits.Add(pUnit);
            --objs.m_cIterators;
        }
    const Base::CString strCarrier = GetCarrierVariableName();
    for (int i = 0; i < aUnits.Count(); ++i)
    {
        CMisEntity* pUnit = aUnits[i];
        if (pUnit->IsAirborne())
            continue;
        // A unit that already holds an object under this variable name is passed over, so nothing
        // it carries gets replaced.
        SMissionVariable* pHeld = pUnit->FindVariable(strCarrier);
        if (pHeld && pHeld->nKind == MV_ENTITY && pHeld->pEntity)
            continue;
        if (!CanBePickedUpBy(pUnit))
            continue;
        pUnit->SetVariable(SMissionVariable(this, strCarrier, pUnit));
        // SetVariable counts as a pick-up only when the unit's reaction has made it the carrier;
        // otherwise the next unit is tried.
        if (m_pCarrier == pUnit)
        {
            SetTile(nullptr);
            return -1;
        }
    }
    return c_ticksScanPeriod;
}

// A script that sets "holder" hands the entity over: the present carrier drops it, the named unit
// takes it.
void CCarriedEntity::OnVariableChanged(const SMissionVariable& varNew, const SMissionVariable* pvarOld)
{
    // The drop below rewrites the holder variable that varNew refers to: its value is kept first.
    const SMissionVariable varChanged = varNew;
    if (varChanged.strName == GetHolderVariableName())
    {
        // Holds the object through the drop and the take, whose reactions run other code.
        Base::TRef<CMisEntity> rSelf = this;
        // An empty holder or a value of another kind leaves pUnit null, so the present carrier
        // drops the object and nobody takes it.
        CMisEntity* pUnit = varChanged.nKind == MV_ENTITY ? varChanged.pEntity : nullptr;
        if (m_pCarrier)
            m_pCarrier->SetVariable(NoEntity(GetCarrierVariableName(), m_pCarrier));
        if (pUnit && pUnit->GetType() == MO_UNIT && !pUnit->IsDestroyed())
            pUnit->SetVariable(SMissionVariable(this, GetCarrierVariableName(), pUnit));
        else if (pUnit)
            SetCarrier(nullptr); // a holder that cannot carry holds nothing
    }
    CMisEntity::OnVariableChanged(varChanged, pvarOld);
}

// Picks the tile for a dropped object. With the unit on the map this is the unit's tile, or the
// object's last tile when that is within reach. Otherwise it is the unit's recorded tile, then the
// object's last one, then the map's centre. A destroyed object stays off the map.
void CCarriedEntity::PutBackNear(CMisEntity* pUnit)
{
    CGameTile* pTile = nullptr;
    if (pUnit->GetTile())
    {
        pTile = pUnit->GetTile();
        if (m_pLastTile)
        {
            const SPos posLast = m_pLastTile->GetPos();
            const SPos posUnit = pUnit->GetPos();
            const float dx = posLast.x - posUnit.x, dy = posLast.y - posUnit.y;
            if (std::sqrt(dx * dx + dy * dy) <= c_fDropReach)
                pTile = m_pLastTile;
        }
    }
    else if (RecordedTileOf(pUnit).IsOnMap())
        pTile = RecordedTileOf(pUnit).GetGameTile();
    else if (m_pLastTile)
        pTile = m_pLastTile;
    else
        pTile = MapCentreTile();
    if (pTile && !IsDestroyed())
        SetTile(pTile);
}

// Handles the old value before the new one, so a unit that swaps objects puts the first down
// before it takes the second.
void CCarriedEntity::OnCarrierVariableChanged(CMisEntity* pUnit, const SMissionVariable& varNew,
                                              const SMissionVariable* pvarOld)
{
    if (CCarriedEntity* pOld = CarriedEntityOf(pvarOld))
    {
        Base::TRef<CMisEntity> rOld = pOld;
        // If the object already has another carrier, this unit's change must neither clear that
        // carrier nor put the object down.
        if (pOld->m_pCarrier == pUnit)
        {
            pOld->SetCarrier(nullptr);
            pOld->PutBackNear(pUnit);
        }
    }
    if (CCarriedEntity* pNew = CarriedEntityOf(&varNew))
    {
        Base::TRef<CMisEntity> rNew = pNew;
        // A carrier before this one lets go first.
        if (pNew->m_pCarrier && pNew->m_pCarrier != pUnit)
        {
            // This write enters the same function again for the previous carrier, which clears the
            // carrier and puts the object on a tile; hence the tile test below, after the new
            // carrier is set.
            CMisEntity* pPrevious = pNew->m_pCarrier;
            pPrevious->SetVariable(NoEntity(varNew.strName, pPrevious));
        }
        pNew->SetCarrier(pUnit);
        if (pNew->GetTile())
            pNew->SetTile(nullptr);
    }
}

} // namespace Game
