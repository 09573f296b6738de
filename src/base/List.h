// TList: a growable array of non-null pointers to T, walked and edited through counted
// iterators. The list never owns the objects it points to (only DeleteAll and DestroyAll
// end them). Add, RemoveLast and RemoveAll require that no iterator is live; removing
// through an iterator requires that it is the only one.
//
//   for (TList<CUnit>::Itr it(list); CUnit* p = it.Current(); it.Next())
//       if (IsDone(p)) it.Remove();        // the walk still visits every item once
#pragma once

#include "outside/Base/Assert.h"
#include "outside/Base/Error.h"
#include "outside/Base/Memory.h"
#include "outside/Base/Trace.h"

#include <cstring>

namespace Base
{

template <class T> class TList
{
public:
    using TPtr = T*;

    TPtr* m_ppFront;
    TPtr* m_ppNext;
    TPtr* m_ppEnd;
    mutable int m_cIterators;

    explicit TList(int cInitialSize = 0) { Allocate(cInitialSize); }
    TList(const TList& other) : TList(other.Count()) { Append(other); }
    TList& operator=(const TList& other)
    {
        if (this != &other)
        {
            RemoveAll();
            Append(other);
        }
        return *this;
    }
    // A list has a buffer of its own exactly when its capacity is not 0. Asked by comparing the
    // pointers (not through the int count), a loop of Adds keeps no count live for the end.
    ~TList()
    {
        if (m_ppEnd != m_ppFront)
            FreePrivate(m_ppFront);
    }

    int Count() const { return int(m_ppNext - m_ppFront); }
    int Capacity() const { return int(m_ppEnd - m_ppFront); }
    bool IsEmpty() const { return m_ppNext == m_ppFront; }

    virtual void SetSize(int cNewSize)
    {
        if (cNewSize <= 0)
        {
            if (Capacity() != 0)
                FreePrivate(m_ppFront);
            PointAtEmptySlot();
            return;
        }
        if (cNewSize == Capacity())
            return;
        TPtr* ppNew = static_cast<TPtr*>(AllocPrivate(size_t(cNewSize) * sizeof(TPtr)));
        if (!ppNew)
            BASE_THROW(BASE_TRACE_CHANNEL, CError(u"MEMORY ERROR"));
        int cKeep = Count() < cNewSize ? Count() : cNewSize;
        if (cKeep > 0)
            std::memcpy(ppNew, m_ppFront, size_t(cKeep) * sizeof(TPtr));
        if (Capacity() != 0)
            FreePrivate(m_ppFront);
        m_ppFront = ppNew;
        m_ppNext = ppNew + cKeep;
        m_ppEnd = ppNew + cNewSize;
    }

    void Add(TPtr p)
    {
        BASE_ASSERT(m_cIterators == 0);
        BASE_ASSERT(p);
        // Read once: the store of p could otherwise be taken to change the slot pointers.
        TPtr* ppNext = m_ppNext;
        if (ppNext >= m_ppEnd)
        {
            Grow();
            ppNext = m_ppNext;
        }
        m_ppNext = ppNext + 1;
        *ppNext = p;
    }

    bool AddUnique(TPtr p)
    {
        bool bFound;
        {
            Itr it(*this);
            bFound = it.Find(p);
        }
        if (bFound)
            return false;
        Add(p);
        return true;
    }

    bool Contains(TPtr p) const
    {
        Itr it(*this);
        return it.Find(p);
    }

    void Append(const TList& other)
    {
        int cTotal = Count() + other.Count();
        if (Capacity() < cTotal)
            SetSize(cTotal);
        int cOther = other.Count();
        if (cOther > 0)
            std::memmove(m_ppNext, other.m_ppFront, size_t(cOther) * sizeof(TPtr));
        m_ppNext += cOther;
    }

    bool Remove(TPtr p)
    {
        Itr it(*this);
        if (!it.Find(p))
            return false;
        it.Remove();
        return true;
    }

    void RemoveAt(int i)
    {
        Itr it(*this);
        it.Seek(i);
        it.Remove();
    }

    void InsertAt(TPtr p, int i)
    {
        Itr it(*this);
        it.Seek(i);
        it.Insert(p);
    }

    void RemoveLast(int cElements)
    {
        BASE_ASSERT(m_cIterators == 0);
        BASE_ASSERT(cElements >= 0);
        m_ppNext -= cElements;
        BASE_ASSERT(m_ppNext >= m_ppFront);
        if (m_ppNext < m_ppFront)
            m_ppNext = m_ppFront;
    }

    // The first slot is cleared so that a walk of the emptied buffer ends at once; the shared
    // empty slot of a list without a buffer is never written.
    void RemoveAll()
    {
        BASE_ASSERT(m_cIterators == 0);
        if (*m_ppFront)
        {
            m_ppNext = m_ppFront;
            *m_ppFront = nullptr;
        }
    }

    void DeleteAll()
    {
        if (IsEmpty())
            return;
        {
            for (Itr it(*this); TPtr p = it.Current(); it.Next())
                delete p;
        }
        RemoveAll();
    }

    void DestroyAll()
    {
        if (IsEmpty())
            return;
        {
            for (Itr it(*this); TPtr p = it.Current(); it.Next())
                p->Destroy();
        }
        RemoveAll();
    }

    // Orders the list by the callback (negative: a before b, 0: equal, positive: b before a).
    // A stable merge sort of our own, so equal items keep their order and every machine sorts
    // alike. Requires that no iterator is live.
    using PFN_COMPARE = int (*)(const T* a, const T* b);
    void Sort(PFN_COMPARE pfnCompare)
    {
        BASE_ASSERT(m_cIterators == 0);
        const int n = Count();
        if (n < 2)
            return;
        TPtr* ppTemp = static_cast<TPtr*>(AllocPrivate(size_t(n) * sizeof(TPtr)));
        if (!ppTemp)
            BASE_THROW(BASE_TRACE_CHANNEL, CError(u"MEMORY ERROR"));
        TPtr* ppFrom = m_ppFront;
        TPtr* ppTo = ppTemp;
        for (int cRun = 1; cRun < n; cRun *= 2)
        {
            for (int iLeft = 0; iLeft < n; iLeft += 2 * cRun)
            {
                const int iMid = iLeft + cRun < n ? iLeft + cRun : n;
                const int iEnd = iLeft + 2 * cRun < n ? iLeft + 2 * cRun : n;
                int i = iLeft, j = iMid, k = iLeft;
                while (i < iMid && j < iEnd)
                    ppTo[k++] = pfnCompare(ppFrom[j], ppFrom[i]) < 0 ? ppFrom[j++] : ppFrom[i++];
                while (i < iMid)
                    ppTo[k++] = ppFrom[i++];
                while (j < iEnd)
                    ppTo[k++] = ppFrom[j++];
            }
            TPtr* ppSwap = ppFrom;
            ppFrom = ppTo;
            ppTo = ppSwap;
        }
        if (ppFrom != m_ppFront)
            std::memcpy(m_ppFront, ppFrom, size_t(n) * sizeof(TPtr));
        FreePrivate(ppTemp);
    }

    // Draws from the given generator only when there is something to choose.
    template <class TRandom> TPtr GetRandom(TRandom& rng) const
    {
        if (IsEmpty())
            return nullptr;
        int nIndex = int(rng.Random(Count()));
        BASE_ASSERT(nIndex >= 0 && nIndex < Count());
        return m_ppFront[nIndex];
    }

    TPtr& operator[](int nIndex)
    {
        BASE_ASSERT(nIndex >= 0 && nIndex < Count());
        return m_ppFront[nIndex];
    }
    TPtr const& operator[](int nIndex) const
    {
        BASE_ASSERT(nIndex >= 0 && nIndex < Count());
        return m_ppFront[nIndex];
    }

    // The cursor is an index: after the first item is removed it stands at -1, before the
    // front, and the next step lands on the new first item.
    class Itr
    {
    public:
        ptrdiff_t m_iCur = 0;
        const TList* m_pContainer;

        explicit Itr(const TList& list) : m_pContainer(&list) { ++list.m_cIterators; }
        Itr(const Itr& other) : m_iCur(other.m_iCur), m_pContainer(other.m_pContainer)
        {
            if (m_pContainer)
                ++m_pContainer->m_cIterators;
        }
        Itr& operator=(const Itr&) = delete;
        ~Itr()
        {
            if (m_pContainer)
                --m_pContainer->m_cIterators;
        }

        void Seek(int i)
        {
            BASE_ASSERT(i >= 0 && i <= m_pContainer->Count());
            m_iCur = i;
        }

        TPtr Current() const
        {
            if (m_iCur < 0)
                BASE_THROW(BASE_TRACE_CHANNEL, CError(u"Current() is undefined after a Remove()"));
            return m_iCur < m_pContainer->Length() ? m_pContainer->ItemAt(m_iCur) : nullptr;
        }

        TPtr Next()
        {
            const ptrdiff_t cItems = m_pContainer->Length();
            if (m_iCur >= cItems)
                return nullptr;
            ++m_iCur;
            return m_iCur < cItems ? m_pContainer->ItemAt(m_iCur) : nullptr;
        }

        bool Find(const T* p)
        {
            for (TPtr q = Current(); q; q = Next())
                if (q == p)
                    return true;
            return false;
        }

        void Remove()
        {
            TList* pList = Mutable();
            if (pList->m_cIterators != 1)
            {
                BASE_TRACE(BASE_TRACE_CHANNEL, 1, u"m_pContainer->m_cIterators = %d\n", pList->m_cIterators);
                BASE_ASSERT(m_pContainer->m_cIterators == 1);
            }
            int cItems = pList->Count();
            if (m_iCur < 0 || m_iCur >= cItems)
                return; // nothing stands here to remove
            std::memmove(pList->m_ppFront + m_iCur, pList->m_ppFront + m_iCur + 1,
                         size_t(cItems - m_iCur - 1) * sizeof(TPtr));
            --pList->m_ppNext;
            --m_iCur;
        }

        // Stays on the item it stood on, which moves up behind the inserted one.
        void Insert(TPtr p)
        {
            if (m_iCur < 0)
                BASE_THROW(BASE_TRACE_CHANNEL, CError(u"Current() is undefined after a Remove()"));
            TList* pList = Mutable();
            if (pList->m_ppNext >= pList->m_ppEnd)
                pList->Grow();
            int cItems = pList->Count();
            std::memmove(pList->m_ppFront + m_iCur + 1, pList->m_ppFront + m_iCur,
                         size_t(cItems - m_iCur) * sizeof(TPtr));
            pList->m_ppFront[m_iCur] = p;
            ++pList->m_ppNext;
            ++m_iCur;
        }

    private:
        TList* Mutable() const { return const_cast<TList*>(m_pContainer); }
    };

protected:
    void Allocate(int n)
    {
        m_cIterators = 0;
        if (n <= 0)
        {
            PointAtEmptySlot();
            return;
        }
        m_ppFront = static_cast<TPtr*>(AllocPrivate(size_t(n) * sizeof(TPtr)));
        if (!m_ppFront)
        {
            PointAtEmptySlot();
            BASE_THROW(BASE_TRACE_CHANNEL, CError(u"MEMORY ERROR"));
        }
        m_ppNext = m_ppFront;
        m_ppEnd = m_ppFront + n;
    }

    void Grow() { SetSize(2 * Count() < 16 ? 16 : 2 * Count()); }

    // The count and the items as a walk reads them, indexed at the pointer's width so that the
    // cursor is not widened on each step. An item within the count is never null (Add requires
    // it), which lets the test of a walk's loop, which ends at the first null, fold into the
    // test of the count.
    ptrdiff_t Length() const { return m_ppNext - m_ppFront; }
    TPtr ItemAt(ptrdiff_t i) const
    {
        TPtr p = m_ppFront[i];
        if (p == nullptr)
            __builtin_unreachable();
        return p;
    }

    void PointAtEmptySlot() { m_ppFront = m_ppNext = m_ppEnd = &s_pEmptySlot; }

    // Shared by every list without a buffer; it holds null and is never written.
    inline static TPtr s_pEmptySlot = nullptr;
};

} // namespace Base
