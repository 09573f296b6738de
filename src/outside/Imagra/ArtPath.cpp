/*
 * Keeps a primary art folder and an ordered list of search folders in file-wide state, and turns a
 * picture's name into the path of an existing file. The lookup tries the primary folder, then the
 * list from front to back, joining folder and name as plain text.
 */
#include "Bedrox/FileUtil.h"
#include "outside/Imagra/Imagra.h"

#include <vector>

namespace Imagra
{

namespace
{

Base::CString s_strPrimary;
std::vector<Base::CString> s_aSearch;

bool IsListed(const Base::CString& strFolder)
{
    for (const Base::CString& str : s_aSearch)
        if (str.Compare(strFolder) == 0)
            return true;
    return false;
}

} // namespace

void SetPrimaryArtPath(const Base::CString& strFolder, bool bAddToSearch)
{
    s_strPrimary = strFolder;
    if (bAddToSearch)
        AddArtPath(strFolder, false);
}

const Base::CString& GetArtPath()
{
    return s_strPrimary;
}

void AddArtPath(const Base::CString& strFolder, bool bFront)
{
    // A listed folder keeps its place, even when bFront asks for the front.
    if (IsListed(strFolder))
        return;
    if (bFront)
        s_aSearch.insert(s_aSearch.begin(), strFolder);
    else
        s_aSearch.push_back(strFolder);
}

int CountArtPaths()
{
    return int(s_aSearch.size());
}

const Base::CString& GetArtPathAt(int i)
{
    static const Base::CString s_strNone;
    // A negative index turns into a huge unsigned value, so it also yields the empty text.
    return unsigned(i) < s_aSearch.size() ? s_aSearch[size_t(i)] : s_strNone;
}

void ClearArtPaths()
{
    s_strPrimary = Base::CString();
    s_aSearch.clear();
}

Base::CString FindArtFile(const Base::CString& strName)
{
    if (Bedrox::FileExists((s_strPrimary + strName).c_str()))
        return s_strPrimary + strName;
    for (const Base::CString& strFolder : s_aSearch)
        if (Bedrox::FileExists((strFolder + strName).c_str()))
            return strFolder + strName;
    return Base::CString();
}

} // namespace Imagra
