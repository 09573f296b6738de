// TSimpleHeap<T>: a priority heap in an array, ordered by the owner's comparison (true when
// the first value belongs above the second); entry 0 is the top. The comparison is a function
// pointer by default, or any callable type given as the second argument, which the sifts call
// directly. TSimpleHeapMap<K, V>: the same over key-value entries, the entry with the smallest
// value on top.
//
// Ties are kept as the game has always had them: an added value equal to its parent stays
// below it, and a value sifting down moves below an equal child. Values are plain data.
//
//   Base::TSimpleHeapMap<STileIndex, float> heap(0);
//   heap.Add(ti, fDist);  Base::TSimpleHeapMap<STileIndex, float>::SEntry top;  heap.Pop(&top);
#pragma once

#include "base/Stack.h"
#include "outside/Base/Assert.h"

#include <type_traits>

namespace Base
{

template <class T, class TAbove = bool (*)(const T& a, const T& b)> class TSimpleHeap
{
    static_assert(std::is_trivially_copyable_v<T>, "heap storage holds plain values");

public:
    using PFN_COMPARE = TAbove;

    explicit TSimpleHeap(int cElements = 0, TAbove above = TAbove())
        : m_items(CheckedSize(cElements)), m_above(above)
    {
    }

    int Count() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    int Capacity() const { return m_items.Size(); }
    const T& Top() const { return m_items[0]; }
    const T& operator[](int i) const { return m_items[i]; }
    void SetCompare(TAbove above) { m_above = above; }

    // True when the value moved up from the last position.
    bool Add(const T& value)
    {
        const int i = m_count;
        if (i == m_items.Size())
            m_items.SetSize(i * 2 > 16 ? i * 2 : 16);
        m_count = i + 1;
        return SiftUp(m_items.GetData(), i, value);
    }

    bool Pop(T* pOut = nullptr)
    {
        const int cLeft = m_count - 1;
        if (cLeft < 0)
            return false;
        m_count = cLeft;
        T* pItems = m_items.GetData();
        if (pOut)
            *pOut = pItems[0];
        if (cLeft > 0)
            SiftDown(pItems, 0, cLeft, pItems[cLeft]);
        return true;
    }

    bool Remove(const T& value)
    {
        BASE_ASSERT(m_count >= 0);
        int i = Find(value);
        if (i < 0)
            return false;
        const int cLeft = --m_count;
        if (i < cLeft)
        {
            T* pItems = m_items.GetData();
            if (!SiftUp(pItems, i, pItems[cLeft]))
                SiftDown(pItems, i, cLeft, pItems[i]);
        }
        return true;
    }

    int Find(const T& value) const
    {
        for (int i = 0; i < m_count; ++i)
            if (m_items[i] == value)
                return i;
        return -1;
    }

private:
    static int CheckedSize(int cElements)
    {
        BASE_ASSERT(cElements >= 0);
        return cElements < 0 ? 0 : cElements;
    }

    bool Above(const T& a, const T& b) const { return m_above(a, b); }

    // The sifts are given the storage, the count and the value to place (which goes into the
    // hole at the start position once its place is found): stores of values with an int or a
    // pointer in them may alias the members, which would then be read again on every step.
    bool SiftUp(T* pItems, int k, T held) const
    {
        const int kStart = k;
        while (k > 0 && Above(held, pItems[(k - 1) / 2]))
        {
            pItems[k] = pItems[(k - 1) / 2];
            k = (k - 1) / 2;
        }
        pItems[k] = held;
        return k != kStart;
    }

    // The hole at cur goes down to a leaf along the children that belong above their sibling,
    // then the held value climbs back while it belongs above the parent. Along that path no
    // child is above its parent, so the values the held one is above form the path's lower end:
    // it lands where sifting down one compare at a time would put it (below equal children
    // too), with one comparison a level on the way down. The loop runs while both children are
    // there, so it tests one bound a level; a lone last child is taken after it.
    void SiftDown(T* pItems, int cur, int cCount, T held) const
    {
        BASE_ASSERT(cur >= 0);
        const int kStart = cur;
        int c = 2 * cur + 1;
        for (; c + 1 < cCount; c = 2 * cur + 1)
        {
            if (Above(pItems[c + 1], pItems[c]))
                ++c;
            pItems[cur] = pItems[c];
            cur = c;
        }
        if (c < cCount)
        {
            pItems[cur] = pItems[c];
            cur = c;
        }
        while (cur > kStart && Above(held, pItems[(cur - 1) / 2]))
        {
            pItems[cur] = pItems[(cur - 1) / 2];
            cur = (cur - 1) / 2;
        }
        pItems[cur] = held;
    }

    int m_count = 0;
    TBlob<T> m_items;
    TAbove m_above;
};

template <class K, class V> struct SHeapMapEntry
{
    K key;
    V value;

    bool operator==(const SHeapMapEntry& other) const { return key == other.key && value == other.value; }
};

// Equal values, and values that do not compare, give false.
struct SSmallerValueFirst
{
    template <class TEntry> bool operator()(const TEntry& a, const TEntry& b) const
    {
        return a.value < b.value;
    }
};

template <class K, class V> class TSimpleHeapMap : public TSimpleHeap<SHeapMapEntry<K, V>, SSmallerValueFirst>
{
    using TBase = TSimpleHeap<SHeapMapEntry<K, V>, SSmallerValueFirst>;

public:
    using SEntry = SHeapMapEntry<K, V>;

    explicit TSimpleHeapMap(int cElements = 0) : TBase(cElements) {}

    using TBase::Add;
    bool Add(const K& key, const V& value) { return Add(SEntry{key, value}); }
};

} // namespace Base
