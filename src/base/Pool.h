// TPool<T>: hands out items of one class from blocks allocated in bulk, and takes them back,
// so objects made and destroyed in great numbers cost no allocation of their own. Blocks are
// never given back. With bGrowFast each new block holds twice the items of the one before; a
// pool holds at most 16 blocks.
//
// A class becomes pooled by deriving from TPooledWithInheritance<T, B> (B its ordinary base)
// and declaring its pool as a static member:
//
//   class CTrackerMarker : public Base::TPooledWithInheritance<CTrackerMarker, CMarker>
//   {
//   public:
//       static Base::TPool<CTrackerMarker> s_pool;
//   };
//   Base::TPool<CTrackerMarker> CTrackerMarker::s_pool(u"TrackerMarkers", 4000, true, false, true, nullptr);
//
// An item is filled with 0xCD when handed out and 0xDD when given back. Within a block the
// item given back last is handed out first.
#pragma once

#include "base/CString.h"
#include "base/StaticArray.h"
#include "outside/Base/Assert.h"
#include "outside/Base/BedroxSink.h"
#include "outside/Base/Error.h"
#include "outside/Base/Memory.h"
#include "outside/Base/PoolInfo.h"
#include "outside/Base/Trace.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <typeinfo>
#include <vector>

namespace Base
{

template <class T> class TPool
{
public:
    static constexpr int c_cMaxBlocks = 16;
    // The text of the call stack that allocated an item, or null.
    using PFN_GET_CALLSTACK = const char* (*)(const void* pItem);

    struct TBlock
    {
        T* m_aItems;
        T** m_apFreeItems;
        int m_cFreeItems;
        int m_nSize;

        // Every item goes on the free stack; the last item is on top and handed out first.
        void AllocBlock(unsigned cItems)
        {
            m_aItems = static_cast<T*>(AllocMemoryPrivate(size_t(cItems) * sizeof(T)));
            m_apFreeItems = static_cast<T**>(AllocMemoryPrivate(size_t(cItems) * sizeof(T*)));
            for (unsigned i = 0; i < cItems; ++i)
                m_apFreeItems[i] = m_aItems + i;
            m_cFreeItems = int(cItems);
            m_nSize = int(cItems);
        }

        int CountUsed() const { return m_nSize - m_cFreeItems; }
        bool Contains(const void* p) const
        {
            auto* pb = static_cast<const char*>(p);
            return pb >= reinterpret_cast<const char*>(m_aItems) &&
                   pb < reinterpret_cast<const char*>(m_aItems + m_nSize);
        }
        bool IsOnFreeStack(const void* p) const
        {
            for (int i = 0; i < m_cFreeItems; ++i)
                if (m_apFreeItems[i] == p)
                    return true;
            return false;
        }
        bool IsItemStart(const void* p) const
        {
            return (static_cast<const char*>(p) - reinterpret_cast<const char*>(m_aItems)) % sizeof(T) == 0;
        }

        // True for the start of an item in use; false for free items and inside an item.
        bool IsAllocated(const void* p) const { return Contains(p) && IsItemStart(p) && !IsOnFreeStack(p); }

        void FreeItem(T* pItem)
        {
            BASE_ASSERT_TEXT(IsItemStart(pItem), "(((char*)pItem - (char*)m_aItems)) % sizeof(Item) == 0");
            BASE_ASSERT(m_cFreeItems >= 0 && m_cFreeItems < m_nSize);
            if (!IsItemStart(pItem) || m_cFreeItems < 0 || m_cFreeItems >= m_nSize)
                return; // pushing it would hand out overlapping items or write past the stack
            m_apFreeItems[m_cFreeItems++] = pItem;
        }

        // One line per item in use, in address order.
        void ListUsedItems(PFN_GET_CALLSTACK pfnGetCallstack, int nLevel) const
        {
            if (CountUsed() <= 0)
                return;
            std::vector<bool> abFree(size_t(m_nSize), false);
            for (int i = 0; i < m_cFreeItems; ++i)
                abFree[size_t(m_apFreeItems[i] - m_aItems)] = true;
            for (int i = 0; i < m_nSize; ++i)
            {
                if (abFree[size_t(i)])
                    continue;
                unsigned long long nAddress = reinterpret_cast<uintptr_t>(m_aItems + i);
                const char* pszStack = pfnGetCallstack ? pfnGetCallstack(m_aItems + i) : nullptr;
                if (pszStack && pszStack[0])
                    BASE_TRACE(BASE_TRACE_CHANNEL, nLevel, u"%llx (size = %d)\nstack:\n%S\n\n", nAddress,
                               int(sizeof(T)), pszStack);
                else
                    BASE_TRACE(BASE_TRACE_CHANNEL, nLevel, u"%llx (size = %d)\n", nAddress, int(sizeof(T)));
            }
        }
    };

    TPool(const char16_t* pszName, unsigned cItemsPerBlock, bool bGrowFastIn, bool bAllocateNow,
          bool bTraceBlocks, PFN_GET_CALLSTACK pfnGetCallstack = nullptr)
        : bGrowFast(bGrowFastIn), m_bTraceBlocks(bTraceBlocks), m_pszName(pszName),
          m_pfnGetCallstack(pfnGetCallstack)
    {
        if (bAllocateNow)
        {
            m_cItemsPerBlock = cItemsPerBlock;
            m_aBlocks.Add(NewBlock());
        }
        else // the first MakeBlock doubles the count back
            m_cItemsPerBlock = bGrowFast ? cItemsPerBlock >> 1 : cItemsPerBlock;
        RegisterPool(this, &GetReport, &PrintCallstack, pszName);
    }
    TPool(const TPool&) = delete;
    TPool& operator=(const TPool&) = delete;

    // Blocks stay allocated: objects of a static pool may still be given back during exit.
    ~TPool()
    {
        BASE_ASSERT(g_bBaseModuleDeInitialized);
        ReportLeaks();
        UnregisterPool(this);
    }

    // An item filled with 0xCD, or null when none can be had (blocks of no item).
    T* Alloc()
    {
        if (m_aBlocks.IsEmpty())
            MakeBlock();
        T* pItem = PopFrom(m_aBlocks[0]);
        if (!pItem)
        {
            SortBlocksByFreeItems();
            pItem = PopFrom(m_aBlocks[0]);
        }
        if (!pItem)
            pItem = PopFrom(MakeBlock());
        BASE_ASSERT(pItem);
        if (!pItem)
            return nullptr;
        std::memset(static_cast<void*>(pItem), 0xCD, sizeof(T));
        return pItem;
    }

    // Takes an item back and fills it with 0xDD. A foreign address, or an item already given
    // back, raises an error and changes nothing.
    void Free(T* pItem)
    {
        TBlock* pOwner = nullptr;
        {
            typename TList<TBlock>::Itr it(m_aBlocks);
            for (TBlock* pBlock = it.Current(); pBlock && !pOwner; pBlock = it.Next())
                if (pBlock->Contains(pItem))
                    pOwner = pBlock;
        }
        if (!pOwner)
            BASE_THROW(BASE_TRACE_CHANNEL, CError(u"Item not associated with this pool"));
        if (IsFillPattern(pItem, 0xDD) && pOwner->IsOnFreeStack(pItem))
            BASE_THROW(BASE_TRACE_CHANNEL, CError(u"Item freed twice in this pool"));
        pOwner->FreeItem(pItem);
        std::memset(static_cast<void*>(pItem), 0xDD, sizeof(T));
    }

    // Makes the next block and puts it first, so it is the one drawn from.
    TBlock* MakeBlock()
    {
        if (m_aBlocks.Count() >= c_cMaxBlocks)
            BASE_THROW(BASE_TRACE_CHANNEL,
                       CError(CString(100, u"TPool %s has no room for another block", DisplayName())));
        if (bGrowFast)
            m_cItemsPerBlock *= 2;
        if (m_bTraceBlocks)
            BASE_TRACE(5, 3,
                       u"Making another TPool block for %S that fits %d items (%2.2f kb). bGrowFast == %d\n",
                       TypeName(typeid(TPool)), int(m_cItemsPerBlock),
                       double(m_cItemsPerBlock) * double(sizeof(T)) / 1024.0, int(bGrowFast));
        TBlock* pBlock = NewBlock();
        typename TList<TBlock>::Itr it(m_aBlocks);
        it.Insert(pBlock);
        return pBlock;
    }

    bool IsAllocated(const void* p) const
    {
        typename TList<TBlock>::Itr it(m_aBlocks);
        for (TBlock* pBlock = it.Current(); pBlock; pBlock = it.Next())
            if (pBlock->IsAllocated(p))
                return true;
        return false;
    }

    static CString GetReport(void* pPool)
    {
        TPool* p = static_cast<TPool*>(pPool);
        int cUsed = 0;
        int cTotal = 0;
        int cBlocks = 0;
        {
            typename TList<TBlock>::Itr it(p->m_aBlocks);
            for (TBlock* pBlock = it.Current(); pBlock; pBlock = it.Next())
            {
                cUsed += pBlock->CountUsed();
                cTotal += pBlock->m_nSize;
                ++cBlocks;
            }
        }
        uint32_t cb = uint32_t(cTotal) * uint32_t(sizeof(T));
        return CString(100, u"%s %i out of %i using %i blocks (%2.2f kb)", p->DisplayName(), cUsed, cTotal,
                       cBlocks, double(cb) / 1024.0);
    }

    // Traces the call stack that allocated an item in use; false, without a trace, for other
    // addresses and for a pool that records no call stacks.
    static bool PrintCallstack(void* pPool, const void* pItem)
    {
        TPool* p = static_cast<TPool*>(pPool);
        if (!p->m_pfnGetCallstack || !p->IsAllocated(pItem))
            return false;
        const char* pszStack = p->m_pfnGetCallstack(pItem);
        BASE_TRACE(BASE_TRACE_CHANNEL, 3, u"Callstack for %llX:\n%S\n",
                   static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pItem)),
                   pszStack ? pszStack : "");
        return true;
    }

    void ReportLeaks() const
    {
        typename TList<TBlock>::Itr it(m_aBlocks);
        for (TBlock* pBlock = it.Current(); pBlock; pBlock = it.Next())
        {
            if (pBlock->CountUsed() > 0)
                BASE_TRACE(BASE_TRACE_CHANNEL, 1, u"Leaking %d items of %s\n", pBlock->CountUsed(),
                           DisplayName());
            pBlock->ListUsedItems(m_pfnGetCallstack, 1);
        }
    }

    const char16_t* DisplayName() const { return m_pszName ? m_pszName : u"nameless"; }

    bool bGrowFast;
    bool m_bTraceBlocks;
    TStaticArray<TBlock, c_cMaxBlocks> m_aBlocks;
    unsigned m_cItemsPerBlock;
    const char16_t* m_pszName;
    PFN_GET_CALLSTACK m_pfnGetCallstack;

