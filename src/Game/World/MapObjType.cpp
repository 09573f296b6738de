// The map-object type name table and the two look-ups built on it.
#include "Game/World/MapObjType.h"

#include "Game/World/GameMapObjBase.h"
#include "GameBase/LowerCase.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Printf.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace Game
{

namespace
{

// Turns a map-object type number into its names, and a lower-cased name back into its type. One
// constant table, indexed by type, feeds both directions: the raw getters read its rows directly,
// while the search by name goes through a checksum map built from it on first use. Shown names
// come either from two caches of strings, filled as each name is first asked for, or from constant
// wide text that needs no string object. Both forms must spell the untranslated name alike, so a
// change to one belongs in the other.
struct SMapObjTypeRow
{
    // MakeName shows this one; the search by name uses it only where the display name is empty.
    const char* pszName;
    // Empty, never null, where the type has no separate display name: LookUpName tests its first
    // character.
    const char* pszDisplayName;
};

// A row belongs to a type by position alone, so a new type needs its row at the same place as its
// enumerator. The extra last row stands at MO_TOTAL itself.
constexpr SMapObjTypeRow s_aTypeRows[MO_TOTAL + 1] = {
    {"Unknown", ""},
    {"Unit", ""},
    {"SitePlan", ""},
    {"Warp Gate", ""},
    {"Grunk_Resource", "Grunk"},
    {"Tech Drop", ""},
    {"Relic", ""},
    {"Sticky Bomb", ""},
    {"GFX Object", ""},
    {"Gas Site", ""},
    {"Precious Metal Site", ""},
    {"Toxic Waste Site", ""},
    {"Super Toxic Site", ""},
    {"Hut", "Hut"},
    {"Gate", ""},
    {"Road", ""},
    {"Wall", ""},
    {"Wall", "Machine Wall"},
    {"Pipe", "Pipe"},
    {"GFX Structure Small", ""},
    {"GFX Structure Med", ""},
    {"GFX Structure Large", ""},
    {"Grunk Structure 1X1", ""},
    {"Grunk Structure 2X2", ""},
    {"Grunk Structure 3X3", ""},
    {"Yard", "Construction Yard"},
    {"Warehouse", ""},
    {"Salvage Yard", ""},
    {"Disposal", ""},
    {"Recycler", ""},
    {"Refinery", ""},
    {"GasPump", ""},
    {"Recruiter - NOT USED", ""},
    {"Captured Hut", ""},
    {"Tower", ""},
    {"Super Gun", ""},
    {"Pipe Torpedo", ""},
    {"Laser Tower", ""},
    {"Fountain", ""},
    {"Fire Dome", ""},
    {"Repair Station", ""},
    {"Super Temple", ""},
    {"Super Tank Factory", ""},
    {"Watch Tower", ""},
    {"Traction Plant", ""},
    {"Detection Facility", ""},
    {"Cloak Plant", ""},
    {"Radar Station", ""},
    {"Flame Tower", ""},
    {"Flak Tower", ""},
    {"Kinetic Damage Upgrade", ""},
    {"Kinetic Range Upgrade", ""},
    {"Combustive Damage Upgrade", ""},
    {"Combustive Range Upgrade", ""},
    {"Combustive Area Upgrade", ""},
    {"Amplicon Upgrade", ""},
    {"Extender Upgrade", ""},
    {"Karkino Upgrade", ""},
    {"Chieftain Upgrade", ""},
    {"Fire Station", ""},
    {"Mechanic Depot", ""},
    {"Nitro Lab", ""},
    {"Run-And-Gun Research", ""},
    {"Warp Research", ""},
    {"Metabolic Research", ""},
    {"BikeShop", ""},
    {"Garage", ""},
    {"Advanced Garage", ""},
    {"Human Chamber", ""},
    {"Barracks", ""},
    {"TruckStop", ""},
    {"Ballistics Center", ""},
    {"Artillery Installation", ""},
    {"Correctional Institution", ""},
    {"Gravity Fab", ""},
    {"Rocketry Lab", ""},
    {"Engineering Research", ""},
    {"Chamber", ""},
    {"Temple", ""},
    {"Roach Beacon", ""},
    {"Remote Viewing", ""},
    {"Warp Add-On", ""},
    {"Protec Upgrade", ""},
    {"Advanced Materials Lab", ""},
    {"Advanced Weapon Systems", ""},
    {"Mutant Garage", ""},
    {"Mutant Tech Center", ""},
    {"Human Tech Center", ""},
    {"Scooter Factory", ""},
    {"Prowler Factory", ""},
    {"Warship Factory", ""},
    {"Prototype Plant", ""},
    {"Optics Lab", ""},
    {"Cloaking Lamp", ""},
    {"Tunnel Entrance", ""},
    {"Tunnel Entrance", "Tunnel Exit"},
    {"Bomb Site", ""},
    {"Windmill", ""},
    {"Power Plant", ""},
    {"Generator", ""},
    {"Rocket", ""},
    {"CannonShot", ""},
    {"StingerShot", ""},
    {"ExtenderShot", ""},
    {"AmpliconShot", ""},
    {"ArtilleryShot", ""},
    {"SuperGunShot", ""},
    {"PipeTorpedoShot", ""},
    {"CruiseMissile", ""},
    {"BountyHunterShot", ""},
    {"FireRainShot", ""},
    {"MindBlasterShot", ""},
    {"AcidSpitShot", ""},
    {"SAM", ""},
    {"EMP Grenade", ""},
    {"Forced Descent", ""},
    {"Sticky Bomb", ""},
    {"SlownessShot", ""},
    {"MadnessShot", ""},
    {"TauntShot", ""},
    {"MapObj Link", ""},
    {"Precipitation", ""},
    {"Flag", ""},
    {"Bomb", ""},
    {"Spot", ""},
    {"Grayed Target", ""},
    {"Structure Ext.", ""},
    {"End of Types", ""},
};

// MO_TOTAL passes here, so the raw getters answer "End of Types" for it, while GetMapObjName and
// GetMapObjNameText stop one short of it.
bool IsTableRow(int type)
{
    return type >= 0 && type <= MO_TOTAL;
}

} // namespace

const char* GetMapObjTypeRawName(int type)
{
    return IsTableRow(type) ? s_aTypeRows[type].pszName : "";
}

// An empty result means either a number outside the table or a type without a display name of its
// own.
const char* GetMapObjTypeRawDisplayName(int type)
{
    return IsTableRow(type) ? s_aTypeRows[type].pszDisplayName : "";
}

namespace
{

// The look-up key of a type: its display name where it has one, else its name, lower-cased.
Base::CAnsiString LookUpName(int type)
{
    // The two "Wall" rows differ here: the first gives "wall", the second "machine wall".
    // "Grunk_Resource" is found as "grunk", not by its raw name.
    const char* pszDisplay = s_aTypeRows[type].pszDisplayName;
    return LowerCaseCopy(Base::CAnsiString(pszDisplay[0] ? pszDisplay : s_aTypeRows[type].pszName));
}

// Checksum of each look-up name to the types that answer to it, the later type first.
const std::multimap<uint32_t, int>& NameCrcs()
{
    // Built once, by the first search, and kept for the rest of the run.
    static const std::multimap<uint32_t, int> s_map = []
    {
        std::multimap<uint32_t, int> map;
        // A multimap keeps equal keys in the order they were added, so counting down is what puts
        // the later type first. Starting at MO_TOTAL - 1 leaves the "End of Types" row out of the
        // search.
        for (int type = MO_TOTAL - 1; type >= 0; --type)
            map.emplace(LookUpName(type).GetHash(), type);
        return map;
    }();
    return s_map;
}

// The untranslated name of a type as MakeName makes it: "Grunk_Resource" shows as "Grunk".
constexpr auto c_mapObjName = [](int type)
{
    // The suffix "_Resource" has 9 characters, so 14 - 9 leaves the 5 of "Grunk". MakeName makes
    // the same cut on its string.
    std::string_view strName(s_aTypeRows[type].pszName);
    if (type == MO_GRUNK_RESOURCE)
        strName.remove_suffix(9);
    return strName;
};
// The untranslated names' characters (GetMapObjNameText).
constexpr Base::TWidenedNames<MO_TOTAL, Base::TotalNamesLength(MO_TOTAL, c_mapObjName)> s_mapObjNameTexts{c_mapObjName};

// Caches for GetMapObjName, one per language form; an empty entry means the name has not been made
// yet.
Base::CString s_astrEnglish[MO_TOTAL];
Base::CString s_astrTranslated[MO_TOTAL];

Base::CString MakeName(int type, bool bTranslate)
{
    Base::CString str;
    str.SetFromAnsi(s_aTypeRows[type].pszName, bTranslate);
    // "Grunk_Resource" shows as "Grunk".
    if (type == MO_GRUNK_RESOURCE)
        str.Truncate(str.Length() - 9);
    return str;
}

} // namespace

const Base::CString& IGameMapObjBase::GetMapObjName(MO_TYPE type, bool bTranslated)
{
    BASE_ASSERT_TEXT(type >= 0 && type < MO_TOTAL, "type >= 0 && type < SizeOfArray(strEnglish)");
    static const Base::CString s_strNone;
    // Release builds go on past the assert, so a bad type gets a lasting empty string instead of a
    // read outside the caches.
    if (type < 0 || type >= MO_TOTAL)
        return s_strNone;
    // The caller gets a reference into the cache, so the entry must not be replaced once it is
    // filled.
    Base::CString& strCached = bTranslated ? s_astrTranslated[type] : s_astrEnglish[type];
    if (strCached.IsEmpty())
        strCached = MakeName(type, bTranslated);
    return strCached;
}

std::u16string_view IGameMapObjBase::GetMapObjNameText(MO_TYPE type)
{
    BASE_ASSERT_TEXT(type >= 0 && type < MO_TOTAL, "type >= 0 && type < MO_TOTAL");
    if (type < 0 || type >= MO_TOTAL)
        return {};
    // The view points into constant data, so it stays valid for the whole run and costs no cache
    // entry.
    return {s_mapObjNameTexts.Text(type), size_t(s_mapObjNameTexts.Length(type))};
}

void SNamePart::AppendDescription(Base::CTextBuffer& text) const
{
    if (!pObj)
    {
        text.Append(pszNone);
        return;
    }
#ifndef NDEBUG
    // Both are read before the append, which changes them.
    const int cchStart = text.Length();
    const int cchRoom = text.Room();
#endif
    pObj->AppendName(text, false);
#ifndef NDEBUG
    // The text of appending GetName's string: as much of it as there was room for.
    const Base::CString strName = pObj->GetName(false);
    // With room for 4 characters, "Pipe" is expected of "Pipe Torpedo"; with room for 20, all 12
    // characters are.
    const int cchExpected = strName.Length() < cchRoom ? strName.Length() : cchRoom;
    BASE_ASSERT_TEXT(text.Length() - cchStart == cchExpected &&
                         std::equal(strName.c_str(), strName.c_str() + cchExpected, text.c_str() + cchStart),
                     "AppendName writes the text of GetName");
#endif
}

MO_TYPE IGameMapObjBase::FindTypeByName(const Base::CAnsiString& strLowerName)
{
    // The text must already be lower case, since the keys are and the comparison is exact. "sticky
    // bomb" names two types, and the one further down the table wins.
    const auto range = NameCrcs().equal_range(strLowerName.GetHash());
    // Entries of one checksum come later type first; the names are compared so that another
    // text with the same checksum finds nothing.
    for (auto it = range.first; it != range.second; ++it)
        if (LookUpName(it->second) == strLowerName)
            return MO_TYPE(it->second);
    return MO_UNKNOWN;
}

} // namespace Game
