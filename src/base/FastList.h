// TLinkedList: an intrusive doubly linked list. An element class derives from
// TLinkedListNode<T>, so it carries its own links and leaves its list in constant time.
// The list is newest first. Adding and unlinking require that no iterator is live; removing
// through an iterator requires that it is the only one.
//
//   class CMarker : public Base::TLinkedListNode<CMarker> { ... };
//   for (TLinkedList<CMarker>::Itr it(list); CMarker* p = it.Current(); it.Next())
//       if (IsDone(p)) it.Remove();
#pragma once

#include "outside/Base/Assert.h"
#include "outside/Base/Error.h"
#include "outside/Base/Trace.h"

namespace Base
{

template <class T> class TLinkedList;

// The links point at the elements; an element may place its node part anywhere among its bases.
template <class T> class TLinkedListNode
{
public:
    T* m_pNext = nullptr;
    T* m_pPrev = nullptr;
    TLinkedList<T>* m_pFastList = nullptr;

    TLinkedListNode() = default;
    // A copy starts unlinked: links belong to the list, not to the value.
    TLinkedListNode(const TLinkedListNode&) {}
    TLinkedListNode& operator=(const TLinkedListNode&) { return *this; }
    ~TLinkedListNode() { Remove(); }

    bool IsLinked() const { return m_pFastList != nullptr; }
    TLinkedList<T>* GetList() const { return m_pFastList; }
    T* GetNext() const { return m_pNext; }
    T* GetPrev() const { return m_pPrev; }

    void Remove()
    {
        if (!m_pFastList)
            return;
        BASE_ASSERT(m_pFastList->m_cIterators == 0);
        if (m_pPrev)
            Node(m_pPrev)->m_pNext = m_pNext;
        if (m_pNext)
            Node(m_pNext)->m_pPrev = m_pPrev;
        if (m_pFastList->m_pFirst == Self())
            m_pFastList->m_pFirst = m_pNext;
        m_pNext = nullptr;
        m_pPrev = nullptr;
        m_pFastList = nullptr;
    }

    static TLinkedListNode* Node(T* p) { return static_cast<TLinkedListNode*>(p); }

private:
    T* Self() { return static_cast<T*>(this); }
};

template <class T> class TLinkedList
{
public:
    T* m_pFirst = nullptr;
    int m_cIterators = 0;

    TLinkedList() = default;
    TLinkedList(const TLinkedList&) = delete;
    TLinkedList& operator=(const TLinkedList&) = delete;
    // Leaves no element pointing at a list that is gone.
    ~TLinkedList() { RemoveAll(); }

    bool IsEmpty() const { return m_pFirst == nullptr; }
    T* GetFirst() const { return m_pFirst; }

    int Count() const
    {
        int c = 0;
        for (T* p = m_pFirst; p; p = Node(p)->m_pNext)
            ++c;
        return c;
    }

    // An element that is still linked anywhere is refused before anything changes.
    void Add(T* p)
    {
        BASE_ASSERT(m_cIterators == 0);
        TLinkedListNode<T>* pNode = Node(p);
        if (pNode->m_pFastList || pNode->m_pNext || pNode->m_pPrev)
            BASE_THROW(BASE_TRACE_CHANNEL, CError(u"TLinkedList Add failed, see code comments for details."));
        if (m_pFirst)
            Node(m_pFirst)->m_pPrev = p;
        pNode->m_pFastList = this;
        pNode->m_pNext = m_pFirst;
        pNode->m_pPrev = nullptr;
        m_pFirst = p;
    }

    void RemoveAll()
    {
        while (m_pFirst)
            Node(m_pFirst)->Remove();
    }

    // Unlinks every element, then ends it with its own Destroy, in list order.
    void DestroyAll()
    {
        // The first element leaves before its Destroy, which must not change the list: debug
        // builds count an iterator meanwhile, so that a change asserts as under a walk.
        while (T* p = m_pFirst)
        {
            Node(p)->Remove();
#ifndef NDEBUG
            ++m_cIterators;
            p->Destroy();
            --m_cIterators;
#else
            p->Destroy();
#endif
        }
    }

    class Itr
    {
    public:
        T* m_i;
        T* m_pSavedNext = nullptr;
        TLinkedList* m_pContainer;

        explicit Itr(TLinkedList& list) : m_i(list.m_pFirst), m_pContainer(&list) { ++list.m_cIterators; }
        Itr(const Itr&) = delete;
        Itr& operator=(const Itr&) = delete;
        ~Itr() { --m_pContainer->m_cIterators; }

        T* Current() const { return m_i; }

        T* Next()
        {
            m_i = m_i ? Node(m_i)->m_pNext : m_pSavedNext;
            m_pSavedNext = nullptr;
            return m_i;
        }

        // The next step yields the element that followed the removed one.
        void Remove()
        {
            BASE_ASSERT(m_i);
            if (!m_i)
                return;
            if (m_pContainer->m_cIterators != 1)
            {
                BASE_TRACE(BASE_TRACE_CHANNEL, 1, u"m_pContainer->m_cIterators = %d\n",
                           m_pContainer->m_cIterators);
                BASE_ASSERT(m_pContainer->m_cIterators == 1);
            }
            m_pSavedNext = Node(m_i)->m_pNext;
            int cIterators = m_pContainer->m_cIterators;
            m_pContainer->m_cIterators = 0;
            Node(m_i)->Remove();
            m_pContainer->m_cIterators = cIterators;
            m_i = nullptr;
        }
    };

private:
    static TLinkedListNode<T>* Node(T* p) { return TLinkedListNode<T>::Node(p); }
};

} // namespace Base
