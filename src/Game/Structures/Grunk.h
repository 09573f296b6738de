// Primary-resource piles (MO type 4): the pile kinds with their names, the weighted draw of an
// area's kind, the large pile structures each kind of area receives, the plain neutral pile that
// map generation and drops make, and DropGrunk, which leaves the primary resource on the map.
//
//   CGrunkImpl* p = CreateGrunkPile(ti, -1, IGameGrunk::TT_CITY);   // -1: the balance amount
//   DropGrunk(ti, 40, pDyingUnit);                                  // spreads, joins, or moves
#pragma once

#include "Game/Mission/MisEntity.h"
#include "Game/Structures/Dock.h"
#include "Game/World/MapObj.h"
#include "base/CString.h"

namespace Base
{
class CRandomNumberGenerator;
}

namespace Game
{

struct SStageLoadParams;

class IGameGrunk
{
public:
    enum GRUNK_TYPE : int32_t
    {
        TT_UNKNOWN = -1,
        TT_GAMESTART = 0,
        TT_DROPPED = 1,
        TT_CAR = 2,
        TT_SEMI = 3,
        TT_RUINS = 4,
        TT_FACTORY = 5,
        TT_CITY = 6,
        TT_MILITARY = 7,
        TT_NEAR_HUT = 8,
        TT_TOTAL = 9,
    };

    virtual int GetGrunkType() const = 0;
    virtual void SetGrunkType(int nKind) = 0;
    virtual int GetAmount() const = 0;
    virtual float GetFullness() const = 0;

    // Draws below the total weight and answers the first kind whose running sum exceeds it.
    static GRUNK_TYPE GetRandomAreaGrunkType(Base::CRandomNumberGenerator& rng);
    // Kind -1 clears every weight; a kind takes a weight once until then.
    static void SetRandomAreaGrunkTypeWeight(int nKind, float fWeight);
    // The count of large pile structures of the size (0 .. 2) for the kind; -1: size not allowed.
    static int GetLargeCountForGrunkArea(int nKind, int iSize);
    // Kind -1 sets every count to 0.
    static void SetLargeCountForGrunkArea(int nKind, int c0, int c1, int c2);
    static Base::CString GetGrunkTypeName(int nKind);
    // The pile is of the kind (-1 any) and the footprint of the large pile type (22 .. 24) fits
    // around its tile: every footprint tile is on the map and holds nothing but plain piles.
    static bool DoesLargePileFit(CMapObj* pPile, MO_TYPE typeLarge, int nKind);

protected:
    ~IGameGrunk() = default;
};

// CGrunk: a pile of the primary resource (MO type 4, owned by the neutral player): a mission
// entity and a harvest dock with one station, with the pile's amount and kind. CGrunkImpl is the
// plain pile; the pile structures of the ruins stand on CGrunk too.
class CGrunk : public virtual CMisEntity, public CDock, public IGameGrunk
{
public:
    // The object is a pile (MO type 4).
    static bool IsGrunkPileType(const CMapObj* pObj) { return pObj && pObj->GetType() == MO_GRUNK_RESOURCE; }

    // ---- casts ----
    CGrunk* CastToGrunk() override { return this; }
    const CGrunk* CastToGrunk() const override { return this; }
    IGameGrunk* CastToGameGrunk() override { return this; }
    const IGameGrunk* CastToGameGrunk() const override { return this; }
    using CMisEntity::GetName;

    // ---- dock ----
    // The primary resource only (asserted): the pile's own take, nAmount becoming what was taken.
    bool Withdraw(RES_TYPE type, int& nAmount) override;
    RES_TYPE GetResourceType() const override { return RES_GRUNK; }
    // A harvester leaves a depleted pile: the pile goes in this very tick.
    bool RemoveFromLine(IPeon* pPeon) override;

    // ---- map object ----
    // The pile finder sees the pile leave its old tile and reach the new one, then the dock hears.
    void SetTile(CGameTile* pTile) override;

protected:
    CGrunk() = default;
    ~CGrunk() override = default;

