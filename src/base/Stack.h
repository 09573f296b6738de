// TStack<T>: the growable array of values. TBlob<T>: a buffer of exactly Size() plain items.
//
//   Base::TStack<int> a;  a.Add(5);  a[0];  a.RemoveAt(0);
//   Base::TStack<int>::Itr it(a);
//   for (int* p = it.Current(); p; p = it.Next()) ...
//
// A full stack doubles (8 slots at least). Items move by plain byte copies when the buffer is
// replaced or items shift, so every element type must stay valid when relocated bytewise (no
// std:: containers or strings inside). Broken preconditions are asserted and the call goes on;
// allocation failure throws "MEMORY ERROR" on the common error path.
#pragma once

#include "outside/Base/Assert.h"
#include "outside/Base/Error.h"
#include "outside/Base/Memory.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace Base
{

template <class T> class TStack
{
public:
    TStack() : m_pItems(nullptr), m_cAlloc(0), m_cItems(0), m_bNoResize(false) {}
    explicit TStack(int cInitialSize) { Allocate(cInitialSize); }
    TStack(const TStack& other) : m_pItems(nullptr), m_cAlloc(0), m_cItems(0), m_bNoResize(false)
    {
        Append(other);
        m_bNoResize = other.m_bNoResize;
    }
    ~TStack()
    {
        if (m_pItems != nullptr)
        {
            DestroyRangeDescending(0, m_cItems);
            FreePrivate(m_pItems);
            m_pItems = nullptr;
            m_cAlloc = 0;
        }
    }
    TStack& operator=(const TStack& other)
    {
        if (this == &other)
            return *this;
        RemoveAll();
        Append(other);
        return *this;
    }

    // Sets up a fresh stack with capacity n; frees no earlier buffer.
    void Allocate(int n)
    {
        m_bNoResize = false;
        m_cItems = 0;
        m_cAlloc = n;
        m_pItems = nullptr;
        if (n != 0)
        {
            m_pItems = static_cast<T*>(AllocPrivate(size_t(n) * sizeof(T)));
            if (m_pItems == nullptr)
            {
                m_cAlloc = 0;
                BASE_THROW(BASE_TRACE_CHANNEL, CError(u"MEMORY ERROR"));
            }
        }
    }

    virtual void SetSize(int cNewSize)
    {
        if (cNewSize == m_cAlloc)
            return;
        if (m_bNoResize)
            BASE_THROW(BASE_TRACE_CHANNEL, CError(u"Cannot resize container."));
        if (cNewSize < m_cItems && cNewSize >= 0)
            RemoveLast(m_cItems - cNewSize);
        if (cNewSize == 0)
        {
            FreePrivate(m_pItems);
            m_pItems = nullptr;
            m_cAlloc = 0;
            m_cItems = 0;
            m_bNoResize = false;
            return;
        }
        BASE_ASSERT(cNewSize >= m_cItems);
        BASE_ASSERT(cNewSize >= 0);
        m_pItems = Relocated(m_pItems, m_cItems, cNewSize);
        m_cAlloc = cNewSize;
    }

    int Count() const { return m_cItems; }
    int GetCount() const { return m_cItems; }
    int GetAllocSize() const { return m_cAlloc; }
    bool IsEmpty() const { return m_cItems == 0; }
    bool IsNoResize() const { return m_bNoResize; }
    void SetNoResize(bool bNoResize) { m_bNoResize = bNoResize; }
    T* GetData() { return m_pItems; }
    const T* GetData() const { return m_pItems; }

    void Add(const T& item)
    {
        if (m_cItems >= m_cAlloc)
        {
            // The item may live in this stack's own buffer, which growing frees.
            T copy(item);
            Grow();
            new (static_cast<void*>(m_pItems + m_cItems)) T(static_cast<T&&>(copy));
        }
        else
            new (static_cast<void*>(m_pItems + m_cItems)) T(item);
        ++m_cItems;
    }
    void AddNew()
    {
        if (m_cItems >= m_cAlloc)
            Grow();
        new (static_cast<void*>(m_pItems + m_cItems)) T();
        ++m_cItems;
    }
    void AddMultiple(int n, const T& item)
    {
        T copy(item);
        for (int i = 0; i < n; ++i)
            Add(copy);
    }
    void Append(const TStack& other)
    {
        int cOther = other.m_cItems;
        if (m_cItems + m_cAlloc < cOther)
        {
            int cTwice = 2 * m_cAlloc;
            int cMin = cOther < 8 ? cOther : 8;
            SetSize(cTwice > cMin ? cTwice : cMin);
        }
        for (int i = 0; i < cOther; ++i)
            Add(other[i]);
    }
    void InsertAt(const T& item, int iIndex)
    {
        BASE_ASSERT(iIndex >= 0 && iIndex <= m_cItems);
        if (iIndex < 0 || iIndex > m_cItems)
            return;
        T copy(item);
        if (m_cItems >= m_cAlloc)
            Grow();
        std::memmove(static_cast<void*>(m_pItems + iIndex + 1), static_cast<const void*>(m_pItems + iIndex),
                     size_t(m_cItems - iIndex) * sizeof(T));
        new (static_cast<void*>(m_pItems + iIndex)) T(static_cast<T&&>(copy));
        ++m_cItems;
    }

    T& operator[](int iItem)
    {
        BASE_ASSERT(unsigned(iItem) < unsigned(m_cItems));
        return m_pItems[iItem];
    }
    const T& operator[](int iItem) const
    {
        BASE_ASSERT(unsigned(iItem) < unsigned(m_cItems));
        return m_pItems[iItem];
    }
    T& GetLast()
    {
        BASE_ASSERT(m_cItems > 0);
        return m_pItems[m_cItems - 1];
    }
    const T& GetLast() const
    {
        BASE_ASSERT(m_cItems > 0);
        return m_pItems[m_cItems - 1];
    }

    void RemoveLast(int cItems = 1)
    {
        BASE_ASSERT(cItems <= m_cItems);
        if (cItems > m_cItems || cItems <= 0)
            return;
        for (int i = m_cItems - cItems; i < m_cItems; ++i)
            m_pItems[i].~T();
        m_cItems -= cItems;
    }
    void RemoveAt(int i)
    {
        BASE_ASSERT(unsigned(i) < unsigned(m_cItems));
        if (unsigned(i) >= unsigned(m_cItems))
            return;
        --m_cItems;
        m_pItems[i].~T();
        std::memmove(static_cast<void*>(m_pItems + i), static_cast<const void*>(m_pItems + i + 1),
                     size_t(m_cItems - i) * sizeof(T));
    }
    void RemoveRange(int i, int cItems)
    {
        BASE_ASSERT(cItems >= 0);
        BASE_ASSERT_TEXT(unsigned(i + cItems) <= unsigned(m_cItems),
                         "unsigned(i+cItems) <= unsigned(m_cItems)");
        if (cItems <= 0 || i < 0 || unsigned(i + cItems) > unsigned(m_cItems))
            return;
        DestroyRangeDescending(i, cItems);
        std::memmove(static_cast<void*>(m_pItems + i), static_cast<const void*>(m_pItems + i + cItems),
                     size_t(m_cItems - i - cItems) * sizeof(T));
        m_cItems -= cItems;
    }
    void RemoveAll()
    {
        DestroyRangeDescending(0, m_cItems);
        m_cItems = 0;
    }

    // The index of the last item equal to item, or -1.
    int FindLast(const T& item) const
    {
        for (int i = m_cItems - 1; i >= 0; --i)
            if (m_pItems[i] == item)
                return i;
        return -1;
    }
    bool AddUnique(const T& item)
    {
        if (FindLast(item) != -1)
            return false;
        Add(item);
        return true;
    }
    // Removes the last item equal to item.
    bool Remove(const T& item)
    {
        int i = FindLast(item);
        if (i == -1)
            return false;
        RemoveAt(i);
        return true;
    }

    // Walks the items present at construction; the stack must not change size meanwhile.
    class Itr
    {
    public:
        explicit Itr(TStack& stack) : m_pCurrent(stack.m_pItems), m_pEnd(stack.m_pItems + stack.m_cItems) {}
        T* Current() const { return m_pCurrent < m_pEnd ? m_pCurrent : nullptr; }
        // The cursor never passes the end, so one test decides both whether it moves and
        // whether it yields an item.
        T* Next()
        {
            if (m_pEnd - m_pCurrent > 1)
                return ++m_pCurrent;
            m_pCurrent = m_pEnd;
            return nullptr;
        }

    private:
        T* m_pCurrent;
        T* m_pEnd;
    };

    // Reads a compact count and then the items' raw bytes (plain items only). A count that is
    // negative, above cMaxItems or beyond what the stream can still supply raises "invalid data"
    // and leaves the stack empty.
    template <class TInStream> void Load(TInStream& in, int cMaxItems)
    {
        static_assert(std::is_trivially_copyable_v<T>, "TStack::Load reads raw bytes");
        int n = int(in.GetCompressedInt());
        int64_t cb = int64_t(n) * int64_t(sizeof(T));
        if (n > cMaxItems || n < 0 || cb > INT32_MAX || !in.EnsureData(int(cb)))
        {
            m_cItems = 0;
            BASE_THROW(BASE_TRACE_CHANNEL, CError(u"invalid data"));
        }
        if (n > m_cAlloc)
        {
            m_cItems = 0;
            SetSize(n);
        }
        m_cItems = n;
        if (n > 0)
            in.GetBytes(m_pItems, int(cb));
    }

private:
    // SetSize to twice the capacity (8 at least), without handing on the stack's address: a
    // loop of adds to a local stack then keeps its buffer and count in registers.
    void Grow()
    {
        const int cTwice = 2 * m_cAlloc;
        const int cNewSize = cTwice <= 8 ? 8 : cTwice;
        if (m_bNoResize)
            BASE_THROW(BASE_TRACE_CHANNEL, CError(u"Cannot resize container."));
        m_pItems = Relocated(m_pItems, m_cItems, cNewSize);
        m_cAlloc = cNewSize;
    }

    // A buffer of cNewSize items that starts with the cItems of pOld, which is freed.
    [[gnu::noinline]] static T* Relocated(T* pOld, int cItems, int cNewSize)
    {
        T* pNew = cNewSize < 0 ? nullptr : static_cast<T*>(AllocPrivate(size_t(cNewSize) * sizeof(T)));
        if (pNew == nullptr)
            BASE_THROW(BASE_TRACE_CHANNEL, CError(u"MEMORY ERROR"));
        if (cItems > 0)
            std::memcpy(static_cast<void*>(pNew), static_cast<const void*>(pOld), size_t(cItems) * sizeof(T));
        FreePrivate(pOld);
        return pNew;
    }
    void DestroyRangeDescending(int iFirst, int cItems)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (int i = iFirst + cItems - 1; i >= iFirst; --i)
                m_pItems[i].~T();
    }

    T* m_pItems;
    int32_t m_cAlloc;
    int32_t m_cItems;
    bool m_bNoResize;
};

