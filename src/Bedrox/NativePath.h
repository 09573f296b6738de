#pragma once
// Game paths on the file system.
//
// Game paths are UTF-16 and may use '\' between folders; the file system takes UTF-8 with '/'.
// Files made on Windows may differ in case from the names the game asks for, so an existing
// file is found without regard to case when the exact name is missing.
//
//   std::string strNew = Bedrox::ToNativePath(u"Save\\Game1.sav");        // "Save/Game1.sav"
//   std::string strOld = Bedrox::ResolveNativePath(u"ART\\units.txt");    // "Art/Units.txt" if so on disk
#include <string>
#include <string_view>

namespace Bedrox
{

// The path as UTF-8 with every '\' turned into '/'.
std::string ToNativePath(std::u16string_view path);

// As ToNativePath; when that names nothing, each missing part is looked up in its folder without
// regard to case (the first match in name order wins). From the first part that exists in no case
// on, the path is kept as asked, so that a new file goes into the existing folder.
std::string ResolveNativePath(std::u16string_view path);
std::string ResolveNativePath(const std::string& strNative);

// UTF-16 from a native (UTF-8) name.
std::u16string FromNativePath(std::string_view native);

// Plain UTF-8 text, nothing turned.
std::string Utf16ToUtf8String(std::u16string_view text);

// Whether two names are equal without regard to the case of ASCII and Latin-1 letters.
bool EqualNoCase(std::string_view a, std::string_view b);

} // namespace Bedrox