private:
    TBlock* NewBlock()
    {
        TBlock* pBlock = static_cast<TBlock*>(AllocMemoryPrivate(sizeof(TBlock)));
        pBlock->AllocBlock(m_cItemsPerBlock);
        return pBlock;
    }

    static T* PopFrom(TBlock* pBlock)
    {
        if (pBlock->m_cFreeItems <= 0)
            return nullptr;
        return pBlock->m_apFreeItems[--pBlock->m_cFreeItems];
    }

    // Blocks with more free items first; equal counts keep their order, so every platform
    // hands out the same items.
    void SortBlocksByFreeItems()
    {
        TBlock** ppBlocks = m_aBlocks.m_ppFront;
        int cBlocks = m_aBlocks.Count();
        for (int i = 1; i < cBlocks; ++i)
        {
            TBlock* pBlock = ppBlocks[i];
            int j = i;
            for (; j > 0 && unsigned(ppBlocks[j - 1]->m_cFreeItems) < unsigned(pBlock->m_cFreeItems); --j)
                ppBlocks[j] = ppBlocks[j - 1];
            ppBlocks[j] = pBlock;
        }
    }

    static bool IsFillPattern(const T* pItem, unsigned char nByte)
    {
        auto* pb = reinterpret_cast<const unsigned char*>(pItem);
        for (size_t i = 0; i < sizeof(T); ++i)
            if (pb[i] != nByte)
                return false;
        return true;
    }
};

// The pooled creation and deletion of T, whose pool is the static member T::s_pool.
template <class T, class B> class TPooledWithInheritance : public B
{
public:
    using B::B;

    static void* operator new(size_t cb)
    {
        BASE_ASSERT(cb == sizeof(T));
        void* p = cb <= sizeof(T) ? T::s_pool.Alloc() : nullptr; // a larger class does not fit an item
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    static void operator delete(void* p)
    {
        if (p)
            T::s_pool.Free(static_cast<T*>(p));
    }
};

} // namespace Base
