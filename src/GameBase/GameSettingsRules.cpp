// Questions about a set-up and its preparation for launch: the map-type table, counts before and
// after launch, the launch check, the population limit and the random elements drawn at launch.
// Every draw comes from a generator seeded from the record, so every party gets the same result.
#include "GameBase/DebugMapSide.h"
#include "GameBase/GameSettings.h"

#include "base/MathUtil.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Random.h"

#include <cmath>
#include <vector>

namespace Game
{

namespace
{

// One row of the map-type table. The two limits are what the launch check and the random draw
// compare the set-up with.
struct SMapTypeInfo
{
    int nType;
    const char16_t* pszName;
    const char16_t* pszDescription;
    const char16_t* pszFolder; // null: the type has no folder of its own
    int cMaxPlayers;
    int cMaxTeams;
};

// Custom maps have no row, because their name, description and limits come from the map record.
// Types with a null folder make GetMapFolder fall back to the Valleys one.
const SMapTypeInfo c_aMapTypes[] = {
    {SGameSettings::MT_RANDOM, u"Random", u"The game will randomly choose which map type to use.", nullptr,
     32, 32},
    {SGameSettings::MT_TWISTED_VALLEYS, u"Twisted Valleys", u"Very random but very fair.", u"Valleys/", 32,
     32},
    {SGameSettings::MT_ICE_GORGE, u"Ice Gorge", u"Inner ring allows access to enemies.", u"Star/", 18, 18},
    {SGameSettings::MT_BOTTLENECK, u"Bottleneck", u"Each side has one ramp to the middle.", nullptr, 32, 32},
    {SGameSettings::MT_WHEEL_OF_WAR, u"Wheel of War", u"Players are positioned on the wheel.", u"Wheel/", 16,
     16},
    {SGameSettings::MT_MESAS, u"Mesas", u"Large map where each mesas has a ramp.", u"Mesas/", 18, 18},
    {SGameSettings::MT_TWISTED_CANYONS, u"Twisted Canyons",
     u"Like Twisted Valleys, with expansions on the upper level.", u"Canyons/", 32, 32},
    {SGameSettings::MT_TRENCHES, u"Trenches", u"Mountain ranges block passage to enemies.", u"Trenches/", 32,
     2},
    {SGameSettings::MT_KHYBER_PASS, u"Khyber Pass",
     u"Limited passages connect enemies through mountain ranges.", u"Khyber/", 32, 2},
    {SGameSettings::MT_BARREN, u"Barren", u"Nothing between you and your enemies.", u"Barren/", 32, 32},
    {SGameSettings::MT_VOLCANO, u"Volcano", u"Two teams battle around a volcano.", u"Volcano/", 32, 32},
    {SGameSettings::MT_LABYRINTH, u"Labyrinth",
     u"It is suggested the teammates together button be unchecked for this map type.", u"Branches/", 32, 32},
    {SGameSettings::MT_CRATERS, u"Craters", u"Each player starts in a crater.", u"Craters/", 32, 32},
    {SGameSettings::MT_VALLEYS, u"Valleys", u"Valleys are random but symmetrical.", u"Valleys/", 32, 32},
};
// Stands in for a type without a row, so callers get a reference they can read at once; its limits
// of 32 refuse nothing a full table could hold.
const SMapTypeInfo c_mapTypeUnknown = {0, u"Unknown", u"Unknown", nullptr, 32, 32};

const SMapTypeInfo& FindMapType(int nType)
{
    for (const SMapTypeInfo& info : c_aMapTypes)
        if (info.nType == nType)
            return info;
    return c_mapTypeUnknown;
}

// Base side lengths by slot count: the first row whose bound the count does not exceed.
struct SSizeStep
{
    // The bound is inclusive: in the Valleys table 5 slots still give 128 and 6 give 160.
    int cMaxSlots;
    int nSide;
};
// Closes each size table as a bound no slot count reaches, and serves GetSmallestTeams as the
// starting minimum.
constexpr int c_nAnyCount = 1 << 30;

const SSizeStep c_aSizesValleys[] = {{2, 96},   {5, 128},  {9, 160},          {13, 192},
                                     {20, 224}, {26, 256}, {c_nAnyCount, 288}};
const SSizeStep c_aSizesCanyons[] = {{5, 128}, {9, 160}, {13, 192}, {20, 224}, {26, 256}, {c_nAnyCount, 288}};
const SSizeStep c_aSizesMesas[] = {{2, 96},   {4, 128},  {7, 160},          {9, 192},
                                   {14, 224}, {16, 256}, {c_nAnyCount, 288}};
// Ice Gorge takes at most 18 players, so the last row, for more than 20 slots, is met only by
// set-ups that IsGameLaunchable refuses.
const SSizeStep c_aSizesGorge[] = {{2, 96},   {4, 128},  {7, 160},  {9, 192},
                                   {12, 224}, {16, 256}, {20, 288}, {c_nAnyCount, 0}};
const SSizeStep c_aSizesWheel[] = {{2, 96},   {5, 128},  {7, 160},          {9, 192},
                                   {12, 224}, {14, 256}, {c_nAnyCount, 288}};
const SSizeStep c_aSizesVolcano[] = {{2, 96}, {5, 128}, {7, 160}, {9, 192}, {12, 224}, {c_nAnyCount, 256}};
const SSizeStep c_aSizesLabyrinth[] = {{3, 96},   {6, 128},  {8, 160},  {11, 192},         {16, 224},
                                       {22, 256}, {23, 288}, {28, 320}, {c_nAnyCount, 352}};
const SSizeStep c_aSizesTrenches[] = {{3, 96},   {8, 128},  {12, 160},         {16, 192},
                                      {24, 224}, {28, 256}, {c_nAnyCount, 288}};

// The first match wins, so rows must stand in rising order of their bounds. Each table ends with
// c_nAnyCount, so the 0 after the loop is not reached with them.
template <size_t N> int LookUpSide(const SSizeStep (&aSteps)[N], int cSlots)
{
    for (const SSizeStep& step : aSteps)
        if (cSlots <= step.cMaxSlots)
            return step.nSide;
    return 0;
}

// Both limits are multiples of 32, like the table sides and the size modifiers, so clamping keeps
// a computed side on that step.
constexpr int c_nMinMapSide = 96;
constexpr int c_nMaxMapSide = 352;

// The map types the random draw may pick (Khyber Pass only with teammates together).
bool IsRandomCandidate(int nType, bool bTeammatesTogether)
{
    // MT_RANDOM has to fall to the default: if the draw could pick it, the map would stay
    // undecided. MT_VALLEYS is 16 and lies outside the 0 to 15 that AssignRandomElements tries.
    switch (nType)
    {
    case SGameSettings::MT_TWISTED_VALLEYS:
    case SGameSettings::MT_ICE_GORGE:
    case SGameSettings::MT_WHEEL_OF_WAR:
    case SGameSettings::MT_MESAS:
    case SGameSettings::MT_TWISTED_CANYONS:
    case SGameSettings::MT_BARREN:
    case SGameSettings::MT_LABYRINTH:
        return true;
    case SGameSettings::MT_KHYBER_PASS:
        // IsGameLaunchable refuses this type without teammates together, so the draw must not
        // produce it then.
        return bTeammatesTogether;
    default:
        return false;
    }
}

// A null target means the caller wants only the verdict, not the text.
void SetReason(Base::CString* pstrReason, const char* pszReason)
{
    if (pstrReason != nullptr)
        pstrReason->SetFromAnsi(pszReason, true);
}

// Limits only the top, so that a map record asking for more cannot exceed the 32 entries of the
// per-team tables; smaller and negative values pass unchanged.
int ClampToTables(int n)
{
    return n > c_cMaxTeams ? c_cMaxTeams : n;
}

} // namespace

// --- Map types ---

Base::CString SGameSettings::GetMapType() const
{
    if (core.nMapType == MT_CUSTOM)
        return core.mapInfo.strName.IsEmpty() ? Base::CString(u"Custom") : core.mapInfo.strName;
    return Base::CString(FindMapType(core.nMapType).pszName);
}

Base::CString SGameSettings::GetMapTypeDescription() const
{
    if (core.nMapType == MT_CUSTOM)
        return core.mapInfo.strDescription;
    return Base::CString(FindMapType(core.nMapType).pszDescription);
}

Base::CString SGameSettings::GetMapFolder() const
{
    // A custom map is treated like a type without a folder, so asking for one asserts and then
    // yields the fallback.
    const char16_t* pszFolder = core.nMapType == MT_CUSTOM ? nullptr : FindMapType(core.nMapType).pszFolder;
    if (pszFolder == nullptr)
    {
        BASE_ASSERT_TEXT(false, "!\"No map folder for this map type\"");
        pszFolder = u"Valleys/";
    }
    return Base::CString(pszFolder);
}

int SGameSettings::GetMaxPlayers() const
{
    // With no map selected there is no record to limit the set-up, so 32 is allowed here and the
    // launch check reports the missing map instead.
    if (core.nMapType == MT_CUSTOM)
        return core.mapInfo.strName.IsEmpty() ? 32 : ClampToTables(core.mapInfo.cMaxPlayers);
    return FindMapType(core.nMapType).cMaxPlayers;
}

int SGameSettings::GetMaxTeams() const
{
    if (core.nMapType == MT_CUSTOM)
        return core.mapInfo.strName.IsEmpty() ? 32 : ClampToTables(core.mapInfo.cMaxTeams);
    return FindMapType(core.nMapType).cMaxTeams;
}

int SGameSettings::GetMinPlayers() const
{
    if (core.nMapType == MT_CUSTOM && !core.mapInfo.strName.IsEmpty())
        return core.mapInfo.cMinPlayers;
    return 0;
}

int SGameSettings::GetMinTeams() const
{
    if (core.nMapType == MT_CUSTOM && !core.mapInfo.strName.IsEmpty())
        return core.mapInfo.cMinTeams;
    // Generated maps need two sides. A custom map may ask for fewer, which is how a mission with a
    // single team can pass.
    return 2;
}

Base::TVector2D<int> SGameSettings::GetMapSize() const
{
    // A fixed side wins for every map type. A custom map returns here even when its side is 0, and
    // IsGameLaunchable refuses that as an invalid size.
    if (core.mapInfo.nFixedMapSize != 0 || core.nMapType == MT_CUSTOM)
        return {core.mapInfo.nFixedMapSize, core.mapInfo.nFixedMapSize};
    // A debug game's side as a stream carries it (the map record does not travel here).
    if (const int nDebugSide = DebugMapSide(core))
        return {nDebugSide, nDebugSide};

    // The slot count is the current one, while the team count of a launched game comes from the
    // number stored at launch.
    const int n = aPlayers.Count();
    const int t = CountActualTeams(false);
    int nBase = 0;
    // Tiles of area granted per slot and per team. Only the types that set bAreaTerm use them; the
    // others take their base side from a table.
    float fPerSlot = 3200.0f;
    float fPerTeam = 1000.0f;
    float fConstant = 0.0f;
    bool bAreaTerm = false;
    switch (core.nMapType)
    {
    case MT_TWISTED_VALLEYS:
    case MT_BARREN:
    case MT_VALLEYS:
        nBase = LookUpSide(c_aSizesValleys, n);
        break;
    case MT_TWISTED_CANYONS:
        nBase = LookUpSide(c_aSizesCanyons, n);
        break;
    case MT_MESAS:
        nBase = LookUpSide(c_aSizesMesas, n);
        break;
    case MT_ICE_GORGE:
        nBase = LookUpSide(c_aSizesGorge, n);
        break;
    case MT_WHEEL_OF_WAR:
        nBase = LookUpSide(c_aSizesWheel, n);
        break;
    case MT_VOLCANO:
        nBase = LookUpSide(c_aSizesVolcano, n);
        break;
    case MT_LABYRINTH:
        nBase = LookUpSide(c_aSizesLabyrinth, n);
        break;
    case MT_TRENCHES:
    case MT_KHYBER_PASS:
    {
        nBase = LookUpSide(c_aSizesTrenches, n);
        // Lopsided teams need room for the big side.
        int cSmallest = CountActualPlayersOnSmallestTeam(true);
        // With 10 slots, a smallest team of 1 gives 4 < 9 and adds 32, while a smallest team of 2
        // gives 8 < 8 and does not. An empty team counts as 0, so any slots at all then enlarge
        // the map.
        if (4 * cSmallest < n - cSmallest)
            nBase += 32;
        break;
    }
    case MT_CRATERS:
        bAreaTerm = true;
        fPerTeam = 1600.0f;
        fConstant = 2000.0f;
        break;
    // Types without a table land here, among them Bottleneck and a still undecided random map.
    default:
        bAreaTerm = true;
        break;
    }

    int nModifier = 0;
    switch (core.nMapSize)
    {
    case 1:
        nModifier = -32;
        break;
    case 2:
        break;
    case 3:
        nModifier = 32;
        break;
    // The two-bit field can deliver 0, which asserts and then counts as normal size.
    default:
        BASE_ASSERT_TEXT(false, "!\"Unknown map size\"");
        break;
    }

    int nRoot = 0;
    if (bAreaTerm)
    {
        // For Craters with 8 slots and 4 teams the area is 25600 + 6400 + 2000 = 34000. Its root
        // is about 184.4, or 5.76 steps of 32, which rounds to 6 and gives a side of 192.
        float fArea = float(n) * fPerSlot + float(t) * fPerTeam + fConstant;
        if (fArea > 0.0f)
            nRoot = Base::RoundToInt(std::sqrt(fArea) / 32.0f) * 32;
    }

    // Either the table base or the root is 0, depending on the map type, so the sum never counts
    // the players twice.
    int nSide = nBase + nModifier + nRoot;
    // Two slots on a small Valleys map give 96 - 32 = 64, raised to 96; 32 slots on a large
    // Labyrinth give 384, cut to 352.
    if (nSide < c_nMinMapSide)
        nSide = c_nMinMapSide;
    if (nSide > c_nMaxMapSide)
        nSide = c_nMaxMapSide;
    return {nSide, nSide};
}

int SGameSettings::GetMapTileCount() const
{
    Base::TVector2D<int> size = GetMapSize();
    return size.x * size.y;
}

// --- Counts ---

int SGameSettings::CountActualPlayers(bool bNow) const
{
    // IsLaunched is already true for GS_ABORTED, so an aborted game answers from the stored counts
    // as well.
    if (!bNow && IsLaunched())
        return core.cPlayersAtStart;
    return aPlayers.Count();
}

int SGameSettings::CountActualPlayersCPU(bool bNow) const
{
    if (!bNow && IsLaunched())
        return core.cCpusAtStart;
    int c = 0;
    for (int i = 0; i < aPlayers.Count(); ++i)
        if (aPlayers[i].bComputer)
            ++c;
    return c;
}

int SGameSettings::CountActualPlayersHuman(bool bNow) const
{
    // Both counts get the same bNow, so that a number stored at launch is never subtracted from a
    // current one.
    return CountActualPlayers(bNow) - CountActualPlayersCPU(bNow);
}

int SGameSettings::CountActualPlayersOnTeam(bool bNow, int iTeam) const
{
    // No per-team counts are stored at launch, so only the current slots can answer.
    BASE_ASSERT(bNow);
    int c = 0;
    for (int i = 0; i < aPlayers.Count(); ++i)
        if (aPlayers[i].iTeam == iTeam)
            ++c;
    return c;
}

int SGameSettings::CountActualTeams(bool bNow) const
{
    // A clan game has two sides by definition, even while the slots are empty or all of one clan.
    if (core.bClanGame)
        return 2;
    if (!bNow && IsLaunched())
    {
        BASE_ASSERT(core.cTeamsAtStart > 0);
        return core.cTeamsAtStart;
    }
    bool abSeen[c_cMaxTeams] = {};
    int cTeams = 0;
    for (int i = 0; i < aPlayers.Count(); ++i)
    {
        const SPlayer* pSettingsPlayer = &aPlayers[i];
        // A slot without a team counts as a team of its own until the cap below: two slots on team
        // 0 and one undecided slot make 2 teams.
        if (!pSettingsPlayer->HasTeam())
        {
            ++cTeams;
            continue;
        }
        BASE_ASSERT((unsigned)pSettingsPlayer->iTeam < (unsigned)c_cMaxTeams);
        // A team number read from a stream can be anything up to 255, so the range is tested again
        // beside the assertion before it indexes abSeen.
        if (pSettingsPlayer->iTeam < c_cMaxTeams && !abSeen[pSettingsPlayer->iTeam])
        {
            abSeen[pSettingsPlayer->iTeam] = true;
            ++cTeams;
        }
    }
    // Five undecided slots in a game of at most 2 teams count as 2, since they will have to share.
    return cTeams < core.cMaxTeams ? cTeams : core.cMaxTeams;
}

int SGameSettings::CountActualPlayersOnSmallestTeam(bool bNow) const
{
    BASE_ASSERT(bNow);
    // In a clan game the slots may have no team numbers yet, so an even split is assumed; 7 slots
    // give 3.
    if (core.bClanGame)
        return aPlayers.Count() / 2;
    Base::TStack<int> aTeams;
    GetSmallestTeams(aTeams);
    if (aTeams.IsEmpty())
        return 0;
    return CountActualPlayersOnTeam(true, aTeams[0]);
}

void SGameSettings::GetTeams(Base::TStack<int>& aTeams) const
{
    // One entry for each value a uint8_t can take, so no range check is needed. Teams are appended
    // in slot order and the caller empties the list first.
    bool abSeen[256] = {};
    for (int i = 0; i < aPlayers.Count(); ++i)
    {
        int iTeam = aPlayers[i].iTeam;
        if (iTeam != c_iNoTeam && !abSeen[iTeam])
        {
            abSeen[iTeam] = true;
            aTeams.Add(iTeam);
        }
    }
}

// Considers teams 0 to cMaxTeams - 1, including empty ones: with 3 teams allowed and slots on 0, 0
// and 1, the answer is team 2 alone. Results are appended in rising order, so callers that take
// the first entry get the lowest number.
void SGameSettings::GetSmallestTeams(Base::TStack<int>& aTeams) const
{
    const int cTeams = ClampToTables(core.cMaxTeams);
    int acSlots[c_cMaxTeams] = {};
    // The undecided number 255 is never below cTeams, so this one test drops both slots without a
    // team and numbers beyond the table.
    for (int i = 0; i < aPlayers.Count(); ++i)
        if (aPlayers[i].iTeam < cTeams)
            ++acSlots[aPlayers[i].iTeam];
    int cFewest = c_nAnyCount;
    for (int iTeam = 0; iTeam < cTeams; ++iTeam)
        if (acSlots[iTeam] < cFewest)
            cFewest = acSlots[iTeam];
    for (int iTeam = 0; iTeam < cTeams; ++iTeam)
        if (acSlots[iTeam] == cFewest)
            aTeams.Add(iTeam);
}

void SGameSettings::GetPlayersOnTeam(Base::TList<SPlayer>& list, int iTeam, bool bSorted)
{
    // Entries already in the list keep their place, and only those added here are sorted. They
    // point into aPlayers, so they hold only while that array is left alone.
    const int iFirst = list.Count();
    for (int i = 0; i < aPlayers.Count(); ++i)
        if (aPlayers[i].iTeam == iTeam)
            list.Add(&aPlayers[i]);
    if (!bSorted)
        return;
    // Insertion sort, highest rating first; equal ratings keep slot order.
    for (int i = iFirst + 1; i < list.Count(); ++i)
    {
        SPlayer* pPlayer = list[i];
        float fRating = pPlayer->GetRating();
        int j = i;
        while (j > iFirst && list[j - 1]->GetRating() < fRating)
        {
            list[j] = list[j - 1];
            --j;
        }
        list[j] = pPlayer;
    }
}

SGameSettings::SPlayer* SGameSettings::FindPlayer(const Base::CString& strName)
{
    return const_cast<SPlayer*>(static_cast<const SGameSettings*>(this)->FindPlayer(strName));
}

const SGameSettings::SPlayer* SGameSettings::FindPlayer(const Base::CString& strName) const
{
    const int cch = strName.Length();
    for (int i = 0; i < aPlayers.Count(); ++i)
    {
        const Base::CString& strSlot = aPlayers[i].strName;
        // The comparison covers cch characters at most, so without the length test a search for
        // Ann would also find Anna.
        if (strSlot.Length() == cch && strSlot.CompareNI(strName.c_str(), cch) == 0)
            return &aPlayers[i];
    }
    return nullptr;
}

SGameSettings::SPlayer* SGameSettings::FindPlayer(int idPlayer)
{
    for (int i = 0; i < aPlayers.Count(); ++i)
        if (aPlayers[i].idPlayer == idPlayer)
            return &aPlayers[i];
    return nullptr;
}

bool SGameSettings::IsRacePresent(RACE_TYPE race) const
{
    for (int i = 0; i < aPlayers.Count(); ++i)
        if (aPlayers[i].iRace == race)
            return true;
    return false;
}

bool SGameSettings::IsGameFull() const
{
    // Tests the limit chosen for this game, not the map's own, which IsGameLaunchable checks.
    return aPlayers.Count() >= core.cMaxPlayers;
}

// --- Launch ---

int SGameSettings::CalcPopLimit() const
{
    int cTeams = CountActualTeams(true);
    // Fewer than two teams count as two, which also keeps the division below away from 0.
    if (cTeams < 2)
        cTeams = 2;
    // Eight slots in two teams give 12800 / 2 = 6400, and 6400 to the power 0.7 is about 461.7, so
    // the limit is 462.
    float q = float(aPlayers.Count() * 1600) / float(cTeams);
    return Base::RoundToInt(std::pow(q, 0.7f));
}

bool SGameSettings::IsGameLaunchable(Base::CString* pstrReason, bool* pFlag, bool) const
{
    if (pFlag != nullptr)
        *pFlag = false;
    const int t = CountActualTeams(true);
    const int n = aPlayers.Count();
    const char* pszReason = nullptr;
    // The first match is the reason shown, so order matters: a custom map without a name must be
    // caught before the size test, which its side of 0 would fail with a less useful text. A
    // generated map with no slots has 0 teams and ends at the last check.
    if (core.nMapType != MT_CUSTOM && t == 1)
        pszReason = "Must have two or more teams.";
    else if (!core.bTeammatesTogether && core.nMapType == MT_KHYBER_PASS)
        pszReason = "Map type requires Teammates Together be checked.";
    else if (core.nMapType == MT_CUSTOM && core.mapInfo.strName.IsEmpty())
        pszReason = "No valid map is selected.";
    else if (GetMapSize().x <= 0)
        pszReason = "Map size is not valid."; // a map without tiles cannot be created
    else if (n > GetMaxPlayers())
        pszReason = "Too many players for map.";
    else if (n < GetMinPlayers())
        pszReason = "Map requires more players.";
    else if (t > GetMaxTeams())
        pszReason = "Too many teams for map.";
    else if (t < GetMinTeams())
        pszReason = "Map requires more teams.";
    if (pszReason == nullptr)
        return true;
    SetReason(pstrReason, pszReason);
    return false;
}

int SGameSettings::GetModeParam() const
{
    // No block means the value was never set or the game type carries none; callers see 0.
    if (core.blobModeParams.Size() == 0)
        return 0;
    Base::CInBuffer in(core.blobModeParams.GetData(), core.blobModeParams.Size());
    return in.GetCompressedInt();
}

// Stores the value in the compact form that GetModeParam reads back, replacing the old block.
// SaveCore sends the block only for the types HasModeParams accepts.
void SGameSettings::SetModeParam(int n)
{
    Base::COutBuffer out(8);
    out.PutCompressedInt(uint32_t(n));
    core.blobModeParams.SetSize(0);
    core.blobModeParams.SetSize(out.GetWrittenSize());
    std::memcpy(core.blobModeParams.GetData(), out.GetData(), size_t(out.GetWrittenSize()));
}

// The same list order, seed and other slots always give the same teams. AssignRandomElements
// relies on this to repeat its best round from the seed alone.
void SGameSettings::DistributePlayers(const Base::TList<SPlayer>& list, int nSeed)
{
    for (int i = 0; i < list.Count(); ++i)
        list[i]->iTeam = uint8_t(c_iNoTeam);

    Base::CRandomNumberGenerator rng{uint32_t(nSeed)};
    // Entries are removed from this copy, so the caller's list stays whole for the next round,
    // while both lists point at the same slots.
    Base::TList<SPlayer> listLeft(list);
    Base::TStack<int> aSmallest;
    while (!listLeft.IsEmpty())
    {
        aSmallest.RemoveAll();
        // Looked up again for every slot, because each assignment changes the sizes. Chance
        // decides who is next, not the team: four slots on two empty teams fill 0, 1, 0, 1.
        GetSmallestTeams(aSmallest);
        int b = rng.Random(listLeft.Count());
        BASE_ASSERT(!aSmallest.IsEmpty());
        if (!aSmallest.IsEmpty())
            listLeft[b]->iTeam = uint8_t(aSmallest[0]);
        // Removed even if no team was found, otherwise the loop would not end.
        listLeft.RemoveAt(b);
    }
}

void SGameSettings::AssignRandomElements()
{
    // All draws below share this one sequence: rounds, then races, then map type. Adding, dropping
    // or moving a draw changes the outcome for a given seed, and every machine has to make the
    // same ones.
    Base::CRandomNumberGenerator rng(core.nSeed);
    const int n = aPlayers.Count();

    if (core.bClanGame && n > 0)
    {
        // The first slot's clan becomes team 0 and everyone else team 1, which leaves no slot for
        // the balancing below to move.
        const Base::CString strClan = aPlayers[0].strClan;
        for (int i = 0; i < n; ++i)
            aPlayers[i].iTeam = aPlayers[i].strClan == strClan ? 0 : 1;
    }

    // Team-less slots, strongest first; the earlier slot wins a tie.
    Base::TList<SPlayer> listOrdered;
    // Marks slots already placed in listOrdered. Each pass adds the strongest one left, until a
    // pass finds none.
    std::vector<char> abListed(size_t(n), 0);
    for (;;)
    {
        int iBest = -1;
        float fBest = -10000.0f;
        for (int i = 0; i < n; ++i)
        {
            if (aPlayers[i].HasTeam() || abListed[size_t(i)])
                continue;
            float fRating = aPlayers[i].GetRating_ForTeamAllocation();
            if (fRating > fBest)
            {
                fBest = fRating;
                iBest = i;
            }
        }
        if (iBest < 0)
            break;
        abListed[size_t(iBest)] = 1;
        listOrdered.Add(&aPlayers[iBest]);
    }

    // Try distributions and keep the one whose teams are closest in strength.
    const int t = CountActualTeams(true);
    // The effort grows with the square of the set-up: 8 slots in 2 teams get 100 / 2 + 5 = 55
    // rounds.
    const int cRounds = (n + t) * (n + t) / 2 + 5;
    float fBestScore = 1e17f;
    int nBestSeed = -1;
    Base::TStack<int> aTeams;
    for (int iRound = 0; iRound < cRounds; ++iRound)
    {
        int nSeed = rng.Random(32000);
        DistributePlayers(listOrdered, nSeed);
        aTeams.RemoveAll();
        GetTeams(aTeams);
        float fScore = 0.0f;
        // Each pair is visited in both orders, so scores 1.2 and 1.0 add 0.04 twice. The doubling
        // applies to every round alike and does not change which one wins.
        for (int a = 0; a < aTeams.Count(); ++a)
            for (int b = 0; b < aTeams.Count(); ++b)
                if (a != b)
                {
                    float d = CountTeamRatingScore(aTeams[a]) - CountTeamRatingScore(aTeams[b]);
                    fScore += d * d;
                }
        // A small random factor varies the choice between rounds of nearly equal balance. It
        // multiplies, so a perfect 0 stays 0.
        fScore *= 1.0f + rng.Random(0.1f);
        if (fScore < fBestScore)
        {
            fBestScore = fScore;
            nBestSeed = nSeed;
            // A sum of squares cannot fall below 0, so no later round could win.
            if (fScore == 0.0f)
                break;
        }
    }
    // The slots still hold the teams of the last round tried, so the winning one is dealt again
    // from its seed.
    DistributePlayers(listOrdered, nBestSeed);

    // Only slots without a chosen race use up a draw, so the number of draws before the map type
    // depends on the set-up.
    for (int i = 0; i < n; ++i)
        if (aPlayers[i].iRace == RT_UNKNOWN)
            aPlayers[i].iRace = int8_t(rng.Random(2) != 0 ? RT_MUTANT : RT_HUMAN);

    if (core.nMapType == MT_RANDOM)
    {
        // Only draw when some type can take this set-up; otherwise the draw would never end.
        bool bAnyFits = false;
        // Walks the same 0 to 15 as the draw below. The limits are read from a copy's map type, so
        // this record keeps MT_RANDOM if nothing fits.
        for (int c = 0; c < 16 && !bAnyFits; ++c)
            if (IsRandomCandidate(c, core.bTeammatesTogether))
            {
                SGameSettings trial(*this);
                trial.core.nMapType = c;
                bAnyFits = n <= trial.GetMaxPlayers() && trial.CountActualTeams(true) <= trial.GetMaxTeams();
            }
        BASE_ASSERT_TEXT(bAnyFits, "!\"No random map type fits the players\"");
        while (bAnyFits)
        {
            int c = rng.Random(16);
            if (!IsRandomCandidate(c, core.bTeammatesTogether))
                continue;
            // The type is stored before it is tested because GetMaxPlayers and GetMaxTeams read it
            // from the record; the next draw overwrites a misfit. With 20 slots, Ice Gorge, Wheel
            // of War and Mesas are passed over.
            core.nMapType = c;
            if (n <= GetMaxPlayers() && CountActualTeams(true) <= GetMaxTeams())
                break;
        }
    }
}

bool SGameSettings::IsAllTeamsSameSize() const
{
    const int t = CountActualTeams(false);
    const int n = aPlayers.Count();
    if (t == 2)
    {
        if (n == 0)
            return true;
        const SPlayer& first = aPlayers[0];
        int cA = 0;
        int cB = 0;
        int cUnassigned = 0;
        for (int i = 0; i < n; ++i)
        {
            const SPlayer& player = aPlayers[i];
            if (core.bClanGame)
                ++(player.strClan == first.strClan ? cA : cB);
            else if (player.iTeam == first.iTeam)
                ++cA;
            else if (player.HasTeam())
                ++cB;
            if (!core.bClanGame && !player.HasTeam())
                ++cUnassigned;
        }
        // Undecided slots can even out the sides. With 3 against 1, two of them give 2 - 2 = 0 and
        // the teams can match; one leaves 1 and they cannot. With a third, d is -1 and the odd
        // slot left over makes the sizes differ.
        int d = (cA > cB ? cA - cB : cB - cA) - cUnassigned;
        if (d < 0)
            d = (-d) % 2; // the unassigned slots fill the gap up to an odd one
        return d == 0;
    }
    // With at least as many teams as slots, nobody has to share.
    if (t >= n)
        return true;

    // Fill the team-less slots into the smallest teams, last slot first, on a scratch copy.
    SGameSettings trial(*this);
    Base::TStack<int> aTeams;
    for (int i = n - 1; i >= 0; --i)
    {
        if (trial.aPlayers[i].HasTeam())
            continue;
        aTeams.RemoveAll();
        trial.GetSmallestTeams(aTeams);
        BASE_ASSERT(!aTeams.IsEmpty());
        if (!aTeams.IsEmpty())
            trial.aPlayers[i].iTeam = uint8_t(aTeams[0]);
    }
    aTeams.RemoveAll();
    trial.GetSmallestTeams(aTeams);
    // Teams are equal when all of them are among the smallest: 6 slots spread as 2, 2, 2 over the
    // 3 allowed teams list 3 teams, while 3, 2, 1 lists one.
    return aTeams.Count() == t;
}

// Refreshes the stored numbers that the counting methods return for bNow false. It counts with
// true, since in a launched game false would only read the old numbers back.
void SGameSettings::OnMissionEditedTeams()
{
    core.cTeamsAtStart = uint8_t(ClampToTables(CountActualTeams(true)));
    core.cPlayersAtStart = uint8_t(ClampToTables(aPlayers.Count()));
    core.cCpusAtStart = uint8_t(ClampToTables(CountActualPlayersCPU(true)));
}

void SGameSettings::OnGameLaunched_GameServer()
{
    BASE_ASSERT(core.state <= SGameSettings::GS_LOBBY);
    // The counts are stored before the state changes, because from GS_LAUNCHED on they are what
    // bNow false returns. Undecided slots are still without teams here, so four of them in a game
    // of two teams are stored as 2.
    OnMissionEditedTeams();
    core.bRatedGame = IsRatedGame(nullptr);
    core.nRatedGameMode = GetRatedGameMode();
    core.state = GS_LAUNCHED;
    // Must come before the random elements, whose balancing asks the slots for their ratings, and
    // a slot finds its game's rated mode through pSettings.
    AssignPlayerReferences();
    AssignRandomElements();
}

} // namespace Game
