// Slot containers.
//
// TArray<T>: slots that each hold an element and an in-use flag; an element keeps its index
// for as long as it lives, and the array may have holes. Iteration visits the used slots in
// ascending order.
// TFreeListArray<T>: a TArray with a stack of its free slot indices. It hands out the most
// recently freed slot first and new slots in ascending order; the hash tables keep their
// entries in one, so an entry's slot is its permanent number.
// TSparsePtrArray<T>, TFreeSlotPtrArray<T>: arrays of pointers in which null is an empty slot.
//
// Items move by plain byte copies when a buffer is replaced: every element type must stay
// valid when relocated bytewise.
#pragma once

#include "base/List.h"
#include "base/Stack.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Error.h"
#include "outside/Base/Memory.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace Base
{

template <class T> class TArray
{
public:
    // One block holds the elements and, after them, their in-use flags: walks and SetAt read the
    // flags as a dense byte run and the elements as a plain array. One more flag after the last
    // slot is always set, so a walk's scan for the next used slot stops there without a bounds
    // test; an array without slots points at a shared set flag.
    T* m_pData = nullptr;
    bool* m_pbUsed = NoSlotsMark();
    int m_cSize = 0;
    int m_cItems = 0;

    TArray() = default;
    TArray(const TArray&) = delete;
    TArray& operator=(const TArray&) = delete;
    virtual ~TArray()
    {
        // Elements without a destructor need no walk to find them.
        if constexpr (!std::is_trivially_destructible_v<T>)
            RemoveAll();
        FreePrivate(m_pData);
        m_pData = nullptr;
        m_pbUsed = NoSlotsMark();
        m_cSize = 0;
    }

    // The stop mark of every array without slots; it is never written.
    static bool* NoSlotsMark()
    {
        static bool s_bStop = true;
        return &s_bStop;
    }

    int Size() const { return m_cSize; }
    int Count() const { return m_cItems; }

    bool IsUsed(int i) const { return unsigned(i) < unsigned(m_cSize) && m_pbUsed[i]; }

    T& operator[](int iItem)
    {
        BASE_ASSERT(unsigned(iItem) < unsigned(m_cSize));
        BASE_ASSERT_TEXT(IsUsed(iItem), "m_pData[iItem].bIsUsed");
        return *ValueAt(iItem);
    }
    const T& operator[](int iItem) const { return const_cast<TArray&>(*this)[iItem]; }

    void SetAt(int iSlot, const T& value)
    {
        if (iSlot >= m_cSize)
        {
            BASE_ASSERT(iSlot - m_cSize < 100000);
            SetSize(iSlot + 1);
        }
        bool& bUsed = m_pbUsed[iSlot];
        if constexpr (std::is_trivially_destructible_v<T>)
            m_cItems += bUsed ? 0 : 1; // no branch: an old element needs no destructor
        else if (bUsed)
            ValueAt(iSlot)->~T();
        else
            ++m_cItems;
        bUsed = true;
        new (static_cast<void*>(m_pData + iSlot)) T(value);
    }

    // SetAt for a slot known to lie within the array and to be free: no growth, no old element.
    void FillFreeSlot(int iSlot, const T& value)
    {
        m_pbUsed[iSlot] = true;
        ++m_cItems;
        new (static_cast<void*>(m_pData + iSlot)) T(value);
    }

    void SetSize(int cNewSize)
    {
        if (cNewSize == m_cSize)
            return;
        if (cNewSize == 0)
        {
            RemoveAll();
            FreePrivate(m_pData);
            m_pData = nullptr;
            m_pbUsed = NoSlotsMark();
            m_cSize = 0;
            return;
        }
        if (cNewSize < m_cSize)
        {
            for (int i = cNewSize; i < m_cSize; ++i)
                if (m_pbUsed[i])
                    RemoveAt(i);
            BASE_ASSERT(m_cItems <= cNewSize);
        }
        void* pBlock = AllocPrivate(size_t(cNewSize) * (sizeof(T) + sizeof(bool)) + sizeof(bool));
        if (!pBlock)
            BASE_THROW(BASE_TRACE_CHANNEL, CError(u"MEMORY ERROR"));
        T* pNewData = static_cast<T*>(pBlock);
        bool* pbNewUsed =
            reinterpret_cast<bool*>(static_cast<unsigned char*>(pBlock) + size_t(cNewSize) * sizeof(T));
        int cKeep = 0;
        if (m_cSize > 0)
        {
            cKeep = m_cSize < cNewSize ? m_cSize : cNewSize;
            std::memcpy(static_cast<void*>(pNewData), static_cast<const void*>(m_pData),
                        size_t(cKeep) * sizeof(T));
            std::memcpy(pbNewUsed, m_pbUsed, size_t(cKeep) * sizeof(bool));
            FreePrivate(m_pData);
        }
        std::memset(pbNewUsed + cKeep, 0, size_t(cNewSize - cKeep) * sizeof(bool));
        pbNewUsed[cNewSize] = true; // the stop mark
        m_pData = pNewData;
        m_pbUsed = pbNewUsed;
        m_cSize = cNewSize;
    }

    void RemoveAt(int i)
    {
        BASE_ASSERT(m_cItems >= 1);
        ValueAt(i)->~T();
        m_pbUsed[i] = false;
        --m_cItems;
    }

    void Remove(int i)
    {
        BASE_ASSERT(unsigned(i) < unsigned(m_cSize));
        BASE_ASSERT_TEXT(IsUsed(i), "m_pData[i].bIsUsed");
        if (!IsUsed(i))
            return; // a free slot holds no element to destroy
        RemoveAt(i);
    }

    // Walks down from the top and stops once the last element is gone.
    void RemoveAll()
    {
        for (int i = m_cSize - 1; m_cItems > 0; --i)
        {
            BASE_ASSERT(i >= 0);
            if (i < 0)
                break;
            if (m_pbUsed[i])
                RemoveAt(i);
        }
    }

    // The cursor is a slot index, -1 before the first step, Size() at the end, with the element
    // it stands on (null at the end). Counting the used items still ahead lets the walk stop
    // without scanning trailing free slots. The walk survives the removal of the item it stands
    // on.
    class Itr
    {
    public:
        int m_iPos = -1;
        int m_cRemaining;
        TArray* m_pArray;
        T* m_pCurrent = nullptr;

        explicit Itr(TArray& array) : m_cRemaining(array.m_cItems), m_pArray(&array) { Step(); }

        T* Next()
        {
            if (m_cRemaining <= 0 || !m_pCurrent)
                return AtTheEnd();
            return Step();
        }

        // The element at the first used slot at or after the cursor; the cursor moves there.
        T* Current()
        {
            // The cursor's flag is set on the slot the last step found and on the stop mark at
            // the end, where the element is null; it is clear only after a removal. The element
            // is taken from the array again, so that it is never one of a buffer since replaced.
            if (m_pArray->m_pbUsed[m_iPos])
                return m_pCurrent ? m_pArray->ValueAt(m_iPos) : nullptr;
            return SkipToUsed();
        }

        int Index() const { return m_iPos; }
        bool AtEnd() const { return m_iPos >= m_pArray->m_cSize; }

    private:
        // Moves to the next used slot after the cursor and counts it.
        T* Step()
        {
            if (m_cRemaining <= 0)
                return AtTheEnd();
            const bool* pbUsed = m_pArray->m_pbUsed;
            int iPos = m_iPos + 1;
            while (!pbUsed[iPos]) // the stop mark after the last slot ends the scan
                ++iPos;
            m_iPos = iPos;
            if (iPos >= m_pArray->m_cSize)
                return m_pCurrent = nullptr;
            --m_cRemaining;
            return m_pCurrent = m_pArray->ValueAt(iPos);
        }

        T* AtTheEnd()
        {
            m_iPos = m_pArray->m_cSize;
            return m_pCurrent = nullptr;
        }

        // Moves the cursor to the first used slot at or after it, without counting it. Only a
        // removal during the walk leads here.
        T* SkipToUsed()
        {
            const bool* pbUsed = m_pArray->m_pbUsed;
            int iPos = m_iPos;
            while (!pbUsed[iPos])
                ++iPos;
            m_iPos = iPos;
            return m_pCurrent = iPos < m_pArray->m_cSize ? m_pArray->ValueAt(iPos) : nullptr;
        }
    };

private:
    // A used slot's element: never null, which lets a walk's loop test drop away.
    T* ValueAt(int i)
    {
        T* p = std::launder(m_pData + i);
        if (p == nullptr)
            __builtin_unreachable();
        return p;
    }
};

template <class T> class TFreeListArray
{
public:
    TArray<T> m_array;
    TBlob<int> m_aFreeList;

    using Itr = typename TArray<T>::Itr;

    TFreeListArray() : m_aFreeList(0) {}
    TFreeListArray(const TFreeListArray&) = delete;
    TFreeListArray& operator=(const TFreeListArray&) = delete;

    int Size() const { return m_array.Size(); }
    int Count() const { return m_array.Count(); }
    bool IsUsed(int i) const { return m_array.IsUsed(i); }
    T& operator[](int i) { return m_array[i]; }
    const T& operator[](int i) const { return m_array[i]; }

    int CountOfFreeItems() const
    {
        int cItems = m_array.Size() - m_array.m_cItems;
        BASE_ASSERT(cItems >= 0 && cItems <= m_aFreeList.Size());
        return cItems;
    }

    // The slot Add fills next; the stack is left as it is.
    int GetFreeSlot() const
    {
        int iNext = CountOfFreeItems();
        BASE_ASSERT(iNext > 0);
        int iRet = m_aFreeList[iNext - 1];
        BASE_ASSERT(iRet >= 0 && iRet < m_array.Size());
        BASE_ASSERT(!m_array.IsUsed(iRet));
        return iRet;
    }

    // The slot filled is known in advance: GetFreeSlot() while one is free, else Size().
    void Add(const T& value)
    {
        if (m_array.m_cItems >= m_array.Size())
            SetSize(m_array.Size() * 2 > 16 ? m_array.Size() * 2 : 16);
        // GetFreeSlot's read with one check: a free slot exists now, the top of the stack.
        const int iSlot = m_aFreeList.GetData()[m_array.Size() - m_array.m_cItems - 1];
        const bool bFree = unsigned(iSlot) < unsigned(m_array.Size()) && !m_array.m_pbUsed[iSlot];
        BASE_ASSERT_TEXT(bFree, "unsigned(iSlot) < unsigned(m_array.Size()) && !m_array.m_pbUsed[iSlot]");
        if (bFree)
            m_array.FillFreeSlot(iSlot, value);
        else
            m_array.SetAt(iSlot, value); // a broken free stack: the slot is taken over as SetAt would
    }

    // Called just before slot i is freed: the free stack grows by exactly that slot.
    void PushFreeSlot(int i) { m_aFreeList[CountOfFreeItems()] = i; }

    void Remove(int i)
    {
        if (!m_array.IsUsed(i))
        {
            m_array.Remove(i); // reports the bad slot; pushing it would list it twice
            return;
        }
        PushFreeSlot(i);
        m_array.Remove(i);
    }

    void RemoveLast(int n)
    {
        for (int i = m_array.Size() - 1; n > 0 && i >= 0; --i)
        {
            if (!m_array.IsUsed(i))
                continue;
            PushFreeSlot(i);
            m_array.Remove(i);
            --n;
        }
    }

    void AddFreeSlots(int iFirst)
    {
        int c = CountOfFreeItems();
        const int cSize = m_aFreeList.Size();
        if (iFirst >= 0 && c >= 0 && c + (cSize - iFirst) <= cSize)
        {
            // Every write lies within the free list: no index check per entry.
            int* pnFree = m_aFreeList.GetData();
            for (int i = cSize - 1; i >= iFirst; --i)
                pnFree[c++] = i;
            return;
        }
        for (int i = cSize - 1; i >= iFirst; --i)
            m_aFreeList[c++] = i; // reports each write that falls outside
    }

    void ResetFreeList()
    {
        m_array.RemoveAll();
        BASE_ASSERT(m_aFreeList.Size() == m_array.Size());
        int cSize = m_aFreeList.Size();
        for (int k = 0; k < cSize; ++k)
            m_aFreeList[k] = cSize - 1 - k;
    }

    void RebuildFreeList()
    {
        m_aFreeList.SetSize(m_array.Size());
        int cFreeItems = 0;
        for (int i = m_array.Size() - 1; i >= 0; --i)
            if (!m_array.IsUsed(i))
                m_aFreeList[cFreeItems++] = i;
        CountOfFreeItems();
        BASE_ASSERT(cFreeItems == CountOfFreeItems());
    }

    // Shrinking drops only the items at or beyond the new size; the others keep their slots.
    void SetSize(int cNewSize)
    {
        int cOldSize = m_array.Size();
        if (cNewSize == cOldSize)
            return;
        if (cNewSize == 0)
        {
            m_array.SetSize(0);
            m_aFreeList.SetSize(0);
            return;
        }
        if (cNewSize > cOldSize)
        {
            m_aFreeList.SetSize(cNewSize);
            AddFreeSlots(cOldSize);
            try
            {
                m_array.SetSize(cNewSize);
            }
            catch (...)
            {
                m_aFreeList.SetSize(cOldSize); // its leading entries are the old free stack
                throw;
            }
        }
        else
        {
            m_array.SetSize(cNewSize);
            RebuildFreeList();
        }
        BASE_ASSERT(m_array.Size() == m_aFreeList.Size());
    }

    void Acquire(TFreeListArray& other)
    {
        if (&other == this)
            return;
        m_array.SetSize(0);
        m_array.m_pData = std::exchange(other.m_array.m_pData, nullptr);
        m_array.m_pbUsed = std::exchange(other.m_array.m_pbUsed, TArray<T>::NoSlotsMark());
        m_array.m_cSize = std::exchange(other.m_array.m_cSize, 0);
        m_array.m_cItems = std::exchange(other.m_array.m_cItems, 0);
        m_aFreeList.TakeOver(other.m_aFreeList);
    }
};

// Pointers indexed by a non-negative int; null is an empty slot. The extent runs from slot 0
// to m_iLast (-1 when there is none). Add hands out indices in rotation from the slot it
// filled last, so a slot emptied behind the cursor is reused only after a wrap-around.
template <class T> class TSparsePtrArray
{
public:
    T** m_ppFront = nullptr;
    int m_iLast = -1;
    int m_cAlloc = 0;
    int m_iAddCursor = -1;
    int m_cItems = 0;

    TSparsePtrArray() = default;
    TSparsePtrArray(const TSparsePtrArray&) = delete;
    TSparsePtrArray& operator=(const TSparsePtrArray&) = delete;
    ~TSparsePtrArray() { FreePrivate(m_ppFront); }

    int Count() const { return m_cItems; }
    int Capacity() const { return m_cAlloc; }

    T* GetAt(int nIndex) const { return nIndex >= 0 && nIndex <= m_iLast ? m_ppFront[nIndex] : nullptr; }

    void SetAt(int nIndex, T* pNewItem)
    {
        BASE_ASSERT(pNewItem);
        BASE_ASSERT(nIndex >= 0);
        if (!pNewItem || nIndex < 0)
            return; // a null would break the count, a negative index lies outside the slots
        if (nIndex > m_iLast && !ExtendLast(nIndex))
            return;
        if (!m_ppFront[nIndex])
            ++m_cItems;
        m_ppFront[nIndex] = pNewItem;
    }

    // Returns the slot filled, null when the array could not grow.
    T** Add(T* p)
    {
        if (m_cItems >= m_cAlloc && !Reserve(m_cAlloc * 2 > 4 ? m_cAlloc * 2 : 4))
            return nullptr;
        BASE_ASSERT(m_iLast + 1 >= 0);
        int i = m_iAddCursor;
        do
            i = (i + 1) % m_cAlloc;
        while (i <= m_iLast && m_ppFront[i]);
        if (i > m_iLast && !ExtendLast(i))
            return nullptr;
        m_iAddCursor = i;
        m_ppFront[i] = p;
        ++m_cItems;
        return &m_ppFront[i];
    }

    bool ClearAt(int nIndex)
    {
        BASE_ASSERT(nIndex >= 0);
        if (nIndex < 0 || nIndex > m_iLast || !m_ppFront[nIndex])
            return false;
        m_ppFront[nIndex] = nullptr;
        --m_cItems;
        return true;
    }

    // Brings the slots up to iNewLast into the extent, empty; a reallocation leaves 4 spare slots.
    bool ExtendLast(int iNewLast)
    {
        BASE_ASSERT(iNewLast > m_iLast);
        if (iNewLast >= m_cAlloc && !Reserve(iNewLast + 5))
            return false;
        for (int i = m_iLast + 1; i <= iNewLast; ++i)
            m_ppFront[i] = nullptr;
        m_iLast = iNewLast;
        BASE_ASSERT(m_iLast < m_cAlloc);
        return true;
    }

    // Only ever grows. A failed allocation is reported and leaves the array as it was.
    bool Reserve(int n)
    {
        BASE_ASSERT(m_iLast >= -1);
        T** ppNew = static_cast<T**>(AllocPrivate(size_t(n) * sizeof(T*)));
        BASE_ASSERT_TEXT(ppNew, "m_ppFront");
        if (!ppNew)
            return false;
        if (m_iLast >= 0)
            std::memcpy(ppNew, m_ppFront, size_t(m_iLast + 1) * sizeof(T*));
        FreePrivate(m_ppFront);
        m_ppFront = ppNew;
        m_cAlloc = n;
        return true;
    }

    // Stands on an element; a walk calls Current, then Next after each element.
    class Itr
    {
    public:
        int m_iPos;
        const TSparsePtrArray* m_pArray;

        explicit Itr(const TSparsePtrArray& array, int iStart = 0) : m_iPos(iStart), m_pArray(&array) {}

        T* Current()
        {
            if (m_iPos < 0)
                BASE_THROW(BASE_TRACE_CHANNEL, CError(u"Current() is invalid."));
            while (m_iPos <= m_pArray->m_iLast && !m_pArray->m_ppFront[m_iPos])
                ++m_iPos;
            return m_iPos <= m_pArray->m_iLast ? m_pArray->m_ppFront[m_iPos] : nullptr;
        }

        T* Next()
        {
            ++m_iPos;
            return Current();
        }

        int Index() const { return m_iPos; }
    };
};

// Pointers in slots handed out from a list of free slots, so Add and ClearAt never search.
// The free list holds every empty slot of the extent and every slot after it, each once; its
// last entry goes out next.
template <class T> class TFreeSlotPtrArray
{
public:
    T** m_ppFront = nullptr;
    int m_iLast = -1;
    int m_cAlloc = 0;
    TList<T*> m_aFreeSlots;

    TFreeSlotPtrArray() = default;
    TFreeSlotPtrArray(const TFreeSlotPtrArray&) = delete;
    TFreeSlotPtrArray& operator=(const TFreeSlotPtrArray&) = delete;
    ~TFreeSlotPtrArray() { FreePrivate(m_ppFront); }

    int Capacity() const { return m_cAlloc; }
    T* GetAt(int nIndex) const { return nIndex >= 0 && nIndex <= m_iLast ? m_ppFront[nIndex] : nullptr; }

    // Returns the slot's index, -1 for a null pointer.
    int Add(T* p)
    {
        BASE_ASSERT(p);
        if (!p)
            return -1;
        if (m_aFreeSlots.IsEmpty())
            Reserve(m_cAlloc * 2 > 4 ? m_cAlloc * 2 : 4);
        T** ppSlot = m_aFreeSlots[m_aFreeSlots.Count() - 1];
        m_aFreeSlots.RemoveLast(1);
        *ppSlot = p;
        int i = int(ppSlot - m_ppFront);
        if (i > m_iLast)
            m_iLast = i;
        return i;
    }

    bool ClearAt(int nIndex)
    {
        BASE_ASSERT(nIndex >= 0);
        if (nIndex < 0 || nIndex > m_iLast || !m_ppFront[nIndex])
            return false;
        if (nIndex == m_iLast)
            RemoveLast(1);
        else
        {
            m_ppFront[nIndex] = nullptr;
            m_aFreeSlots.Add(&m_ppFront[nIndex]);
        }
        return true;
    }

    // The slots given back are emptied, so no old pointer comes back if the extent grows over them.
    void RemoveLast(int cCount)
    {
        while (cCount-- > 0 && m_iLast >= 0)
        {
            m_ppFront[m_iLast] = nullptr;
            m_aFreeSlots.Add(&m_ppFront[m_iLast]);
            do
                --m_iLast;
            while (m_iLast >= 0 && !m_ppFront[m_iLast]);
        }
    }

    // Hands out the slots after the extent first, ascending, then the holes of the extent,
    // highest first.
    void Reserve(int n)
    {
        if (n == 0)
        {
            m_aFreeSlots.SetSize(0);
            FreePrivate(m_ppFront);
            m_ppFront = nullptr;
            m_iLast = -1;
            m_cAlloc = 0;
            return;
        }
        if (m_iLast >= n)
            RemoveLast(m_iLast - n + 1); // the slots cut off must not stay in the extent
        T** ppNew = static_cast<T**>(AllocPrivate(size_t(n) * sizeof(T*)));
        if (!ppNew)
            BASE_THROW(BASE_TRACE_CHANNEL, CError(u"MEMORY ERROR"));
        try
        {
            m_aFreeSlots.SetSize(n);
        }
        catch (...)
        {
            FreePrivate(ppNew);
            throw;
        }
        std::memset(ppNew, 0, size_t(n) * sizeof(T*));
        if (m_iLast >= 0)
            std::memcpy(ppNew, m_ppFront, size_t(m_iLast + 1) * sizeof(T*));
        FreePrivate(m_ppFront);
        m_ppFront = ppNew;
        m_cAlloc = n;
        m_aFreeSlots.RemoveAll();
        for (int i = 0; i <= m_iLast; ++i)
            if (!m_ppFront[i])
                m_aFreeSlots.Add(&m_ppFront[i]);
        for (int i = n - 1; i > m_iLast; --i)
            m_aFreeSlots.Add(&m_ppFront[i]);
    }

    // A slot may be cleared while the walk stands on it.
    class Itr
    {
    public:
        int m_iPos = 0;
        const TFreeSlotPtrArray* m_pArray;

        explicit Itr(const TFreeSlotPtrArray& array) : m_pArray(&array) {}

        T* Current()
        {
            while (m_iPos <= m_pArray->m_iLast && !m_pArray->m_ppFront[m_iPos])
                ++m_iPos;
            return m_iPos <= m_pArray->m_iLast ? m_pArray->m_ppFront[m_iPos] : nullptr;
        }

        T* Next()
        {
            ++m_iPos;
            return Current();
        }

        int Index() const { return m_iPos; }
    };
};

} // namespace Base
