// TSafeList: a pointer list whose live iterators stay valid while items are removed. Every
// removal moves each live iterator so that it neither skips nor repeats an item; items added
// during a walk are not reached by it.
//
//   for (TSafeList<CWeapon>::Itr it(list); CWeapon* p = it.Current(); it.Next())
//       p->StopAttacking();                 // which may take p, or any other item, off the list
#pragma once

#include "base/FastList.h"
#include "base/List.h"

#include <concepts>
#include <cstring>

namespace Base
{

// Element types that can report themselves gone (map objects awaiting removal) are skipped
// by CurrentValid; for others every item counts as present.
template <class T> bool IsItemGone(const T* p)
{
    if constexpr (requires {
                      {
                          p->IsDestroyed()
                          } -> std::convertible_to<bool>;
                  })
        return p->IsDestroyed();
    else
        return false;
}

template <class T> class TSafeList
{
public:
    class Itr;

    TLinkedList<Itr> m_liveIterators;
    TList<T> m_list;

    TSafeList() = default;
    // A copy has the items only; iterators belong to the list they were made on.
    TSafeList(const TSafeList& other) : m_list(other.m_list) {}
    TSafeList& operator=(const TSafeList& other)
    {
        if (this != &other)
        {
            RemoveLast(Count());
            m_list.Append(other.m_list);
        }
        return *this;
    }

    int Count() const { return m_list.Count(); }
    bool IsEmpty() const { return m_list.IsEmpty(); }
    T* operator[](int i) const { return m_list[i]; }
    bool Contains(T* p) const { return m_list.Contains(p); }

    void Add(T* p) { m_list.Add(p); }
    bool AddUnique(T* p) { return m_list.AddUnique(p); }

    void RemoveSlot(T** ppSlot)
    {
        BASE_ASSERT(ppSlot >= m_list.m_ppFront && ppSlot < m_list.m_ppNext);
        if (ppSlot < m_list.m_ppFront || ppSlot >= m_list.m_ppNext)
            return;
        int iSlot = int(ppSlot - m_list.m_ppFront);
        for (typename TLinkedList<Itr>::Itr it(m_liveIterators); Itr* pItr = it.Current(); it.Next())
            pItr->OnSlotRemoved(iSlot);
        std::memmove(ppSlot, ppSlot + 1, size_t(m_list.m_ppNext - ppSlot - 1) * sizeof(T*));
        --m_list.m_ppNext;
    }

    bool Remove(T* p)
    {
        for (T** pp = m_list.m_ppFront; pp < m_list.m_ppNext; ++pp)
            if (*pp == p)
            {
                RemoveSlot(pp);
                return true;
            }
        return false;
    }

    void RemoveLast(int cElements)
    {
        BASE_ASSERT(cElements >= 0);
        m_list.m_ppNext -= cElements;
        BASE_ASSERT(m_list.m_ppNext >= m_list.m_ppFront);
        if (m_list.m_ppNext < m_list.m_ppFront)
            m_list.m_ppNext = m_list.m_ppFront;
        int cItems = Count();
        for (typename TLinkedList<Itr>::Itr it(m_liveIterators); Itr* pItr = it.Current(); it.Next())
            if (pItr->m_iEnd > cItems)
                pItr->m_iEnd = cItems;
    }

    class Itr : public TLinkedListNode<Itr>
    {
    public:
        int m_iCur = 0;
        TSafeList* m_pContainer;
        int m_iEnd;

        explicit Itr(TSafeList& list) : m_pContainer(&list), m_iEnd(list.Count())
        {
            list.m_liveIterators.Add(this);
        }
        Itr(const Itr&) = delete;
        Itr& operator=(const Itr&) = delete;
        ~Itr()
        {
            if (this->m_pFastList == &m_pContainer->m_liveIterators)
                TLinkedListNode<Itr>::Remove();
        }

        T* Current() const
        {
            if (m_iCur < 0)
                BASE_THROW(BASE_TRACE_CHANNEL, CError(u"Current() is undefined after a Remove()"));
            return m_iCur < m_iEnd ? m_pContainer->m_list.m_ppFront[m_iCur] : nullptr;
        }

        // The current item, or the first after it that is not gone; the cursor moves past gone items.
        T* CurrentValid()
        {
            if (m_iCur < 0)
                BASE_THROW(BASE_TRACE_CHANNEL, CError(u"Current() is undefined after a Remove()"));
            for (; m_iCur < m_iEnd; ++m_iCur)
            {
                T* p = m_pContainer->m_list.m_ppFront[m_iCur];
                if (!IsItemGone(p))
                    return p;
            }
            return nullptr;
        }

        T* Next()
        {
            if (m_iCur < m_iEnd)
                ++m_iCur;
            return m_iCur < m_iEnd ? m_pContainer->m_list.m_ppFront[m_iCur] : nullptr;
        }

        // Items added after the walk began lie at or beyond its end: removing one of them
        // must not cut the walk short.
        void OnSlotRemoved(int iSlot)
        {
            if (iSlot <= m_iCur)
                --m_iCur;
            if (iSlot < m_iEnd)
                --m_iEnd;
        }
    };
};

} // namespace Base
