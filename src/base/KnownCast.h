// dynamic_cast for casts that hot paths make again and again: the answer of the last few
// most-derived types met is kept, so a repeat is a type look-up instead of a walk of the hierarchy
// (a cross or down cast through virtual bases costs hundreds of instructions).
//
//   if (ITriggerable* p = Base::KnownCast<ITriggerable>(pGameObj)) ...
//
// Within objects of one most-derived type the target lies at the same offset from the source, or
// nowhere, as long as the source type is a unique base (a virtual base, or one inherited once).
// Debug builds cast again and assert the same answer. Each thread keeps its own memo.
#pragma once

#include "outside/Base/Assert.h"

#include <cstddef>
#include <type_traits>
#include <typeinfo>

namespace Base
{

template <class TTo, class TFrom> TTo* KnownCast(TFrom* pFrom)
{
    struct SKnownType
    {
        const std::type_info* pType = nullptr;
        std::ptrdiff_t cbOffset = 0;
        bool bCasts = false;
    };
    constexpr int c_cKnownTypes = 16;
    thread_local SKnownType s_aKnown[c_cKnownTypes];
    thread_local int s_iNextSlot = 0;
    if (pFrom == nullptr)
        return nullptr;
    const std::type_info* pType = &typeid(*pFrom);
    char* const pSource = reinterpret_cast<char*>(const_cast<std::remove_cv_t<TFrom>*>(pFrom));
    for (const SKnownType& known : s_aKnown)
        if (known.pType == pType)
        {
            TTo* pTo = known.bCasts ? reinterpret_cast<TTo*>(pSource + known.cbOffset) : nullptr;
#ifndef NDEBUG
            BASE_ASSERT(pTo == dynamic_cast<TTo*>(pFrom));
#endif
            return pTo;
        }
    TTo* pTo = dynamic_cast<TTo*>(pFrom);
    SKnownType& slot = s_aKnown[s_iNextSlot];
    s_iNextSlot = (s_iNextSlot + 1) % c_cKnownTypes;
    slot.pType = pType;
    slot.bCasts = pTo != nullptr;
    slot.cbOffset = pTo ? reinterpret_cast<const char*>(pTo) - pSource : 0;
    return pTo;
}

} // namespace Base
