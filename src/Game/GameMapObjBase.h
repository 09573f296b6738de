// The common face of map objects and last-seen records. Its static members answer the map-object
// type names.
#pragma once

#include "Game/MapObjType.h"
#include "base/CString.h"

namespace Game
{

class IGameMapObjBase
{
public:
    // The name of a type 0..126 (English, or through the string tables when bTranslated).
    static Base::CString GetMapObjName(MO_TYPE type, bool bTranslated);
    // The type whose lower-case name (its display name where it has one) is strLowerName;
    // MO_UNKNOWN when none. Of two types with the same name the later one answers.
    static MO_TYPE FindTypeByName(const Base::CAnsiString& strLowerName);
};

} // namespace Game
