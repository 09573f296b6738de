// THash<T> (a set of keys) and THashMap<TValue, TKey> (values by key, value type first):
// chained hash tables whose entries live in one TFreeListArray and whose bucket chains link
// the entries through their first member.
//
// Iteration walks the entry array in ascending slot order, never the buckets, so which
// entries a loop visits, and in which order, depends only on the order of adds and removes.
// A table grows only when its entry array is full (to max(16, 2 x capacity)) and then
// rebuilds itself completely. Adding an equal key twice makes two entries; lookups find the
// one added last.
//
//   Base::THashMap<CMapObj*, int> objs;   objs.Add(pObj, id);   CMapObj** pp = objs.Find(id);
//   for (Base::THashMap<CMapObj*, int>::Itr it(objs); CMapObj** pp = it.Current(); it.Next()) ...
//
// Default hashes: 32-bit integers and enumerations hash to their value; pointers to objects
// with GetId() (map objects) to that id, so no order depends on addresses; other pointers to
// their address truncated to 32 bits, which only picks a bucket; strings to their cached
// checksum. Other 8-byte keys should be given a hash function.
#pragma once

#include "base/Array.h"
#include "base/CString.h"
#include "base/List.h"
#include "base/MathUtil.h"
#include "base/SingleList.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Crc.h"
#include "outside/Base/Error.h"
#include "outside/Base/Memory.h"

#include <concepts>
#include <cstdint>
#include <new>
#include <type_traits>