    virtual bool TakeFromPile(int& nAmount) = 0;
    // Nothing more can be harvested.
    virtual bool IsDepleted() const = 0;
    // The kind's own move onto the tile (null: off the map).
    virtual void MovePile(CGameTile* pTile) = 0;
};

class CGrunkImpl final : public CGrunk
{
public:
    // ---- IGameGrunk ----
    int GetGrunkType() const override { return m_nKind; }
    void SetGrunkType(int nKind) override { m_nKind = nKind; }
    int GetAmount() const override { return m_nAmount; }
    // The amount against 1.25 times the balance's pile amount, at most 1.
    float GetFullness() const override;

    // ---- the pile ----
    // Grows the pile; the front end hears of it.
    void AddAmount(int nAmount);
    // Takes at most what is left (nAmount becomes what was taken); true when all of it went.
    bool Take(int& nAmount);
    // The same without telling the front end.
    bool TakeQuietly(int& nAmount);
    // Something left and a station free: what the peons' searches look for.
    bool IsHarvestable() const { return m_nAmount > 0 && GetStationCount() - GetDockedCount() > 0; }

    // ---- dock ----
    int GetAvailable(RES_TYPE, const IGamePlayer*) const override { return m_nAmount; }
    STileIndex GetDockTile() const override { return GetTileIndex(); }

    // ---- map object ----
    bool IsGrunkPile() const override { return true; }
    bool IsRememberedWhenUnseen() const override { return true; }
    // "Grunk %d at %s", written straight into traced lines.
    Base::CString GetDescription() const override;
    void AppendDescription(Base::CTextBuffer& text) const override;
    // Six lines: the type's name, the kind's name in debug mode, and "%d grunk", with blank
    // lines between and after them.
    void GetMouseOverText(Base::CString& strText) const override;
    // The front end hears the pile went (once the game started), the line closes.
    void Destroy() override;
    // Stage data: the amount, then the kind (-1 as the single byte 255), both compact.
    void Save(Base::COutStream& out) override;
    void Load(Base::CInStream& in) override;

protected:
    bool TakeFromPile(int& nAmount) override { return Take(nAmount); }
    bool IsDepleted() const override { return m_nAmount == 0; }
    void MovePile(CGameTile* pTile) override;

private:
    friend CGrunkImpl* CreateGrunkPile(STileIndex ti, int nAmount, int nKind);
    friend CMapObj* CreateGrunkPileFromStage(const SStageLoadParams& params);
    void InitPile(const SCreateParams& params);
    void NotifyAmountChanged(bool bRemoved);

    int m_nAmount = 0;
    int m_nKind = TT_UNKNOWN;
};

// A neutral pile on the tile; amount -1 takes the balance's pile amount.
CGrunkImpl* CreateGrunkPile(STileIndex ti, int nAmount, int nKind);
// Rebuilds a plain pile from its stage-data record.
CMapObj* CreateGrunkPileFromStage(const SStageLoadParams& params);
// The pile part of an object, or null.
IGameGrunk* GetGrunk(CMapObj* pObj);
// Leaves primary resource on the map: nothing below 1, on tile -1 or while the game goes; at
// most 1000. A unit source may leave a site instead (balance "SiteDropRate"); cars keep their
// drop on one tile, other drops above 8 spread a sixth each to the four neighbours. The drop
// joins the pile on the tile, else makes one (more than 2 tiles from every edge), else moves to
// the nearest tile within 4 that takes a pile. Answers the pile on the tile, or null.
CGrunkImpl* DropGrunk(STileIndex ti, int nAmount, CMapObj* pSource = nullptr);
class CDropTileVerdicts;
// While one stands, the drops share what they learn of which tiles take a pile (each drop is a
// batch of its own otherwise): a dying structure's drops over its footprint ask the same tiles.
// Only drops may happen while it stands; an inner batch joins the outer one.
class CGrunkDropBatch
{
public:
    CGrunkDropBatch();
    ~CGrunkDropBatch();
    CGrunkDropBatch(const CGrunkDropBatch&) = delete;
    CGrunkDropBatch& operator=(const CGrunkDropBatch&) = delete;

private:
    CDropTileVerdicts* m_pVerdicts = nullptr;
};
// A pile within 1 tile of the tile gives way to a site of the type, on a tile within 1 that takes
// a site.
void DropGrunkNearUnit(STileIndex ti, MO_TYPE typeSite);
// Game creation: the area weights and large counts of the last game are cleared.
void ResetGrunkStatics();

} // namespace Game
