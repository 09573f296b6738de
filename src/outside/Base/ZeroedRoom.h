#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Base
{

// Room for an array whose every element starts as all zero bits, neither cleared nor touched until
// used: a fresh anonymous mapping, whose pages the kernel zeroes as they are first touched (calloc
// would clear all of it whenever it reuses the heap's memory). Huge pages were tried for such
// room: fewer faults and translation misses, but each first touch then cleared 2 MB, and the game
// ran slower.
template <typename T> class TZeroedRoom
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    TZeroedRoom() = default;
    TZeroedRoom(const TZeroedRoom&) = delete;
    TZeroedRoom& operator=(const TZeroedRoom&) = delete;
    ~TZeroedRoom() { Free(); }

    void Allocate(size_t c)
    {
        Free();
        const size_t cb = std::max<size_t>(c * sizeof(T), 1);
#if defined(__linux__)
        void* pMapping = mmap(nullptr, cb, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pMapping == MAP_FAILED)
            throw std::bad_alloc();
        m_p = static_cast<T*>(pMapping);
#else
        m_p = static_cast<T*>(std::calloc(cb, 1));
        if (m_p == nullptr)
            throw std::bad_alloc();
#endif
        m_c = c;
        m_cb = cb;
    }
    T* data() { return m_p; }
    const T* data() const { return m_p; }
    size_t size() const { return m_c; }
    T& operator[](size_t i) { return m_p[i]; }
    const T& operator[](size_t i) const { return m_p[i]; }

private:
    void Free()
    {
        if (m_p == nullptr)
            return;
#if defined(__linux__)
        munmap(m_p, m_cb);
#else
        std::free(m_p);
#endif
        m_p = nullptr;
        m_c = 0;
        m_cb = 0;
    }

    T* m_p = nullptr;
    size_t m_c = 0;
    size_t m_cb = 0;
};

} // namespace Base
