// Primary-resource piles (MO type 4): the pile kinds with their names, the weighted draw of an
// area's kind, the large pile structures each kind of area receives, and the plain neutral pile
// that map generation and drops make.
//
//   CGrunkPile* p = CreateGrunkPile(ti, -1, IGameGrunk::TT_CITY);   // -1: the balance amount
#pragma once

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

class CGrunkPile final : public virtual CMapObj, public IGameGrunk
{
public:
    int GetGrunkType() const override { return m_nKind; }
    void SetGrunkType(int nKind) override { m_nKind = nKind; }
    int GetAmount() const override { return m_nAmount; }
    void AddAmount(int nAmount) { m_nAmount += nAmount; }
    bool IsGrunkPile() const override { return true; }
    IGameGrunk* CastToGameGrunk() override { return this; }
    const IGameGrunk* CastToGameGrunk() const override { return this; }
    void Destroy() override;
    // Stage data: the amount, then the kind one above its value.
    void Save(Base::COutStream& out) override;
    void Load(Base::CInStream& in) override;

private:
    friend CGrunkPile* CreateGrunkPile(STileIndex ti, int nAmount, int nKind);
    friend CMapObj* CreateGrunkPileFromStage(const SStageLoadParams& params);
    int m_nAmount = 0;
    int m_nKind = TT_UNKNOWN;
};

// A neutral pile on the tile; amount -1 takes the balance's pile amount.
CGrunkPile* CreateGrunkPile(STileIndex ti, int nAmount, int nKind);
// Rebuilds a plain pile from its stage-data record.
CMapObj* CreateGrunkPileFromStage(const SStageLoadParams& params);
// The pile part of an object, or null.
IGameGrunk* GetGrunk(CMapObj* pObj);
// Drops primary resource on the tile: nothing below 1, at most 1000, added to the plain pile
// there or made into a new one.
void DropGrunk(STileIndex ti, int nAmount);
// The pile structures read the amounts of the plain piles they absorb and drop what is left
// through these piles.
void InstallGrunkPileHooks();

} // namespace Game