namespace Base
{

// Met by map objects whether their GetId is const or not, so they never fall back to addresses.
template <class T>
concept CHasMapObjId = requires(T* p)
{
    {
        p->GetId()
        } -> std::convertible_to<int>;
};

template <class T>
concept CHasCachedHash = requires(const T& k)
{
    {
        k.GetHash()
        } -> std::convertible_to<uint32_t>;
};

template <class T> uint32_t HashKey(const T* pKey)
{
    if constexpr (std::is_pointer_v<T>)
    {
        using TPointee = std::remove_pointer_t<T>;
        if constexpr (CHasMapObjId<TPointee>)
            return *pKey ? uint32_t((*pKey)->GetId()) : 0u;
        else
            return uint32_t(reinterpret_cast<uintptr_t>(*pKey));
    }
    else if constexpr (CHasCachedHash<T>)
        return pKey->GetHash();
    else if constexpr ((std::is_integral_v<T> || std::is_enum_v<T>)&&sizeof(T) <= 4)
        return uint32_t(*pKey);
    else if constexpr (std::is_integral_v<T> && sizeof(T) == 8)
        return uint32_t(uint64_t(*pKey)) ^ uint32_t(uint64_t(*pKey) >> 32);
    else
    {
        static_assert(sizeof(T) == 8 && std::is_trivially_copyable_v<T>,
                      "give the table a hash function for this key type");
        BASE_ASSERT(0); // such tables are expected to bring their own hash function
        return MemoryCRC(pKey, 8);
    }
}

// The entry records: the chain link first, the slot number last.
template <class T> struct SHashEntry
{
    SHashEntry* pNext;
    T key;
    int iSlot;
};

template <class TValue, class TKey> struct SHashMapEntry
{
    SHashMapEntry* pNext;
    TKey key;
    TValue value;
    int iSlot;
};

// What the two tables share: buckets, entry array, growth, rebuild and the walk.
template <class TKey, class TEntry> class THashTable
{
public:
    using PFN_HASH = uint32_t (*)(const TKey* pKey);
    using TBucket = TSingleList<TEntry>;

    PFN_HASH m_pfnHash = nullptr;
    TBucket* m_pBuckets = nullptr;
    uint32_t m_cBuckets = 0;
    // 2^64 / m_cBuckets rounded up: a bucket index from two multiplications, not a division.
    uint64_t m_nBucketMagic = 0;
    float m_fResizeDensity = 0.75f;
    TFreeListArray<TEntry> m_entries;

    THashTable(const THashTable&) = delete;
    THashTable& operator=(const THashTable&) = delete;
    ~THashTable() { FreeBuckets(); }

    void Init(int cItems, PFN_HASH pfnHash, float fResizeDensity)
    {
        FreeBuckets();
        m_entries.SetSize(0);
        BASE_ASSERT(fResizeDensity <= 100.0f && fResizeDensity > 0);
        if (!(fResizeDensity <= 100.0f && fResizeDensity > 0))
            fResizeDensity = 0.75f; // a bucket count from it would be meaningless
        m_cBuckets = BucketCountFor(cItems, fResizeDensity);
        m_nBucketMagic = MagicFor(m_cBuckets);
        m_fResizeDensity = fResizeDensity;
        m_entries.SetSize(cItems);
        m_pfnHash = pfnHash ? pfnHash : &HashKey<TKey>;
        if (m_cBuckets == 0)
            return;
        m_pBuckets = static_cast<TBucket*>(AllocPrivate(size_t(m_cBuckets) * sizeof(TBucket)));
        if (!m_pBuckets)
            BASE_THROW(BASE_TRACE_CHANNEL, CError(u"MEMORY ERROR"));
        for (uint32_t i = 0; i < m_cBuckets; ++i)
            new (&m_pBuckets[i]) TBucket();
    }

    // Formed as the game always has: the reciprocal and product in double, rounded to float.
    static uint32_t BucketCountFor(int cItems, float fDensity)
    {
        return uint32_t(CeilToInt(float(double(cItems) * (1.0 / double(fDensity)))));
    }

    int Count() const { return m_entries.Count(); }
    bool IsEmpty() const { return m_entries.Count() == 0; }
    int Capacity() const { return m_entries.Size(); }
    uint32_t BucketCount() const { return m_cBuckets; }

    void RemoveAll()
    {
        if (!m_pBuckets)
            return;
        for (uint32_t i = 0; i < m_cBuckets; ++i)
            m_pBuckets[i].RemoveAll();
        m_entries.ResetFreeList();
    }

    // The entries end in slots 0 .. Count() - 1 in their previous order; a table holding more
    // than c entries drops those of the highest slots.
    void Resize(int c)
    {
        THashTable temp(c, m_pfnHash, m_fResizeDensity);
        UnlinkAll();
        if (m_entries.Count() > c)
            m_entries.RemoveLast(m_entries.Count() - c);
        for (typename TArray<TEntry>::Itr it(m_entries.m_array); TEntry* p = it.Current(); it.Next())
            temp.AddEntry(*p);
        Acquire(temp);
    }

    void Acquire(THashTable& other)
    {
        if (&other == this)
            return;
        FreeBuckets();
        m_pfnHash = other.m_pfnHash;
        m_pBuckets = other.m_pBuckets;
        m_cBuckets = other.m_cBuckets;
        m_nBucketMagic = other.m_nBucketMagic;
        other.m_pBuckets = nullptr;
        other.m_cBuckets = 0;
        other.m_nBucketMagic = 0;
        m_entries.Acquire(other.m_entries);
    }

protected:
    THashTable(int cItems, PFN_HASH pfnHash, float fResizeDensity) { Init(cItems, pfnHash, fResizeDensity); }

    // The hash modulo the bucket count; the default hash is called directly so that it inlines.
    uint32_t BucketOf(const TKey& key) const
    {
        const uint32_t nHash = m_pfnHash == &HashKey<TKey> ? HashKey<TKey>(&key) : m_pfnHash(&key);
        const uint64_t nLow = m_nBucketMagic * nHash;
        return uint32_t((static_cast<unsigned __int128>(nLow) * m_cBuckets) >> 64);
    }

    static uint64_t MagicFor(uint32_t cBuckets) { return cBuckets == 0 ? 0 : ~uint64_t(0) / cBuckets + 1; }

    // Stores a copy of the entry in the slot the free list hands out next and links it at
    // the front of its chain.
    TEntry* AddEntry(const TEntry& entry)
    {
        TEntry copy(entry); // the entry may lie in this table, which growing rebuilds
        if (m_entries.Count() >= m_entries.Size())
            Resize(m_entries.Size() * 2 > 16 ? m_entries.Size() * 2 : 16);
        if (!m_pBuckets)
            BASE_THROW(BASE_TRACE_CHANNEL, CError(u"MEMORY ERROR"));
        int iSlot = m_entries.CountOfFreeItems() > 0 ? m_entries.GetFreeSlot() : m_entries.Size();
        copy.pNext = nullptr;
        copy.iSlot = iSlot;
        m_entries.Add(copy);
        TEntry* p = &m_entries[iSlot];
        BASE_ASSERT_TEXT(p->iSlot == iSlot, "m_entries[iSlot].iSlot == iSlot");
        m_pBuckets[BucketOf(p->key)].Add(p);
        return p;
    }

    TEntry* FindEntry(const TKey& key) const
    {
        if (!m_pBuckets)
            return nullptr;
        for (TEntry* p = m_pBuckets[BucketOf(key)].m_pFirst; p; p = p->pNext)
            if (p->key == key)
                return p;
        return nullptr;
    }

    // Unlinks the entry from its chain and frees its slot, which goes on top of the free stack.
    bool RemoveEntry(TEntry* pEntry)
    {
        typename TBucket::Itr it(m_pBuckets[BucketOf(pEntry->key)]);
        if (!it.Find(pEntry))
            return false;
        it.Remove();
        m_entries.Remove(pEntry->iSlot);
        return true;
    }

    template <class TPred> bool RemoveFirst(const TKey& key, TPred pred)
    {
        if (!m_pBuckets)
            return false;
        for (TEntry* p = m_pBuckets[BucketOf(key)].m_pFirst; p; p = p->pNext)
            if (p->key == key && pred(*p))
                return RemoveEntry(p);
        return false;
    }

    TEntry* FirstEntry()
    {
        typename TArray<TEntry>::Itr it(m_entries.m_array);
        return it.Current();
    }

    // The r-th used slot in ascending order, r drawn from the generator.
    template <class TRandom> TEntry* RandomEntry(TRandom& rng)
    {
        if (IsEmpty())
            return nullptr;
        int r = int(rng.Random(Count()));
        typename TArray<TEntry>::Itr it(m_entries.m_array);
        TEntry* p = it.Current();
        for (; p && r > 0; --r)
            p = it.Next();
        return p;
    }

    // The walk over the entry array; the cursor is a slot index.
    class TEntryItr
    {
    public:
        explicit TEntryItr(THashTable& table) : m_itr(table.m_entries.m_array), m_pTable(&table) {}

        TEntry* CurrentEntry() { return m_itr.Current(); }
        TEntry* NextEntry() { return m_itr.Next(); }

        // Removes the entry at the cursor (or the first used one after it); the walk goes on
        // with the following used slot. Answers whether the entry was found in its chain.
        bool RemoveCurrent()
        {
            TEntry* p = m_itr.Current();
            if (!p || !m_pTable->m_pBuckets)
                return true;
            TBucket& bucket = m_pTable->m_pBuckets[m_pTable->BucketOf(p->key)];
            for (TEntry* q = bucket.m_pFirst; q; q = q->pNext)
                if (q->iSlot == m_itr.Index())
                    return m_pTable->RemoveEntry(q);
            return false;
        }

    protected:
        typename TArray<TEntry>::Itr m_itr;
        THashTable* m_pTable;
    };

private:
    void UnlinkAll()
    {
        for (uint32_t i = 0; m_pBuckets && i < m_cBuckets; ++i)
            m_pBuckets[i].RemoveAll();
    }

    void FreeBuckets()
    {
        if (m_pBuckets)
        {
            for (uint32_t i = m_cBuckets; i-- > 0;)
                m_pBuckets[i].~TBucket();
            FreePrivate(m_pBuckets);
            m_pBuckets = nullptr;
        }
    }
};

template <class T> class THash : public THashTable<T, SHashEntry<T>>
{
    using TBase = THashTable<T, SHashEntry<T>>;

public:
    using SEntry = SHashEntry<T>;
    using PFN_HASH = typename TBase::PFN_HASH;
    // A walk yields the stored pointer for pointer keys, else the address of the stored key.
    using TKeyResult = std::conditional_t<std::is_pointer_v<T>, T, const T*>;

    explicit THash(int cItems = 0, PFN_HASH pfnHash = nullptr, float fResizeDensity = 0.75f)
        : TBase(cItems, pfnHash, fResizeDensity)
    {
    }

    const T* Add(const T& key) { return &this->AddEntry(SEntry{nullptr, key, -1})->key; }
    bool Find(const T& key) const { return this->FindEntry(key) != nullptr; }
    bool Remove(const T& key)
    {
        return this->RemoveFirst(key, [](const SEntry&) { return true; });
    }

    TKeyResult GetFirst() { return KeyOf(this->FirstEntry()); }

    template <class TRandom> const T* GetRandom(TRandom& rng)
    {
        SEntry* p = this->RandomEntry(rng);
        return p ? &p->key : nullptr;
    }

    // Appends the keys in slot order; the list must have no live iterator.
    template <class TElem>
    requires std::is_pointer_v<T>
    void CopyToList(TList<TElem>& list)
    {
        for (Itr it(*this); T p = it.Current(); it.Next())
            list.Add(p);
    }

    class Itr : public TBase::TEntryItr
    {
    public:
        explicit Itr(THash& table) : TBase::TEntryItr(table) {}
        TKeyResult Current() { return KeyOf(this->CurrentEntry()); }
        TKeyResult Next() { return KeyOf(this->NextEntry()); }
        void Remove() { this->RemoveCurrent(); }
    };

private:
    static TKeyResult KeyOf(SEntry* p)
    {
        if constexpr (std::is_pointer_v<T>)
            return p ? p->key : nullptr;
        else
            return p ? &p->key : nullptr;
    }
};

template <class TValue, class TKey> class THashMap : public THashTable<TKey, SHashMapEntry<TValue, TKey>>
{
    using TBase = THashTable<TKey, SHashMapEntry<TValue, TKey>>;

public:
    using SEntry = SHashMapEntry<TValue, TKey>;
    using PFN_HASH = typename TBase::PFN_HASH;

    explicit THashMap(int cItems = 0, PFN_HASH pfnHash = nullptr, float fResizeDensity = 0.75f)
        : TBase(cItems, pfnHash, fResizeDensity)
    {
    }

    TValue* Add(const TValue& value, const TKey& key)
    {
        return &this->AddEntry(SEntry{nullptr, key, value, -1})->value;
    }

    TValue* Find(const TKey& key) const
    {
        SEntry* p = this->FindEntry(key);
        return p ? &p->value : nullptr;
    }

    bool Remove(const TKey& key, TValue* pValue = nullptr)
    {
        return this->RemoveFirst(key,
                                 [pValue](const SEntry& e)
                                 {
                                     if (pValue)
                                         *pValue = e.value;
                                     return true;
                                 });
    }

    bool RemovePair(const TValue& value, const TKey& key)
    {
        return this->RemoveFirst(key, [&value](const SEntry& e) { return e.value == value; });
    }

    // Replaces the value of a present key in place (its slot, and so the walk order, stays).
    bool Set(const TValue& value, const TKey& key)
    {
        if (TValue* p = Find(key))
        {
            *p = value;
            return false;
        }
        Add(value, key);
        return true;
    }

    TValue* GetFirst()
    {
        SEntry* p = this->FirstEntry();
        return p ? &p->value : nullptr;
    }

    template <class TRandom> TValue* GetRandom(TRandom& rng)
    {
        SEntry* p = this->RandomEntry(rng);
        return p ? &p->value : nullptr;
    }

    class Itr : public TBase::TEntryItr
    {
    public:
        explicit Itr(THashMap& table) : TBase::TEntryItr(table) {}
        TValue* Current() { return ValueOf(this->CurrentEntry()); }
        TValue* Next() { return ValueOf(this->NextEntry()); }
        const TKey* CurrentKey()
        {
            SEntry* p = this->CurrentEntry();
            return p ? &p->key : nullptr;
        }
        void Remove()
        {
            if (!this->RemoveCurrent())
                BASE_ASSERT(0);
        }

    private:
        static TValue* ValueOf(SEntry* p) { return p ? &p->value : nullptr; }
    };
};

// A set of objects kept by address. Objects are at least 4-aligned, so the address is
// shifted right by two bits before it picks a bucket.
template <class T> class THashList : public THash<T*>
{
public:
    THashList() : THash<T*>(0, &HashAddress, 0.75f) {}

    static uint32_t HashAddress(T* const* ppKey)
    {
        return uint32_t(reinterpret_cast<uintptr_t>(*ppKey) >> 2);
    }
};

} // namespace Base
