/*
 * Normalises mission names by lowering the letters A to Z alone and cutting one scope prefix,
 * matched in whatever case: "Local.global.x" becomes "global.x", and a name without a prefix comes
 * back whole.
 */
#include "Game/Mission/MissionText.h"

namespace Game
{

Base::CString LowerCaseText(const Base::CString& str)
{
    Base::CString strLower(str.c_str());
    if (strLower.IsEmpty())
        return strLower;
    for (char16_t* pch = strLower.GetWritable(); *pch; ++pch)
        if (*pch >= u'A' && *pch <= u'Z')
            *pch = char16_t(*pch - u'A' + u'a');
    return strLower;
}

Base::CString WithoutScopePrefix(const Base::CString& str)
{
    if (str.CompareNI(u"local.", 6) == 0)
        return str.Substring(6);
    if (str.CompareNI(u"global.", 7) == 0)
        return str.Substring(7);
    return str;
}

} // namespace Game
