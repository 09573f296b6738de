// Resource amounts and resource stores. SResources carries the three amounts (grunk, gas,
// people, in that field order); a CResourceStore holds them up to a capacity in storage units,
// each unit of a resource taking the space the balance gives it.
//
//   CResourceStore store;  store.Init(100);
//   int taken = store.AddGrunk(30);            // what fits; the caller keeps the rest
//   if (store.Spend(SResources(10, 0, 5))) ... // all or nothing
//
// Stream form of an SResources (saves and stage data): three bits in the bit channel
// (grunk != 0, people != 0, gas != 0), then each amount whose bit is set as a compact integer,
// in that same order.
#pragma once

#include <cstdint>

namespace Base
{
class CDualInBuffer;
class CDualOutBuffer;
} // namespace Base

namespace Game
{

enum RES_TYPE : int32_t
{
    RES_ANY = -2, // where an amount is asked for: the sum of all three
    RES_UNKNOWN = -1,
    RES_GRUNK = 0,
    RES_PEOPLE = 1,
    RES_GAS = 2,
    RES_TOTAL = 3,
};

struct SResources
{
    int32_t nGrunk = 0;
    int32_t nGas = 0;
    int32_t nPeople = 0;

    SResources() = default;
    SResources(int32_t grunk, int32_t gas, int32_t people) : nGrunk(grunk), nGas(gas), nPeople(people) {}
    // Reads the stream form.
    explicit SResources(Base::CDualInBuffer& in);

    void SetAmount(RES_TYPE type, int n);
    void AddAmount(RES_TYPE type, int n);
    void AddTo(SResources& target) const;
    int GetAmount(RES_TYPE type) const;
    bool IsEmpty() const { return nGrunk == 0 && nGas == 0 && nPeople == 0; }
    void Save(Base::CDualOutBuffer& out) const;

    bool operator==(const SResources& other) const = default;

private:
    int32_t* FieldOf(RES_TYPE type);
};

// A plain value record, embedded in its owner (asset network, peon cargo, yard, hut).
// Invariant: 0 <= nSpaceLeft <= nCapacity; each change tests it and reports a violation.
struct CResourceStore : SResources
{
    int32_t nCapacity = 0;
    int32_t nSpaceLeft = 0;

    void Init(int capacity);

    // Each add takes what fits (never less than 0) and answers the units taken.
    int AddGrunk(int n);
    int AddGas(int n);
    int AddPeople(int n);
    int Add(RES_TYPE type, int n);
    // Grunk, then people, then gas; what does not fit is dropped.
    void AddResources(const SResources& res);

    // False and no change when less than n is held.
    bool SpendGrunk(int n);
    bool SpendGas(int n);
    bool SpendPeople(int n);
    bool Spend(RES_TYPE type, int n);
    // All or nothing over the parts.
    bool Spend(const SResources& res);
    bool SpendGrunkAndPeople(int nGrunk, int nPeople);
    bool SpendGrunkAndGas(int nGrunk, int nGas);
    // Removes each part the store holds enough of and leaves the others alone.
    void SpendWhatFits(const SResources& res);

    int TakeAllGrunk();
    int TakeAllGas();
    int TakeAllPeople();

    void AddCapacity(int n);
    // Without force and with capacity left nothing is lost; otherwise the share of n is lost.
    void RemoveCapacity(int n, bool bForce, SResources* pLost = nullptr);
    // Each amount times n / capacity, rounded up (all of it when the capacity is 0).
    void GetShareOf(int n, SResources& share) const;

    int GetSpaceLeftForResource(RES_TYPE type) const;
    int GetSpaceLeftForGrunk() const;
    int GetSpaceLeftForGas() const;
    int GetSpaceLeftForPeople() const;
    int GetCapacityForResource(RES_TYPE type) const;
    bool IsFullFor(RES_TYPE type) const;
    bool IsFullForPeople() const;
    bool IsFull() const { return nSpaceLeft == 0; }
    // The thresholds are raw storage units, not resource units.
    bool IsNearlyFull() const { return nSpaceLeft < 75; }
    bool IsAlmostFull() const { return nSpaceLeft < 25; }
    bool IsStoreEmpty() const { return nSpaceLeft == nCapacity; }

    // The storage units one unit of the resource takes (at least 1).
    static int SpacePerUnit(RES_TYPE type);

private:
    int AddUnits(int32_t& nAmount, int n, int spacePerUnit);
    bool SpendUnits(int32_t& nAmount, int n, int spacePerUnit);
    int TakeAll(int32_t& nAmount);
    void CheckInvariant() const;
};

} // namespace Game
