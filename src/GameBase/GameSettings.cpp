// The settings record and its packed form (messages, replays, checksums).
#include "GameBase/GameSettings.h"

#include "base/Stream.h"
#include "outside/Base/BitStream.h"
#include "outside/Base/Crc.h"

#include <cmath>

namespace Game
{

namespace
{

// Widths of the core's bit group, in stream order.
constexpr int c_cBitsState = 3;
// Six bits reach 63; five would stop at 31 and could not hold the full count of 32.
constexpr int c_cBitsCount = 6;
constexpr int c_cBitsMapSize = 2;
constexpr int c_cBitsMapType = 4;
constexpr int c_cBitsGameType = 3;
constexpr int c_cBitsRatedMode = 4;
// The widths add up to 3 + 30 + 2 + 4 + 3 + 7 + 4 = 53, where the 7 stands for the one-bit flags
// that SaveCore writes between the game type and the rated mode.
constexpr int c_cBitsCoreGroup = c_cBitsState + 5 * c_cBitsCount + c_cBitsMapSize + c_cBitsMapType +
                                 c_cBitsGameType + 7 + c_cBitsRatedMode;
// The group is stored without its length, so a changed width would make LoadCore misread existing
// records; the build stops here instead.
static_assert(c_cBitsCoreGroup == 53);
// Four counts and two flags make 26 bits. SMapInfo::Save has to write exactly this many, since
// Load asks for them by number.
constexpr int c_cBitsMapGroup = 4 * c_cBitsCount + 2;

// The stream holds counts up to 63; every table of the game holds 32.
int ClampCount(uint32_t n)
{
    return n > uint32_t(c_cMaxPlayerSlots) ? c_cMaxPlayerSlots : int(n);
}

// The cast keeps the two's complement pattern, so -1 goes out as 0xFFFFFFFF and the readers get it
// back by narrowing the signed result of GetCompressedInt.
void PutSignedCompact(Base::COutStream& out, int32_t n)
{
    out.PutCompressedInt(uint32_t(n));
}

// A rating in [0, 1] as a 16-bit fraction; out-of-range values are clamped, NaN counts as 0.
uint16_t PackRating(float f)
{
    // Written as a negated comparison because a comparison with NaN is false; a plain f <= 0 would
    // let NaN reach the integer cast below. The -1 of an unset rating also ends here and is sent
    // as 0.
    if (!(f > 0.0f))
        return 0;
    if (f > 1.0f)
        f = 1.0f;
    return uint16_t(f * 65535.0f);
}

} // namespace

// --- Map information ---

void SGameSettings::SMapInfo::Save(Base::COutStream& out) const
{
    // The order of these writes is the format. Load takes the fields in the same order, and
    // nothing in the stream names them.
    out.PutUTF8String(strCampaign);
    out.PutUTF8String(strName);
    out.PutUTF8String(strDescription);
    out.PutInt(iMapValue);
    PutSignedCompact(out, iStage);
    PutSignedCompact(out, nFixedMapSize);

    Base::CBitStream bits;
    bits.PutBits(uint32_t(cMinPlayers), c_cBitsCount);
    bits.PutBits(uint32_t(cMaxPlayers), c_cBitsCount);
    bits.PutBits(uint32_t(cMinTeams), c_cBitsCount);
    bits.PutBits(uint32_t(cMaxTeams), c_cBitsCount);
    bits.PutBit(bScrimmage);
    bits.PutBit(bOfficial);
    bits.SaveWithoutCount(out);
}

void SGameSettings::SMapInfo::Load(Base::CInStream& in)
{
    strCampaign = in.GetUTF8String();
    strName = in.GetUTF8String();
    strDescription = in.GetUTF8String();
    iMapValue = in.GetInt();
    iStage = in.GetCompressedInt();
    nFixedMapSize = in.GetCompressedInt();

    Base::CBitStream bits;
    bits.LoadWithoutCount(in, c_cBitsMapGroup);
    // Six bits can carry 33 to 63 as well; a received 40 becomes 32 here.
    cMinPlayers = ClampCount(bits.GetBits(c_cBitsCount));
    cMaxPlayers = ClampCount(bits.GetBits(c_cBitsCount));
    cMinTeams = ClampCount(bits.GetBits(c_cBitsCount));
    cMaxTeams = ClampCount(bits.GetBits(c_cBitsCount));
    bScrimmage = bits.GetBit();
    bOfficial = bits.GetBit();
}

// --- Core ---

bool SGameSettings::SCore::HasModeParams(int nGameType)
{
    // SaveCore and LoadCore both ask this to decide whether a length and block follow. A type
    // added here changes the layout of its records, and a mismatch would shift everything read
    // after the core.
    return nGameType == 2 || nGameType == 3 || nGameType == 5 || nGameType == 6;
}

// Writes the bit group, the two small numbers, the custom map and the mode block, in that order.
// CalcCoreCrc hashes these same bytes, so a field added here also changes the checksum.
void SGameSettings::SCore::SaveCore(Base::COutStream& out, bool bFull) const
{
    Base::CBitStream bits;
    bits.PutBits(uint32_t(state), c_cBitsState);
    bits.PutBits(cTeamsAtStart, c_cBitsCount);
    bits.PutBits(cPlayersAtStart, c_cBitsCount);
    bits.PutBits(cCpusAtStart, c_cBitsCount);
    bits.PutBits(cMaxPlayers, c_cBitsCount);
    bits.PutBits(cMaxTeams, c_cBitsCount);
    bits.PutBits(uint32_t(nMapSize), c_cBitsMapSize);
    // Valleys (16) do not fit the field and travel as its low bits, 0, which no other type is.
    bits.PutBits(uint32_t(nMapType) & ((1u << c_cBitsMapType) - 1u), c_cBitsMapType);
    bits.PutBits(uint32_t(nGameType), c_cBitsGameType);
    bits.PutBit(bMissionPlayers);
    bits.PutBit(bTeammatesTogether);
    bits.PutBit(bClanGame);
    bits.PutBit(bDebugMode);
    bits.PutBit(bExtraFlag);
    bits.PutBit(bPracticeMode);
    bits.PutBit(bRatedGame);
    bits.PutBits(uint32_t(nRatedGameMode), c_cBitsRatedMode);
    bits.SaveWithoutCount(out);

    PutSignedCompact(out, nExtraByte);
    out.PutUShort(nSeed);

    // Generated maps write nothing here; the map type already sent in the bit group tells the
    // reader whether a map record or name follows.
    if (nMapType == MT_CUSTOM)
    {
        if (bFull)
            mapInfo.Save(out);
        else
            out.PutUTF8String(mapInfo.strName);
    }
    if (HasModeParams(nGameType))
    {
        out.PutCompressedInt(uint32_t(blobModeParams.Size()));
        out.PutBytes(blobModeParams.GetData(), blobModeParams.Size());
    }
}

void SGameSettings::SCore::LoadCore(Base::CInStream& in, bool bFull)
{
    Base::CBitStream bits;
    bits.LoadWithoutCount(in, c_cBitsCoreGroup);
    state = int32_t(bits.GetBits(c_cBitsState));
    cTeamsAtStart = uint8_t(ClampCount(bits.GetBits(c_cBitsCount)));
    cPlayersAtStart = uint8_t(ClampCount(bits.GetBits(c_cBitsCount)));
    cCpusAtStart = uint8_t(ClampCount(bits.GetBits(c_cBitsCount)));
    cMaxPlayers = uint8_t(ClampCount(bits.GetBits(c_cBitsCount)));
    cMaxTeams = uint8_t(ClampCount(bits.GetBits(c_cBitsCount)));
    nMapSize = int32_t(bits.GetBits(c_cBitsMapSize));
    nMapType = int32_t(bits.GetBits(c_cBitsMapType));
    // 16 & 15 is 0, so a 0 read here is put back to 16 before anything looks the type up.
    if (nMapType == 0)
        nMapType = MT_VALLEYS;
    nGameType = int32_t(bits.GetBits(c_cBitsGameType));
    bool bMissionPlayersRead = bits.GetBit();
    bTeammatesTogether = bits.GetBit();
    bClanGame = bits.GetBit();
    bDebugMode = bits.GetBit();
    bExtraFlag = bits.GetBit();
    bPracticeMode = bits.GetBit();
    bRatedGame = bits.GetBit();
    nRatedGameMode = int32_t(bits.GetBits(c_cBitsRatedMode));

    // A stored -1 arrives as 0xFFFFFFFF; the mask leaves 0xFF, which the cast turns back into -1.
    nExtraByte = int8_t(in.GetCompressedInt() & 0xFF);
    nSeed = in.GetUShort();

    // Clears what an earlier load left behind. In the short form only the name is read, so the
    // other map fields stay at their defaults.
    mapInfo.Reset();
    if (nMapType == MT_CUSTOM)
    {
        if (bFull)
            mapInfo.Load(in);
        else
            mapInfo.strName = in.GetUTF8String();
    }

    // A game type without a block must end with an empty one, which GetModeParam reads as 0.
    blobModeParams.SetSize(0);
    if (HasModeParams(nGameType))
    {
        // The length comes from outside: only bytes that are really there are taken.
        int32_t cb = in.GetCompressedInt();
        // The sign is tested before the length is used for anything. A refused block stays empty,
        // and the caller learns of it through the stream's error state.
        if (cb < 0 || !in.EnsureData(cb))
            in.SetError();
        else if (cb > 0)
        {
            blobModeParams.SetSize(cb);
            in.GetBytes(blobModeParams.GetData(), cb);
        }
    }
    bMissionPlayers = bMissionPlayersRead;
}

// Hashes the packed form, so fields that are not written do not count. With bFull false, two
// custom maps that differ only in their description give the same value.
uint32_t SGameSettings::SCore::CalcCoreCrc(bool bFull) const
{
    Base::COutBuffer out(200);
    SaveCore(out, bFull);
    return Base::MemoryCRC(out.GetData(), out.GetWrittenSize());
}

// --- Player slots ---

void SGameSettings::SPlayer::Save(Base::COutStream& out) const
{
    out.PutUTF8String(strName);
    out.PutUTF8String(strClan);
    out.PutByte(iRace);
    out.PutUChar(iTeam);
    out.PutUChar(bComputer ? 1 : 0);
    PutSignedCompact(out, cGamesA);
    PutSignedCompact(out, cGamesB);
    PutSignedCompact(out, cGamesC);
    out.PutUChar(idPlayer);
    out.PutUChar(playerState);
    out.PutUChar(nFlags);
    // A computer slot ends after its difficulty and a person's slot has lobby values and ratings
    // instead. Load takes the same branch, so bComputer has to be written before this point.
    if (bComputer)
    {
        PutSignedCompact(out, iDifficulty);
        return;
    }
    PutSignedCompact(out, nLobbyValueB);
    PutSignedCompact(out, nLobbyValueA);
    for (float f : afRating)
        out.PutUShort(PackRating(f));
}

void SGameSettings::SPlayer::Load(Base::CInStream& in)
{
    strName = in.GetUTF8String();
    strClan = in.GetUTF8String();
    // The cut comes after the whole string is read, so the stream stands at the next field
    // whatever the length was.
    if (strName.Length() > c_cchMaxPlayerName)
        strName.Truncate(c_cchMaxPlayerName);
    if (strClan.Length() > c_cchMaxPlayerName)
        strClan.Truncate(c_cchMaxPlayerName);
    iRace = in.GetByte();
    iTeam = in.GetUChar();
    bComputer = in.GetUChar() != 0;
    cGamesA = int16_t(in.GetCompressedInt());
    cGamesB = int16_t(in.GetCompressedInt());
    cGamesC = int16_t(in.GetCompressedInt());
    idPlayer = in.GetUChar();
    playerState = in.GetUChar();
    nFlags = in.GetUChar();
    iRuntimeValue = 0;
    fRuntimeValue = 0.0f;
    if (bComputer)
    {
        // These fields are not in a computer slot's bytes, so they get fixed values rather than
        // whatever the slot held before.
        nLobbyValueA = -2;
        nLobbyValueB = -2;
        for (float& f : afRating)
            f = -1.0f;
        iDifficulty = in.GetCompressedInt();
        return;
    }
    nLobbyValueB = int16_t(in.GetCompressedInt());
    nLobbyValueA = int16_t(in.GetCompressedInt());
    for (float& f : afRating)
        f = float(in.GetUShort()) / 65535.0f;
}

// --- Whole record ---

void SGameSettings::Save(Base::COutStream& out) const
{
    core.SaveCore(out, true);
    out.PutUTF8String(strGameName);
    out.PutCompressedInt(uint32_t(aPlayers.Count()));
    for (int i = 0; i < aPlayers.Count(); ++i)
        aPlayers[i].Save(out);
}

void SGameSettings::Load(Base::CInStream& in)
{
    core.LoadCore(in, true);
    strGameName = in.GetUTF8String();

    // The count comes from outside: no more slots than a game can hold.
    int32_t cSlots = in.GetCompressedInt();
    aPlayers.RemoveAll();
    // A count of -1 or 33 sets the error and leaves a record without slots; the loop below then
    // reads nothing.
    if (cSlots < 0 || cSlots > c_cMaxPlayerSlots)
    {
        in.SetError();
        cSlots = 0;
    }
    aPlayers.SetSize(cSlots);
    for (int i = 0; i < cSlots; ++i)
    {
        // A fresh slot each time gives the unsent fields their defaults, such as difficulty 2 for
        // a person.
        SPlayer player;
        player.Load(in);
        aPlayers.Add(player);
    }
    AssignPlayerReferences();
}

uint32_t SGameSettings::CalcCRC() const
{
    Base::COutBuffer out(200);
    Save(out);
    return Base::MemoryCRC(out.GetData(), out.GetWrittenSize());
}

// Copying an SPlayer copies its pSettings too, so a slot taken from another record points at that
// record until this runs.
void SGameSettings::AssignPlayerReferences()
{
    for (int i = 0; i < aPlayers.Count(); ++i)
        aPlayers[i].pSettings = this;
}

Base::CString SGameSettings::GetDescription() const
{
    // The second number is bDebugMode, shown as 0 or 1 without a label of its own.
    return Base::CString(100, u"Players: %d  %d state:%d  Seed: %d", aPlayers.Count(), int(core.bDebugMode),
                         int(core.state), int(core.nSeed));
}

} // namespace Game