template <class T> class TBlob
{
public:
    explicit TBlob(int cItems = 0) : m_cSize(cItems), m_pItems(nullptr)
    {
        if (cItems != 0)
        {
            m_pItems = cItems < 0 ? nullptr : static_cast<T*>(AllocPrivate(size_t(cItems) * sizeof(T)));
            if (m_pItems == nullptr)
            {
                m_cSize = 0;
                BASE_THROW(BASE_TRACE_CHANNEL, CError(u"MEMORY ERROR"));
            }
        }
    }
    TBlob(const TBlob& other) : m_cSize(0), m_pItems(nullptr)
    {
        SetSize(other.m_cSize);
        if (m_cSize > 0)
            std::memcpy(static_cast<void*>(m_pItems), static_cast<const void*>(other.m_pItems),
                        size_t(m_cSize) * sizeof(T));
    }
    TBlob& operator=(const TBlob& other)
    {
        if (this == &other)
            return *this;
        SetSize(other.m_cSize);
        if (m_cSize > 0)
            std::memcpy(static_cast<void*>(m_pItems), static_cast<const void*>(other.m_pItems),
                        size_t(m_cSize) * sizeof(T));
        return *this;
    }
    ~TBlob()
    {
        if (m_pItems != nullptr)
        {
            FreePrivate(m_pItems);
            m_cSize = 0;
            m_pItems = nullptr;
        }
    }

    virtual void SetSize(int cNewSize)
    {
        if (cNewSize == m_cSize)
            return;
        if (cNewSize == 0)
        {
            FreePrivate(m_pItems);
            m_pItems = nullptr;
            m_cSize = 0;
            return;
        }
        T* pNew = cNewSize < 0 ? nullptr : static_cast<T*>(AllocPrivate(size_t(cNewSize) * sizeof(T)));
        if (pNew == nullptr)
            BASE_THROW(BASE_TRACE_CHANNEL, CError(u"MEMORY ERROR"));
        int cKeep = m_cSize < cNewSize ? m_cSize : cNewSize;
        if (cKeep > 0)
            std::memcpy(static_cast<void*>(pNew), static_cast<const void*>(m_pItems),
                        size_t(cKeep) * sizeof(T));
        FreePrivate(m_pItems);
        m_pItems = pNew;
        m_cSize = cNewSize;
    }

    int Size() const { return m_cSize; }
    T* GetData() { return m_pItems; }
    const T* GetData() const { return m_pItems; }
    T& operator[](int iItem)
    {
        BASE_ASSERT(unsigned(iItem) < unsigned(m_cSize));
        return m_pItems[iItem];
    }
    const T& operator[](int iItem) const
    {
        BASE_ASSERT(unsigned(iItem) < unsigned(m_cSize));
        return m_pItems[iItem];
    }

    // Hands the buffer to the caller, leaving the blob empty.
    T* Detach(int* pcSize)
    {
        T* p = m_pItems;
        *pcSize = m_cSize;
        m_pItems = nullptr;
        m_cSize = 0;
        return p;
    }
    // Takes the buffer and size of another blob, which is left empty.
    void TakeOver(TBlob& other)
    {
        if (this == &other)
            return;
        FreePrivate(m_pItems);
        m_pItems = other.Detach(&m_cSize);
    }

    // Reads a compact count n and n items' raw bytes into the first n slots; a larger count
    // first replaces the buffer. A count that is negative or beyond what the stream can still
    // supply raises "invalid data" and leaves the blob empty.
    template <class TInStream> void Load(TInStream& in)
    {
        static_assert(std::is_trivially_copyable_v<T>, "TBlob::Load reads raw bytes");
        int n = int(in.GetCompressedInt());
        int64_t cb = int64_t(n) * int64_t(sizeof(T));
        if (n < 0 || cb > INT32_MAX || !in.EnsureData(int(cb)))
        {
            SetSize(0);
            BASE_THROW(BASE_TRACE_CHANNEL, CError(u"invalid data"));
        }
        if (n >= m_cSize)
        {
            SetSize(0);
            SetSize(n);
        }
        if (n > 0)
            in.GetBytes(m_pItems, int(cb));
    }

private:
    int32_t m_cSize;
    T* m_pItems;
};

} // namespace Base
