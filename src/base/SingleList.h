// TSingleList: an intrusive singly linked list. The list owns no storage; each node's
// first member is its link, `T* pNext`, null at the end and while the node is in no list.
// The hash tables chain their entries through it, one list per bucket.
//
//   TSingleList<SNode> list;  list.Add(&node);               // pushed at the front
//   for (TSingleList<SNode>::Itr it(list); it.Current(); it.Next()) ...
#pragma once

#include "outside/Base/Assert.h"
#include "outside/Base/Error.h"
#include "outside/Base/Memory.h"
#include "outside/Base/Trace.h"

namespace Base
{

template <class T> class TSingleList
{
public:
    T* m_pFirst = nullptr;
    int m_iCount = 0;

    TSingleList() = default;
    TSingleList(const TSingleList&) = delete;
    TSingleList& operator=(const TSingleList&) = delete;
    ~TSingleList() { RemoveAll(); }

    class Itr
    {
    public:
        T* m_i;
        T* m_pPrev = nullptr;
        TSingleList* m_pContainer;

        explicit Itr(TSingleList& list) : m_i(list.m_pFirst), m_pContainer(&list) {}

        T* Current() const { return m_i; }

        // Before the first node (m_i and m_pPrev both null) the step lands on the first node.
        T* Next()
        {
            if (m_i)
            {
                m_pPrev = m_i;
                m_i = m_i->pNext;
            }
            else if (!m_pPrev)
                m_i = m_pContainer->m_pFirst;
            return m_i;
        }

        bool Find(const T* p)
        {
            while (m_i)
            {
                if (m_i == p)
                    return true;
                m_pPrev = m_i;
                m_i = m_i->pNext;
            }
            return false;
        }

        // Leaves the iterator on the removed node's predecessor (or before the first node),
        // so the next step yields the removed node's successor.
        void Remove()
        {
            BASE_ASSERT(m_i);
            if (!m_i)
                return;
            if (!m_pPrev && m_pContainer->m_pFirst != m_i)
                m_pPrev = FindPredecessor(m_i); // lost by an earlier Remove
            if (m_pPrev)
                m_pPrev->pNext = m_i->pNext;
            else
            {
                BASE_ASSERT(m_pContainer->m_pFirst);
                m_pContainer->m_pFirst = m_i->pNext;
            }
            --m_pContainer->m_iCount;
            BASE_ASSERT(m_pContainer->m_iCount >= 0);
            m_i->pNext = nullptr;
            m_i = m_pPrev;
            m_pPrev = nullptr;
        }

    private:
        // Needed only when the iterator removes twice without a step in between.
        T* FindPredecessor(T* p) const
        {
            T* pPrev = nullptr;
            for (T* q = m_pContainer->m_pFirst; q && q != p; q = q->pNext)
                pPrev = q;
            return pPrev;
        }
    };

    // A node that still links to another is in some list already; adding it would corrupt both.
    void Add(T* p)
    {
        if (p->pNext)
            BASE_THROW(BASE_TRACE_CHANNEL, CError(u"TSingleList Add failed, see code comments for details."));
        BASE_ASSERT(p != m_pFirst);
        if (p == m_pFirst)
            return; // linking the first node to itself would make an endless chain
        p->pNext = m_pFirst;
        ++m_iCount;
        m_pFirst = p;
    }

    void Remove(T* p)
    {
        Itr it(*this);
        if (it.Find(p))
            it.Remove();
    }

    void RemoveAll()
    {
        while (m_pFirst)
            Remove(m_pFirst);
        m_pFirst = nullptr;
        m_iCount = 0;
    }

    int Count() const { return m_iCount; }
    bool IsEmpty() const { return m_pFirst == nullptr; }
};

} // namespace Base
