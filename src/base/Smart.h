// Ways for objects to refer to each other.
//
// CRefCounted / TRef<T>: counted sharing; the last TRef to let go deletes the object.
// TRefCounted<T>: a plain type (a TList of tiles, say) with a count behind it, for sharing.
// CBackPtrObj / TBackPtr<T>: a pointer that its target clears when it goes away.
// TEventInvoker...: counted callbacks to a member function of a target object; a
// TEventHolder holds one with a back pointer, so the call is skipped once the target is gone.
//
//   Base::TRef<CDesign> rDesign(pDesign);                   // one more reference
//   Base::TBackPtr<CUnit> bpTarget(pUnit);  if (bpTarget) ... // null once pUnit has gone
#pragma once

#include "base/FastList.h"
#include "base/List.h"
#include "outside/Base/Assert.h"

#include <new>
#include <utility>

namespace Base
{

class CRefCounted
{
public:
    int m_cRef = 0;

    CRefCounted() = default;
    CRefCounted(const CRefCounted&) {} // a copy is a new object with no references yet
    CRefCounted& operator=(const CRefCounted&) { return *this; }
    virtual ~CRefCounted() { BASE_ASSERT(m_cRef <= 0); }

    void AddRef() { ++m_cRef; }
    // Deletes the object when this was the last reference.
    void Release()
    {
        if (--m_cRef <= 0)
            delete this;
    }
};

template <class T> class TRefCounted : public T, public CRefCounted
{
public:
    using T::T;
    TRefCounted() = default;
};

template <class T> class TRef
{
public:
    TRef() = default;
    TRef(T* p) : m_p(p) { AddRefTo(m_p); }
    TRef(const TRef& other) : TRef(other.m_p) {}
    TRef(TRef&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~TRef() { ReleaseFrom(m_p); }

    // The new target gains its reference before the old one loses its own, so assigning the
    // object already held keeps it alive.
    TRef& operator=(T* p)
    {
        AddRefTo(p);
        T* pOld = std::exchange(m_p, p);
        ReleaseFrom(pOld);
        return *this;
    }
    TRef& operator=(const TRef& other) { return *this = other.m_p; }

    // A new object with a count of 0, referenced by this handle; null when it cannot be made.
    template <class... TArgs> static TRef Create(TArgs&&... args)
    {
        return TRef(new (std::nothrow) T(std::forward<TArgs>(args)...));
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    static CRefCounted* Counted(T* p) { return p; }
    static void AddRefTo(T* p)
    {
        if (p)
            Counted(p)->AddRef();
    }
    static void ReleaseFrom(T* p)
    {
        if (p)
            Counted(p)->Release();
    }

    T* m_p = nullptr;
};

// A walk over a shared list that keeps the list alive: the iterator ends before the
// reference goes, so the list may be deleted only once the walk has left it.
template <class T> class TSharedListItr
{
public:
    using TSharedList = TRefCounted<TList<T>>;

    explicit TSharedListItr(const TRef<TSharedList>& rList) : m_rList(rList), m_itr(*rList.Get()) {}

    T* Current() const { return m_itr.Current(); }
    T* Next() { return m_itr.Next(); }

private:
    TRef<TSharedList> m_rList; // declared first: released after the iterator has ended
    typename TList<T>::Itr m_itr;
};

class CBackPtrBase;

// The part of an object that back pointers point at. When the object dies, every back
// pointer to it is unlinked and cleared.
class CBackPtrObj
{
public:
    TLinkedList<CBackPtrBase> m_backPtrs;

    CBackPtrObj() = default;
    CBackPtrObj(const CBackPtrObj&) {} // back pointers follow the object, not its copies
    CBackPtrObj& operator=(const CBackPtrObj&) { return *this; }
    ~CBackPtrObj() { ClearBackPtrs(); }

    inline void ClearBackPtrs();
};

class CBackPtrBase : public TLinkedListNode<CBackPtrBase>
{
public:
    CBackPtrObj* m_pTargetObj = nullptr;

protected:
    void Unlink()
    {
        TLinkedListNode<CBackPtrBase>::Remove();
        m_pTargetObj = nullptr;
    }

    // Refused while still linked: attaching would corrupt the other target's list.
    bool Link(CBackPtrObj* pTarget)
    {
        BASE_ASSERT(!m_pFastList);
        if (m_pFastList)
            return false;
        m_pTargetObj = pTarget;
        if (pTarget)
            pTarget->m_backPtrs.Add(this);
        return true;
    }

    friend class CBackPtrObj;
};

inline void CBackPtrObj::ClearBackPtrs()
{
    while (CBackPtrBase* p = m_backPtrs.GetFirst())
        p->Unlink();
}

// T derives from CBackPtrObj.
template <class T> class TBackPtr : public CBackPtrBase
{
public:
    TBackPtr() = default;
    explicit TBackPtr(T* pTarget) { Attach(pTarget); }
    TBackPtr(const TBackPtr& other) : CBackPtrBase() { Attach(other.Get()); }
    TBackPtr& operator=(const TBackPtr& other)
    {
        if (this != &other)
        {
            T* p = other.Get();
            Unlink();
            Attach(p);
        }
        return *this;
    }
    ~TBackPtr() { Unlink(); }

    // The back pointer must be cleared before it takes a new target.
    void Set(T* pTarget) { Attach(pTarget); }
    void Clear() { Unlink(); }

    T* Get() const { return m_pTargetObj ? m_pTarget : nullptr; }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }

private:
    void Attach(T* pTarget)
    {
        if (Link(pTarget))
            m_pTarget = pTarget;
    }

    T* m_pTarget = nullptr;
};

// The counted call-back interfaces.
template <class P> class TEventSink : public CRefCounted
{
public:
    virtual void Invoke(P param) = 0;
};

template <> class TEventSink<void> : public CRefCounted
{
public:
    virtual void Invoke() = 0;
};

template <class R> class TEventSink_Ret : public CRefCounted
{
public:
    virtual R Invoke() = 0;
};

// T is the target's class, U the class that declares the member function.
template <class T, class U> class TEventInvoker : public TEventSink<void>
{
public:
    using PFN = void (U::*)();
    TEventInvoker(T* pTarget, PFN pfn) : m_pTarget(pTarget), m_pfn(pfn) {}
    void Invoke() override { (static_cast<U*>(m_pTarget)->*m_pfn)(); }

    T* m_pTarget;
    PFN m_pfn;
};

template <class T, class U, class P> class TEventInvokerParams1 : public TEventSink<P>
{
public:
    using PFN = void (U::*)(P);
    TEventInvokerParams1(T* pTarget, PFN pfn) : m_pTarget(pTarget), m_pfn(pfn) {}
    void Invoke(P param) override { (static_cast<U*>(m_pTarget)->*m_pfn)(std::forward<P>(param)); }

    T* m_pTarget;
    PFN m_pfn;
};

template <class T, class U, class R> class TEventInvoker_Ret : public TEventSink_Ret<R>
{
public:
    using PFN = R (U::*)();
    TEventInvoker_Ret(T* pTarget, PFN pfn) : m_pTarget(pTarget), m_pfn(pfn) {}
    R Invoke() override { return (static_cast<U*>(m_pTarget)->*m_pfn)(); }

    T* m_pTarget;
    PFN m_pfn;
};

// Holds a counted invoker and a back pointer to its target; calls go through only while the
// target lives. TSink is TEventSink<void>, TEventSink<P> or TEventSink_Ret<R>.
template <class TSink> class TEventHolder
{
public:
    TEventHolder() = default;
    TEventHolder(const TEventHolder&) = delete;
    TEventHolder& operator=(const TEventHolder&) = delete;
    ~TEventHolder() { Reset(); }

    template <class T, class U> void Create(T* pTarget, void (U::*pfn)())
    {
        Attach(pTarget, TRef<TSink>(new (std::nothrow) TEventInvoker<T, U>(pTarget, pfn)));
    }
    template <class T, class U, class P> void Create(T* pTarget, void (U::*pfn)(P))
    {
        Attach(pTarget, TRef<TSink>(new (std::nothrow) TEventInvokerParams1<T, U, P>(pTarget, pfn)));
    }
    template <class T, class U, class R> void Create(T* pTarget, R (U::*pfn)()) requires(!std::is_void_v<R>)
    {
        Attach(pTarget, TRef<TSink>(new (std::nothrow) TEventInvoker_Ret<T, U, R>(pTarget, pfn)));
    }

    // Unlinks the back pointer first, then lets go of the invoker.
    void Reset()
    {
        m_bpTarget.Clear();
        m_rInvoker = nullptr;
    }

    bool IsValid() const { return m_rInvoker && m_bpTarget; }
    TSink* GetInvoker() const { return m_rInvoker.Get(); }

    // Answers false, without a call, once the target has gone.
    template <class... TArgs> bool Invoke(TArgs&&... args)
    {
        if (!IsValid())
            return false;
        m_rInvoker->Invoke(std::forward<TArgs>(args)...);
        return true;
    }

private:
    template <class T> void Attach(T* pTarget, TRef<TSink>&& rInvoker)
    {
        Reset();
        if (!rInvoker)
            return;
        m_rInvoker = rInvoker;
        m_bpTarget.Set(pTarget);
    }

    TRef<TSink> m_rInvoker;
    TBackPtr<CBackPtrObj> m_bpTarget;
};

} // namespace Base
