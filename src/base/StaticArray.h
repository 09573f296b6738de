// TStaticArray<T, N>: a TList of at most N pointers kept in a buffer inside the object. It
// never allocates and never grows: adding to a full list raises "Cannot resize.".
#pragma once

#include "base/List.h"

namespace Base
{

template <class T, int N> class TStaticArray : public TList<T>
{
    static_assert(N > 0);
    using TPtr = typename TList<T>::TPtr;

public:
    TStaticArray() : TList<T>(0)
    {
        this->m_ppFront = m_apBuffer;
        this->m_ppNext = m_apBuffer;
        this->m_ppEnd = m_apBuffer + N;
        m_apBuffer[0] = nullptr;
    }
    TStaticArray(const TStaticArray&) = delete;
    TStaticArray& operator=(const TStaticArray&) = delete;
    // With its end at its front the list holds no buffer of its own to free.
    ~TStaticArray() { this->m_ppEnd = this->m_ppNext = this->m_ppFront; }

    void Add(TPtr p)
    {
        if (this->m_ppNext - this->m_ppFront >= this->m_ppEnd - this->m_ppFront)
            BASE_THROW(BASE_TRACE_CHANNEL, CError(u"Cannot resize."));
        TList<T>::Add(p);
    }

    // The buffer is part of the object: any change of capacity, such as an insertion into a
    // full list, is refused before anything is written.
    void SetSize(int cNewSize) override
    {
        if (cNewSize != N)
            BASE_THROW(BASE_TRACE_CHANNEL, CError(u"Cannot resize."));
    }

    TPtr& operator[](int nIndex)
    {
        BASE_ASSERT(nIndex >= 0 && nIndex < this->Count());
        return this->m_ppFront[nIndex];
    }

private:
    TPtr m_apBuffer[N];
};

} // namespace Base
