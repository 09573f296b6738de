/*
 * Keeps the books of a store that holds three resources in one shared space, and reads and writes
 * bare resource amounts. Adds end in AddUnits and spends in SpendUnits, which move an amount and
 * nSpaceLeft together so that the space held and the space left add up to nCapacity. Compound
 * spends test their parts before touching the first one. RemoveCapacity builds on GetShareOf and
 * SpendWhatFits to decide what goes with the lost space. Init has to come first, since a fresh
 * store has no capacity and accepts nothing.
 */
#include "Game/Economy/ResourceStore.h"

#include "GameBase/Balance.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"

#include <algorithm>

namespace Game
{

namespace
{

// Keeps RES_ANY and the other non-resources away from SpacePerUnit, which would answer 1 for them
// and make raw storage units look like a resource count.
bool IsStoredType(RES_TYPE type)
{
    return type == RES_GRUNK || type == RES_PEOPLE || type == RES_GAS;
}

} // namespace

// ---- SResources ----

SResources::SResources(Base::CDualInBuffer& in)
{
    Base::CBitStream& bits = in.GetBits();
    // All three flags are read before the first amount, in the order Save puts them; changing the
    // order on one side alone breaks the stream.
    bool bGrunk = bits.GetBit();
    bool bPeople = bits.GetBit();
    bool bGas = bits.GetBit();
    nGrunk = bGrunk ? int32_t(in.GetCompressedInt()) : 0;
    nPeople = bPeople ? int32_t(in.GetCompressedInt()) : 0;
    nGas = bGas ? int32_t(in.GetCompressedInt()) : 0;
}

void SResources::Save(Base::CDualOutBuffer& out) const
{
    Base::CBitStream& bits = out.GetBits();
    bits.PutBit(nGrunk != 0);
    bits.PutBit(nPeople != 0);
    bits.PutBit(nGas != 0);
    // A zero amount costs only its flag bit. The cast to unsigned is undone by the reader's cast
    // to int32_t.
    if (nGrunk != 0)
        out.PutCompressedInt(uint32_t(nGrunk));
    if (nPeople != 0)
        out.PutCompressedInt(uint32_t(nPeople));
    if (nGas != 0)
        out.PutCompressedInt(uint32_t(nGas));
}

// Answers null after the assert for a type without a field, so callers test the pointer before
// using it.
int32_t* SResources::FieldOf(RES_TYPE type)
{
    switch (type)
    {
    case RES_GRUNK:
        return &nGrunk;
    case RES_PEOPLE:
        return &nPeople;
    case RES_GAS:
        return &nGas;
    default:
        BASE_ASSERT_TEXT(0, "0");
        return nullptr;
    }
}

// Writes the bare field. On a CResourceStore this and AddAmount leave nSpaceLeft as it was, so
// changes to a store's contents belong in its Add and Spend methods.
void SResources::SetAmount(RES_TYPE type, int n)
{
    if (int32_t* p = FieldOf(type))
        *p = n;
}

void SResources::AddAmount(RES_TYPE type, int n)
{
    if (int32_t* p = FieldOf(type))
        *p += n;
}

void SResources::AddTo(SResources& target) const
{
    target.nGrunk += nGrunk;
    target.nGas += nGas;
    target.nPeople += nPeople;
}

int SResources::GetAmount(RES_TYPE type) const
{
    // The sum is answered before FieldOf is asked, because RES_ANY has no field and would trip its
    // assert.
    if (type == RES_ANY)
        return nGrunk + nGas + nPeople;
    // The const_cast only lets a const object share FieldOf; the pointer is read, not written
    // through.
    const int32_t* p = const_cast<SResources*>(this)->FieldOf(type);
    return p ? *p : 0;
}

// ---- CResourceStore ----

int CResourceStore::SpacePerUnit(RES_TYPE type)
{
    int n = 1;
    switch (type)
    {
    case RES_GRUNK:
        n = g_balance.nSpaceUsedPerGrunk;
        break;
    case RES_PEOPLE:
        n = g_balance.nSpaceUsedPerPeople;
        break;
    case RES_GAS:
        n = g_balance.nSpaceUsedPerGas;
        break;
    default:
        break;
    }
    // A balance without the value (not loaded yet) must not divide by zero.
    return n > 0 ? n : 1;
}

void CResourceStore::CheckInvariant() const
{
    BASE_ASSERT_TEXT(nSpaceLeft >= 0 && nSpaceLeft <= nCapacity,
                     "nSpaceLeft >= 0 && nSpaceLeft <= nCapacity");
}

void CResourceStore::Init(int capacity)
{
    nGrunk = nGas = nPeople = 0;
    nCapacity = nSpaceLeft = capacity;
}

int CResourceStore::AddUnits(int32_t& nAmount, int n, int spacePerUnit)
{
    // Space below zero (capacity removed without loss) takes nothing until space returns.
    int fits = nSpaceLeft > 0 ? nSpaceLeft / spacePerUnit : 0;
    // A partial add is normal: with 50 units of space left, 8 per unit and n = 10, 6 are taken and
    // 2 units of space remain. A negative n takes nothing.
    int taken = std::max(0, std::min(n, fits));
    nSpaceLeft -= taken * spacePerUnit;
    nAmount += taken;
    CheckInvariant();
    return taken;
}

int CResourceStore::AddGrunk(int n)
{
    return AddUnits(nGrunk, n, SpacePerUnit(RES_GRUNK));
}
int CResourceStore::AddGas(int n)
{
    return AddUnits(nGas, n, SpacePerUnit(RES_GAS));
}
int CResourceStore::AddPeople(int n)
{
    return AddUnits(nPeople, n, SpacePerUnit(RES_PEOPLE));
}

int CResourceStore::Add(RES_TYPE type, int n)
{
    switch (type)
    {
    case RES_GRUNK:
        return AddGrunk(n);
    case RES_PEOPLE:
        return AddPeople(n);
    case RES_GAS:
        return AddGas(n);
    default:
        BASE_ASSERT_TEXT(0, "0");
        return 0;
    }
}

void CResourceStore::AddResources(const SResources& res)
{
    // The three share one space, so in a tight store the earlier resources crowd out the later
    // ones.
    AddGrunk(res.nGrunk);
    AddPeople(res.nPeople);
    AddGas(res.nGas);
}

bool CResourceStore::SpendUnits(int32_t& nAmount, int n, int spacePerUnit)
{
    if (nAmount < n)
        return false;
    // The space returned is worked out from the balance as it is now, so it matches what the add
    // took only while that balance value stays the same.
    nSpaceLeft += n * spacePerUnit;
    nAmount -= n;
    CheckInvariant();
    return true;
}

bool CResourceStore::SpendGrunk(int n)
{
    return SpendUnits(nGrunk, n, SpacePerUnit(RES_GRUNK));
}
bool CResourceStore::SpendGas(int n)
{
    return SpendUnits(nGas, n, SpacePerUnit(RES_GAS));
}
bool CResourceStore::SpendPeople(int n)
{
    return SpendUnits(nPeople, n, SpacePerUnit(RES_PEOPLE));
}

bool CResourceStore::Spend(RES_TYPE type, int n)
{
    switch (type)
    {
    case RES_GRUNK:
        return SpendGrunk(n);
    case RES_PEOPLE:
        return SpendPeople(n);
    case RES_GAS:
        return SpendGas(n);
    default:
        BASE_ASSERT_TEXT(0, "0");
        return false;
    }
}

bool CResourceStore::Spend(const SResources& res)
{
    // Testing all parts first means the single spends below cannot fail halfway and leave the
    // store partly charged.
    if (nGrunk < res.nGrunk || nPeople < res.nPeople || nGas < res.nGas)
        return false;
    SpendGrunk(res.nGrunk);
    SpendPeople(res.nPeople);
    SpendGas(res.nGas);
    return true;
}

bool CResourceStore::SpendGrunkAndPeople(int grunk, int people)
{
    if (nGrunk < grunk || nPeople < people)
        return false;
    SpendGrunk(grunk);
    SpendPeople(people);
    return true;
}

bool CResourceStore::SpendGrunkAndGas(int grunk, int gas)
{
    if (nGrunk < grunk || nGas < gas)
        return false;
    SpendGrunk(grunk);
    SpendGas(gas);
    return true;
}

void CResourceStore::SpendWhatFits(const SResources& res)
{
    SpendGrunk(res.nGrunk);
    SpendPeople(res.nPeople);
    SpendGas(res.nGas);
}

int CResourceStore::TakeAll(int32_t& nAmount)
{
    int n = nAmount;
    nAmount = 0;
    nSpaceLeft = nCapacity;
    CheckInvariant();
    return n;
}

int CResourceStore::TakeAllGrunk()
{
    return TakeAll(nGrunk);
}
int CResourceStore::TakeAllGas()
{
    return TakeAll(nGas);
}
int CResourceStore::TakeAllPeople()
{
    return TakeAll(nPeople);
}

void CResourceStore::AddCapacity(int n)
{
    nCapacity += n;
    nSpaceLeft += n;
    CheckInvariant();
}

void CResourceStore::GetShareOf(int n, SResources& share) const
{
    // Without capacity there is nothing to divide by, so the whole contents count as the share.
    if (nCapacity == 0)
    {
        share = SResources(nGrunk, nGas, nPeople);
        return;
    }
    // Integer arithmetic, rounded up; never more than is held.
    auto shareOf = [&](int32_t amount) -> int32_t
    {
        if (amount <= 0 || n <= 0)
            return 0;
        // The product is formed in 64 bits because amount times n can exceed 32. With capacity
        // 100, n = 30 and 25 held, (750 + 99) / 100 gives 8. An n above the capacity would ask for
        // more than is held, hence the cap.
        int64_t num = int64_t(amount) * n;
        int64_t v = (num + nCapacity - 1) / nCapacity;
        return int32_t(std::min<int64_t>(v, amount));
    };
    share = SResources(shareOf(nGrunk), shareOf(nGas), shareOf(nPeople));
}

void CResourceStore::RemoveCapacity(int n, bool bForce, SResources* pLost)
{
    // Even without force, removing the whole capacity or more takes the losing branch, where the
    // share comes to everything held.
    if (!bForce && nCapacity - n > 0)
    {
        if (pLost)
            *pLost = SResources();
    }
    else
    {
        SResources lost;
        // The share must be taken while nCapacity still has its old value. For example, with
        // capacity 100, 40 grunk at 1 space each and n = 25 forced, 10 grunk are lost, space left
        // goes from 60 to 70 and then to 45, and the 30 kept plus 45 free fill the new capacity of
        // 75.
        GetShareOf(n, lost);
        if (pLost)
            *pLost = lost;
        SpendWhatFits(lost);
    }
    nCapacity -= n;
    nSpaceLeft -= n;
    CheckInvariant();
}

int CResourceStore::GetSpaceLeftForResource(RES_TYPE type) const
{
    if (!IsStoredType(type))
    {
        BASE_ASSERT_TEXT(0, "0");
        return 0;
    }
    // Rounds down to whole units: 7 units of space at 4 per unit leave room for 1.
    return nSpaceLeft / SpacePerUnit(type);
}

int CResourceStore::GetSpaceLeftForGrunk() const
{
    return GetSpaceLeftForResource(RES_GRUNK);
}
int CResourceStore::GetSpaceLeftForGas() const
{
    return GetSpaceLeftForResource(RES_GAS);
}
int CResourceStore::GetSpaceLeftForPeople() const
{
    return GetSpaceLeftForResource(RES_PEOPLE);
}

int CResourceStore::GetCapacityForResource(RES_TYPE type) const
{
    if (!IsStoredType(type))
    {
        BASE_ASSERT_TEXT(0, "0");
        return 0;
    }
    // The most the store could hold of this resource alone, whatever it contains now.
    return nCapacity / SpacePerUnit(type);
}

bool CResourceStore::IsFullFor(RES_TYPE type) const
{
    if (!IsStoredType(type))
    {
        BASE_ASSERT_TEXT(0, "0");
        return true;
    }
    // Full means that not one more unit fits, which can be so while some space is left, unlike
    // IsFull. An unknown type counts as full.
    return GetSpaceLeftForResource(type) <= 0;
}

bool CResourceStore::IsFullForPeople() const
{
    // People must be the bulkiest resource here, so that room for one of them is also room for one
    // unit of either other.
    BASE_ASSERT_TEXT(
        g_balance.nSpaceUsedPerPeople > g_balance.nSpaceUsedPerGas &&
            g_balance.nSpaceUsedPerPeople > g_balance.nSpaceUsedPerGrunk,
        "g_balance.nSpaceUsedPerPeople > g_balance.nSpaceUsedPerGas && g_balance.nSpaceUsedPerPeople > "
        "g_balance.nSpaceUsedPerGrunk");
    return GetSpaceLeftForPeople() <= 0;
}

} // namespace Game
