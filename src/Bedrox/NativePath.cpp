/*
 * Converts between the program's UTF-16 paths and native UTF-8 paths with forward slashes, and
 * finds existing files whose names differ only in case. ResolveNativePath walks a path part by
 * part and searches a folder through FindNoCase only where the exact spelling does not exist. The
 * comparison is done on UTF-16 text folded one unit at a time.
 */
#include "Bedrox/NativePath.h"

#include "outside/Base/Unicode.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace Bedrox
{

namespace
{

// Covers ASCII and the Latin-1 capitals, both 32 below their small letters: 0xC9 becomes 0xE9.
// 0xD7 is the multiplication sign and has no small form. Other letters must match exactly.
char16_t FoldCase(char16_t ch)
{
    if (ch >= u'A' && ch <= u'Z')
        return char16_t(ch + 32);
    if (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7)
        return char16_t(ch + 32);
    return ch;
}

bool Exists(const std::string& strPath)
{
    struct stat st;
    // lstat does not follow links, so a link counts as existing even when its target is gone.
    return lstat(strPath.c_str(), &st) == 0;
}

// The entry of strFolder whose name equals strName without regard to case; the first in name
// order, so the choice does not depend on the order the file system lists them in.
bool FindNoCase(const std::string& strFolder, const std::string& strName, std::string& strFound)
{
    // An empty folder means that the path is relative and nothing has been resolved yet, so the
    // current directory is searched.
    DIR* pDir = opendir(strFolder.empty() ? "." : strFolder.c_str());
    if (!pDir)
        return false;
    std::vector<std::string> aMatches;
    while (dirent* pEntry = readdir(pDir))
        if (EqualNoCase(pEntry->d_name, strName))
            aMatches.emplace_back(pEntry->d_name);
    closedir(pDir);
    if (aMatches.empty())
        return false;
    strFound = *std::min_element(aMatches.begin(), aMatches.end());
    return true;
}

} // namespace

std::string Utf16ToUtf8String(std::u16string_view text)
{
    // The first call, without a buffer, only measures; the second fills the string of that size.
    std::string strOut(Base::Utf16ToUtf8(text, nullptr, 0), '\0');
    Base::Utf16ToUtf8(text, strOut.data(), strOut.size());
    return strOut;
}

std::string ToNativePath(std::u16string_view path)
{
    std::string strOut = Utf16ToUtf8String(path);
    std::replace(strOut.begin(), strOut.end(), '\\', '/');
    return strOut;
}

std::u16string FromNativePath(std::string_view native)
{
    std::u16string strOut(Base::Utf8ToUtf16(native, nullptr, 0), u'\0');
    Base::Utf8ToUtf16(native, strOut.data(), strOut.size());
    return strOut;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a == b)
        return true;
    std::u16string wa = FromNativePath(a), wb = FromNativePath(b);
    return wa.size() == wb.size() &&
           std::equal(wa.begin(), wa.end(), wb.begin(), [](char16_t x, char16_t y) { return FoldCase(x) == FoldCase(y); });
}

std::string ResolveNativePath(const std::string& strNative)
{
    // A path that exists as spelled wins over any other spelling and needs no folder to be read.
    if (strNative.empty() || Exists(strNative))
        return strNative;
    // Walk the parts from the front, keeping what exists and looking up what does not.
    std::string strResolved;
    size_t iPart = 0;
    if (strNative[0] == '/')
    {
        strResolved = "/";
        iPart = 1;
    }
    while (iPart <= strNative.size())
    {
        size_t iEnd = strNative.find('/', iPart);
        if (iEnd == std::string::npos)
            iEnd = strNative.size();
        std::string strPart = strNative.substr(iPart, iEnd - iPart);
        bool bLast = iEnd == strNative.size();
        // Empty parts come from doubled or trailing slashes and are skipped, so "a//b" resolves as
        // "a/b".
        if (!strPart.empty())
        {
            std::string strCandidate = strResolved + strPart;
            if (!Exists(strCandidate))
            {
                std::string strFound;
                // The parts found so far keep their spelling on disk. If only "data" exists,
                // "Data/New/x.txt" becomes "data/New/x.txt".
                if (strPart == "." || strPart == ".." || !FindNoCase(strResolved, strPart, strFound))
                    return strResolved + strNative.substr(iPart); // the rest as asked, to be created
                strCandidate = strResolved + strFound;
            }
            strResolved = strCandidate;
            if (!bLast)
                strResolved += '/';
        }
        // After the last part iEnd is the length of the path, so this steps past it and ends the
        // loop.
        iPart = iEnd + 1;
    }
    return strResolved;
}

std::string ResolveNativePath(std::u16string_view path)
{
    return ResolveNativePath(ToNativePath(path));
}

} // namespace Bedrox
