// The computer player's special orders: each turn its units that offer one of them use it where it
// fits, through the order a person's unit gets and only once the unit's own check accepts it. A
// unit fighting an enemy throws its grenades and sticky bombs at it, taunts, and fires its super
// shot; a madness grenade goes at an enemy unit (the one fought, else the nearest one the team
// sees close by). A unit on the attack far from its target sprints, teleports towards it as far
// as its range lets it (onto ground that walks on to the target), or rises once a levitation
// carries it near; a levitating unit
// also rises out of the reach of a ground enemy that cannot hit air once it is badly hurt, and
// comes down once it is near its target, back home or fighting. A unit that used one waits a few
// turns before the next. What the units offered and what the game took is counted by order type.
#include "outside/AI/ComputerPlayer.h"

#include "outside/AI/ComputerSupport.h"
#include "Game/Combat/Attackee.h"
#include "Game/Combat/Weapon.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Movement/Propeller.h"
#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "GameBase/Design.h"
#include "GameBase/OrderType.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

namespace Ai
{

namespace
{

// The special orders the computer players know, by order type.
enum ESpecialOrder
{
    SO_TELEPORT = 2,
    SO_EMP_GRENADE = 26,
    SO_FORCED_DESCENT = 27,
    SO_STICKY_BOMB = 28,
    SO_SLOWNESS_GRENADE = 29,
    SO_MADNESS_GRENADE = 30,
    SO_TAUNT = 31,
    SO_SPRINT = 32,
    SO_ASCEND = 55,
    SO_DESCEND = 56,
    SO_SUPER_SHOT = 57,
};

// Tiles from its target beyond which a unit on the attack hurries (sprint, teleport, rise).
constexpr int c_nHurryDistance = 12;
// Tiles beyond the hurry distance within which a unit rises: a levitation carries it about that
// far, so that it comes down near its target rather than where the levitation runs out.
constexpr int c_nRiseReach = 8;
// Turns a unit waits after a special order before it uses the next.
constexpr int c_cTurnsBetweenSpecials = 6;

// Tiles around a unit within which an enemy unit is taken for a madness grenade.
constexpr int c_nGrenadeReach = 6;
// Below this hit-point ratio a levitating unit rises away from a ground enemy that cannot hit air.
constexpr float c_fRiseAwayBelow = 0.5f;

bool IsAgainstATarget(int nOrder)
{
    switch (nOrder)
    {
    case SO_EMP_GRENADE:
    case SO_FORCED_DESCENT:
    case SO_STICKY_BOMB:
    case SO_SLOWNESS_GRENADE:
    case SO_MADNESS_GRENADE:
    case SO_TAUNT:
    case SO_SUPER_SHOT:
        return true;
    default:
        return false;
    }
}

bool IsHurry(int nOrder)
{
    return nOrder == SO_TELEPORT || nOrder == SO_SPRINT || nOrder == SO_ASCEND;
}

// Teleports and rises come before the sprint; the rest in the order of their types.
int UsePriority(int nOrder)
{
    return nOrder == SO_TELEPORT || nOrder == SO_ASCEND ? 0 : 1;
}

bool IsLevitationOrder(int nOrder)
{
    return nOrder == SO_ASCEND || nOrder == SO_DESCEND;
}

// The enemy the unit's weapon is after, or null.
Game::CMapObj* FoughtEnemy(const Game::CUnit& unit)
{
    Game::CAttackee* pTarget = unit.GetPrimaryTargetAttackee();
    Game::CMapObj* pObj = pTarget ? dynamic_cast<Game::CMapObj*>(pTarget) : nullptr;
    return IsLive(pObj) && pObj->GetGameTeam() != unit.GetGameTeam() ? pObj : nullptr;
}

// The nearest enemy unit on the ground that the player's team sees within the reach of the unit,
// the lower id among equals; null when none.
Game::CUnit* NearestSeenEnemyUnit(const Game::CPlayer& player, const Game::CUnit& unit, int nReach)
{
    Game::CUnit* pBest = nullptr;
    int nBest = nReach * nReach + 1;
    for (int i = 0; i < Game::g_aPlayers.Count(); ++i)
    {
        const Game::CPlayer* pOther = Game::g_aPlayers[i];
        if (!pOther || !IsEnemyPlayer(player, *pOther))
            continue;
        for (int id : SortedIds(pOther->GetUnits()))
        {
            Game::CMapObj* pObj = LookUpLive(id);
            Game::CUnit* pEnemy = pObj ? pObj->CastToUnit() : nullptr;
            if (!pEnemy || pEnemy->IsAirborne() || !pEnemy->IsVisibleTo(player.GetTeam()))
                continue;
            const int n = TileDistance2(unit.GetTileIndex(), pEnemy->GetTileIndex());
            if (n < nBest || (n == nBest && pBest && id < pBest->GetId()))
            {
                pBest = pEnemy;
                nBest = n;
            }
        }
    }
    return pBest;
}

// A ground enemy whose weapon cannot reach a unit in the air.
bool CannotHitAir(const Game::CMapObj* pEnemy)
{
    const Game::CUnit* pUnit = pEnemy ? pEnemy->CastToUnit() : nullptr;
    return pUnit && !pUnit->IsAirborne() && (!pUnit->GetWeapon() || !pUnit->GetWeapon()->CanHitAir());
}

} // namespace

bool CComputerPlayer::IsSpecialOrder(int nOrder)
{
    return IsAgainstATarget(nOrder) || IsHurry(nOrder) || IsLevitationOrder(nOrder) || IsCrossingOrder(nOrder);
}

namespace
{

// Order types below this are answered from a table made once, for the loop over every unit's orders.
constexpr int c_cTabledOrders = 64;

// Made once as the library loads (IsSpecialOrder tests constants only): the test below, asked for
// every order of every unit each turn, then needs no guard and is inlined.
const uint64_t s_maskTabledSpecials = []
{
    uint64_t mask = 0;
    for (int n = 0; n < c_cTabledOrders; ++n)
        if (CComputerPlayer::IsSpecialOrder(n))
            mask |= uint64_t(1) << n;
    return mask;
}();

inline bool IsSpecialOrderTabled(int nOrder)
{
    if (unsigned(nOrder) < unsigned(c_cTabledOrders))
        return (s_maskTabledSpecials >> nOrder) & 1;
    return CComputerPlayer::IsSpecialOrder(nOrder);
}

// Every special order at once: a unit whose list may hold any of them.
constexpr uint64_t c_maskAnySpecial = ~uint64_t(0);

// The order's bit when it is a tabled special, every bit for a special beyond the table.
uint64_t SpecialBits(int nOrder)
{
    if (unsigned(nOrder) < unsigned(c_cTabledOrders))
        return s_maskTabledSpecials & (uint64_t(1) << nOrder);
    return CComputerPlayer::IsSpecialOrder(nOrder) ? c_maskAnySpecial : 0;
}

// The specials whose target is the enemy the unit fights: without one ChooseSpecialTarget gives
// them none. All but the madness grenade (it looks for an enemy unit near), the hurries and the
// levitation's.
bool NeedsFoughtEnemy(int nOrder)
{
    return nOrder != SO_MADNESS_GRENADE && !IsHurry(nOrder) && !IsLevitationOrder(nOrder);
}

const uint64_t s_maskNeedsFoughtEnemy = []
{
    uint64_t mask = 0;
    for (int n = 0; n < c_cTabledOrders; ++n)
        if (CComputerPlayer::IsSpecialOrder(n) && NeedsFoughtEnemy(n))
            mask |= uint64_t(1) << n;
    return mask;
}();

// The designs whose own orders were looked through this turn, with the specials among them and
// among those their units' kind adds: units mostly share a few designs, and a turn changes none.
using TDesignsKnown = std::vector<std::pair<const Game::CDesign*, uint64_t>>;

// The specials among the orders the unit's kind adds to every unit of it (a Brawler's taunt, a
// Super Tank's super shot), as bits.
uint64_t KindSpecials(const Game::CUnit& unit, Base::TStack<Game::COrderType>& aScratch)
{
    aScratch.RemoveAll();
    unit.AddSupportedOrders(aScratch);
    uint64_t maskSpecials = 0;
    for (int i = 0; i < aScratch.Count(); ++i)
        maskSpecials |= SpecialBits(int(aScratch[i]));
    return maskSpecials;
}

// The design's specials and its units' kind's, worked out from its orders. A design makes units
// of one kind, whose added orders hang on the kind alone, so any unit of the design answers for
// the rest.
uint64_t WorkOutDesignSpecials(const Game::CUnit& unit, const Game::CDesign& design,
                               Base::TStack<Game::COrderType>& aScratch)
{
    // The tabled types gather as bits, kept to the specials once at the end, as SpecialBits keeps
    // each; a special beyond the table stands for every one.
    uint64_t maskTabled = 0;
    bool bSpecialBeyond = false;
    const Base::TStack<Game::SOrderDef>& aDefs = design.GetOrders();
    for (int i = 0; i < aDefs.Count(); ++i)
    {
        const int nOrder = int(aDefs[i].type);
        if (unsigned(nOrder) < unsigned(c_cTabledOrders))
            maskTabled |= uint64_t(1) << nOrder;
        else
            bSpecialBeyond = bSpecialBeyond || CComputerPlayer::IsSpecialOrder(nOrder);
    }
    uint64_t maskSpecials = bSpecialBeyond ? c_maskAnySpecial : maskTabled & s_maskTabledSpecials;
#ifndef NDEBUG
    uint64_t maskEach = 0;
    for (int i = 0; i < aDefs.Count(); ++i)
        maskEach |= SpecialBits(int(aDefs[i].type));
    BASE_ASSERT_TEXT(maskEach == maskSpecials, "the design's specials are those of its orders one by one");
#endif
    if (maskSpecials != c_maskAnySpecial)
        maskSpecials |= KindSpecials(unit, aScratch);
    return maskSpecials;
}

// The design's specials and its units' kind's: the turn's list of designs met answers first, then
// the answers kept from earlier turns while the design's id and count of orders still match them
// (debug builds work each out again and assert); only a design not met before is worked out.
uint64_t DesignAndKindSpecials(const Game::CUnit& unit, const Game::CDesign& design, TDesignsKnown& aKnown,
                               std::vector<SDesignSpecials>& aWorkedOut,
                               Base::TStack<Game::COrderType>& aScratch)
{
    for (const auto& [pDesign, maskSpecials] : aKnown)
        if (pDesign == &design)
        {
#ifndef NDEBUG
            BASE_ASSERT_TEXT((KindSpecials(unit, aScratch) & ~maskSpecials) == 0,
                             "the kind's specials are those of the design's first unit");
#endif
            return maskSpecials;
        }
    const int idDesign = design.GetId(), cOrders = design.GetOrders().Count();
    SDesignSpecials* pKept = nullptr;
    for (SDesignSpecials& kept : aWorkedOut)
        if (kept.pDesign == &design)
        {
            pKept = &kept;
            break;
        }
    if (!pKept)
        pKept = &aWorkedOut.emplace_back(SDesignSpecials{&design, -1, -1, 0});
    if (pKept->idDesign != idDesign || pKept->cOrders != cOrders)
        *pKept = SDesignSpecials{&design, idDesign, cOrders, WorkOutDesignSpecials(unit, design, aScratch)};
#ifndef NDEBUG
    BASE_ASSERT_TEXT(pKept->maskSpecials == WorkOutDesignSpecials(unit, design, aScratch),
                     "a design's kept specials are those worked out afresh");
#endif
    aKnown.emplace_back(&design, pKept->maskSpecials);
    return pKept->maskSpecials;
}

// The specials the unit's list of orders can hold, as bits. Its design's orders, its kind's own,
// a sprinting engine, a teleporter, grenades and levitation are what adds one to the list; the
// rest of the list's making only takes orders away. The last four may add any (every bit). Asked
// first, so that the whole list is made only for a unit that may use one (debug builds make it
// for every other unit and assert). Asked only of a unit on the map (the caller passes over the
// rest).
uint64_t OfferableSpecials(const Game::CUnit& unit, Base::TStack<Game::COrderType>& aScratch,
                           TDesignsKnown& aDesignsKnown, std::vector<SDesignSpecials>& aWorkedOut)
{
#ifndef NDEBUG
    BASE_ASSERT(unit.IsOnMap());
#endif
    if (unit.HasTeleporter() || unit.HasGrenades() || unit.GetLevitationLevel() >= 1.0f)
        return c_maskAnySpecial;
    const Game::IPropeller* pPropeller = unit.GetPropeller();
    const Game::CMoveEngine* pEngine = pPropeller ? pPropeller->AsMoveEngineConst() : nullptr;
    if (pEngine && pEngine->GetSpeedLevel() >= 1.0f)
        return c_maskAnySpecial;
    const Game::CDesign* pDesign = unit.GetDesign();
    return pDesign ? DesignAndKindSpecials(unit, *pDesign, aDesignsKnown, aWorkedOut, aScratch)
                   : KindSpecials(unit, aScratch);
}

} // namespace

Game::CMapObj* CComputerPlayer::ChooseSpecialTarget(const Game::CPlayer& player, Game::CUnit& unit, int nOrder,
                                                    Game::CMapObj* pEnemy, Game::CMapObj* pAttackTarget, bool bFar,
                                                    Game::STileIndex& ti) const
{
    ti = Game::STileIndex();
    if (nOrder == SO_MADNESS_GRENADE)
        return pEnemy && pEnemy->CastToUnit() ? pEnemy : NearestSeenEnemyUnit(player, unit, c_nGrenadeReach);
    if (IsAgainstATarget(nOrder))
        return pEnemy;
    if (nOrder == SO_TELEPORT)
    {
        if (!bFar)
            return nullptr;
        ti = TeleportTileTowards(player, unit, *pAttackTarget);
        return ti.IsOnMap() ? pAttackTarget : nullptr;
    }
    if (nOrder == SO_ASCEND)
    {
        // Up and away from a ground enemy that cannot follow into the air.
        if (pEnemy && CannotHitAir(pEnemy) && unit.GetHitPointsRatio() < c_fRiseAwayBelow)
            return pEnemy;
        const int nMost = c_nHurryDistance + c_nRiseReach;
        return bFar && TileDistance2(unit.GetTileIndex(), pAttackTarget->GetTileIndex()) <= nMost * nMost
                   ? pAttackTarget
                   : nullptr;
    }
    if (nOrder == SO_DESCEND)
    {
        // Down once near the target, fighting one that does hit air, or off the attack; a unit
        // crossing over to an enemy out of walking reach stays up until it is across.
        if (bFar || (pEnemy && CannotHitAir(pEnemy)))
            return nullptr;
        if (std::find(m_aCrossing.begin(), m_aCrossing.end(), unit.GetId()) != m_aCrossing.end() && IsMidHop(unit))
            return nullptr;
        return &unit;
    }
    return bFar && IsHurry(nOrder) ? pAttackTarget : nullptr;
}

uint64_t CComputerPlayer::OfferedTabledMask()
{
    // Only a type newly offered changes the mask: none is taken off, and each is counted 1 or more.
    const auto maskOf = [this]
    {
        uint64_t mask = 0;
        for (const auto& [nOrder, cOffered] : m_stats.mapOrdersOffered)
            if (unsigned(nOrder) < unsigned(c_cTabledOrders) && cOffered >= 1)
                mask |= uint64_t(1) << nOrder;
        return mask;
    };
    if (m_stats.mapOrdersOffered.size() != m_cOfferedAtMask)
    {
        m_maskOffered = maskOf();
        m_cOfferedAtMask = m_stats.mapOrdersOffered.size();
    }
#ifndef NDEBUG
    BASE_ASSERT_TEXT(m_maskOffered == maskOf(), "the kept mask of offered types is the one read afresh");
#endif
    return m_maskOffered;
}

void CComputerPlayer::UseSpecialOrders(Game::CPlayer& player, int tick)
{
    // A taunt or a grenade takes a unit off the errand a game mode gave it.
    if (IsCaptureTheFlag() || IsFootball())
        return;
    Game::CMapObj* pAttackTarget = m_idTarget >= 0 ? LookUpLive(m_idTarget) : nullptr;
    const int ticksWait = c_cTurnsBetweenSpecials * GetReactionTicks();
    // One list of order types and one of specials for every unit, emptied before each; they, the
    // units' list and the designs looked through keep their room between turns.
    Base::TStack<Game::COrderType>& aTypes = m_aTurnOrderTypes;
    std::vector<int>& aSpecials = m_aTurnSpecials;
    // The tabled order types already counted as offered: counting again changes nothing.
    uint64_t maskOffered = OfferedTabledMask();
    TDesignsKnown& aDesignsKnown = m_aTurnDesignsKnown;
    aDesignsKnown.clear();
    // The units as they were listed when the turn began, in id order; one destroyed by the orders
    // of another is passed over as its id's look-up would (deletion waits for the next tick).
    SortLiveListedInto(player.GetUnits(), m_aTurnUnitsListed);
    for (Game::CUnit* pUnit : m_aTurnUnitsListed)
    {
        const int id = pUnit->GetId();
        // The runner of a game mode keeps to its errand.
        if (IsMarkedDestroyed(pUnit) || !IsPlacedOnMap(pUnit) || id == m_idFlagRunner)
            continue;
        // A unit that can offer no special, or only ones against an enemy it does not fight and
        // each counted as offered already, leaves the turn as it found it: its list is not made.
        // The enemy it fights is asked once for its turn: no order is given before it is used.
        const uint64_t maskMay = OfferableSpecials(*pUnit, aTypes, aDesignsKnown, m_aDesignSpecials);
        const bool bFoughtOnly = maskMay != 0 && (maskMay & ~(s_maskNeedsFoughtEnemy & maskOffered)) == 0;
        Game::CMapObj* const pEnemy = maskMay != 0 ? FoughtEnemy(*pUnit) : nullptr;
        if (maskMay == 0 || (bFoughtOnly && !pEnemy))
        {
#ifndef NDEBUG
            aTypes.RemoveAll();
            pUnit->GetOrdersSupported(aTypes);
            for (int i = 0; i < aTypes.Count(); ++i)
            {
                const int nOrder = int(aTypes[i]);
                if (!IsSpecialOrderTabled(nOrder))
                    continue;
                BASE_ASSERT_TEXT((maskMay & SpecialBits(nOrder)) != 0, "a special order beyond those offerable");
                Game::STileIndex tiAt;
                BASE_ASSERT_TEXT(!NeedsFoughtEnemy(nOrder) ||
                                     !ChooseSpecialTarget(player, *pUnit, nOrder, nullptr, pAttackTarget, true, tiAt),
                                 "a special order used without an enemy fought");
            }
#endif
            continue;
        }
        // The unit's specials from its list of orders, each once, in the order of their use: a
        // unit in a hurry teleports or rises (over what is in its way) before it sprints.
        const auto listSpecials = [&]
        {
            aTypes.RemoveAll();
            pUnit->GetOrdersSupported(aTypes);
            aSpecials.clear();
            for (int i = 0; i < aTypes.Count(); ++i)
                if (IsSpecialOrderTabled(int(aTypes[i])) &&
                    std::find(aSpecials.begin(), aSpecials.end(), int(aTypes[i])) == aSpecials.end())
                    aSpecials.push_back(int(aTypes[i]));
            if (aSpecials.size() > 1)
                std::sort(aSpecials.begin(), aSpecials.end(), [](int a, int b)
                          { return std::make_pair(UsePriority(a), a) < std::make_pair(UsePriority(b), b); });
        };
        // A unit whose every special that its list may hold was counted as offered already changes
        // nothing unless it uses one: while none of them finds a target the unit takes, its list is
        // not made (debug builds make it and assert that none of its specials would be used).
        if (maskMay != c_maskAnySpecial && (maskMay & ~maskOffered) == 0)
        {
            std::vector<int>& aMay = m_aTurnSpecialsMay;
            aMay.clear();
            for (uint64_t bits = maskMay; bits != 0; bits &= bits - 1)
                aMay.push_back(std::countr_zero(bits));
            Game::SOrderParams paramsMay;
            if (ChooseSpecialToUse(player, *pUnit, pEnemy, aMay, tick, pAttackTarget, paramsMay) < 0)
            {
#ifndef NDEBUG
                listSpecials();
                for (int nOrder : aSpecials)
                    BASE_ASSERT_TEXT(nOrder < c_cTabledOrders && ((maskMay >> nOrder) & 1) != 0,
                                     "a listed special is among those the list may hold");
                BASE_ASSERT_TEXT(ChooseSpecialToUse(player, *pUnit, pEnemy, aSpecials, tick, pAttackTarget,
                                                    paramsMay) < 0,
                                 "no listed special is used where none the list may hold is");
#endif
                continue;
            }
        }
        listSpecials();
        if (aSpecials.empty())
            continue;
        for (int nOrder : aSpecials)
        {
            const bool bTabled = nOrder >= 0 && nOrder < c_cTabledOrders;
            if (bTabled && ((maskOffered >> nOrder) & 1))
                continue;
            m_stats.mapOrdersOffered[nOrder] = std::max(m_stats.mapOrdersOffered[nOrder], 1);
            if (bTabled)
                maskOffered |= uint64_t(1) << nOrder;
        }
        Game::SOrderParams params;
        const int nUsed = ChooseSpecialToUse(player, *pUnit, pEnemy, aSpecials, tick, pAttackTarget, params);
        if (nUsed < 0)
            continue;
        // Moving orders send it on: the attack's orders bring it back to its target later.
        const Game::COrderType type(nUsed);
        pUnit->SubmitOrder(type, params, false);
        ++m_stats.mapOrdersUsed[nUsed];
        m_mapNextSpecialTick[id] = tick + ticksWait;
        BASE_TRACE(c_nAiChannel, 3, u"%s: %s uses %s.\n", player.GetName().c_str(), pUnit->GetDescription().c_str(),
                   type.GetOrderName(false).c_str());
    }
}

int CComputerPlayer::ChooseSpecialToUse(const Game::CPlayer& player, Game::CUnit& unit, Game::CMapObj* pEnemy,
                                        const std::vector<int>& aOrders, int tick, Game::CMapObj* pAttackTarget,
                                        Game::SOrderParams& params) const
{
#ifndef NDEBUG
    BASE_ASSERT_TEXT(pEnemy == FoughtEnemy(unit), "the enemy given is the one the unit fights");
#endif
    const int id = unit.GetId();
    // Coming down ends the rise that went before: it does not wait.
    const auto itNext = m_mapNextSpecialTick.find(id);
    const bool bWaits = itNext != m_mapNextSpecialTick.end() && itNext->second > tick;
    if (bWaits && !(unit.GetAltitudeRequest() == 1 &&
                    std::find(aOrders.begin(), aOrders.end(), int(SO_DESCEND)) != aOrders.end()))
        return -1;
    const bool bOnAttack = ContainsSorted(m_aAttackers, id);
    const bool bFar = bOnAttack && pAttackTarget && !pEnemy &&
                      TileDistance2(unit.GetTileIndex(), pAttackTarget->GetTileIndex()) >
                          c_nHurryDistance * c_nHurryDistance;
    for (int nOrder : aOrders)
    {
        if (bWaits && nOrder != SO_DESCEND)
            continue;
        Game::STileIndex tiAt;
        Game::CMapObj* pAt = ChooseSpecialTarget(player, unit, nOrder, pEnemy, pAttackTarget, bFar, tiAt);
        if (!pAt)
            continue;
        const Game::COrderType type(nOrder);
        if (!tiAt.IsOnMap() && type.IsPosUsingOrder())
            tiAt = pAt->GetTileIndex();
        params = Game::SOrderParams(type, 0, tiAt, type.IsMapObjUsingOrder() ? pAt : nullptr);
        if (unit.IsOrderValid(params))
            return nOrder;
    }
    return -1;
}

} // namespace Ai
