// The value readers of the balance record and the binary copy they write and read. In text mode
// every value read (from the mission, the file or a default) is appended to the copy; in binary
// mode the same calls take the values back from the copy in the same order, so a replay plays
// with exactly the numbers it was recorded with.
#include "GameBase/Balance.h"
#include "GameBase/BalanceFile.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/GameObj.h"
#include "GameBase/MissionBalanceSink.h"

#include "Bedrox/Application.h"
#include "Bedrox/File.h"
#include "Bedrox/FileUtil.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Crc.h"
#include "outside/Base/Trace.h"

#include <cstdio>
#include <cstdlib>

namespace Game
{

// The value 0xFFFFFFFF means that no checksum is held. ReadFileCrc fills this in during a load,
// from the file or from the copy, and GetBalanceFileCrc returns it unchanged while it holds
// anything else.
uint32_t g_nBalanceFileCrc = 0xFFFFFFFFu;

namespace
{

// Channel 9 enters the game-state checksum: the text is part of the game state.
constexpr int c_nChecksumChannel = 9;

Base::CString Wide(const char* psz)
{
    Base::CString str;
    str.SetFromAnsi(psz, true);
    return str;
}

void TraceInvalidCopy()
{
    BASE_TRACE(c_nChecksumChannel, 1, u"Binary game balance data is not valid.\n");
}

} // namespace

Base::CString GetBalanceSettingsErrorCaption()
{
    return Base::CString(u"Balance file has a settings error");
}

void (*g_pfnBalanceErrorExit)(const Base::CString& strText, const Base::CString& strCaption) = nullptr;

// Does not return to its caller unless the hook leaves by other means. The hook runs first, then
// the message box and Exit; whatever comes back from those ends in std::exit. OpenBalanceFile
// relies on this, as its error path has no return statement.
void ExitWithBalanceError(const Base::CString& strText, const Base::CString& strCaption)
{
    if (g_pfnBalanceErrorExit)
        g_pfnBalanceErrorExit(strText, strCaption);
    if (Bedrox::g_pApp)
    {
        Bedrox::g_pApp->MsgBox(strText, strCaption);
        Bedrox::g_pApp->Exit(-1);
    }
    // Without the platform layer the box becomes a line on standard error.
    const Base::CAnsiString strUtf8 = (strCaption + u": " + strText).ToUTF8();
    std::fprintf(stderr, "%s\n", strUtf8.c_str());
    std::fflush(stderr);
    std::exit(-1);
}

Base::CString GetBalanceFileNameDefault(bool bFullPath)
{
    if (bFullPath && Bedrox::g_pApp)
        return Bedrox::g_pApp->GetUserDataFolder(true) + u"balance.txt";
    return Base::CString(u"balance.txt");
}

// The user data folder wins over the program folder, and the bare name is the last resort, left to
// the current directory. With a debugger attached, without the application object or with bSearch
// false, the folders are not looked at.
Base::CString GetBalanceFileNameActual(bool bSearch)
{
    const Base::CString strPlain(u"balance.txt");
    if (!bSearch || !Bedrox::g_pApp || Bedrox::g_pApp->IsDebuggerAttached())
        return strPlain;
    const Base::CString strUser = Bedrox::g_pApp->GetUserDataFolder(true) + strPlain;
    if (Bedrox::FileExists(strUser.c_str()))
        return strUser;
    const Base::CString strExe = Bedrox::g_pApp->GetExeFolder() + strPlain;
    if (Bedrox::FileExists(strExe.c_str()))
        return strExe;
    return strPlain;
}

// Returns false only when bShowError is false; otherwise a failed open ends the program. On
// success pstrSourceName gets the bare name, whichever folder the file was found in, and on
// failure it is left alone.
bool OpenBalanceFile(Bedrox::CInFile& file, Base::CString* pstrSourceName, bool bShowError)
{
    Base::CString strError;
    if (file.OpenTry(GetBalanceFileNameActual(true), &strError, c_cbBalanceFileRead) == Bedrox::FE_OK)
    {
        if (pstrSourceName)
            *pstrSourceName = u"balance.txt";
        return true;
    }
    if (!bShowError)
        return false;
    Base::CString strText = Wide("Failed to open game balance file.\r\n\r\n");
    strText += strError;
    const Base::CString strAppName = Bedrox::g_pApp ? Bedrox::g_pApp->GetAppName() : Base::CString(u"Grunk");
    strText += Base::CString(200, u"\r\n\r\nYou may have to reinstall %s.", strAppName.c_str());
    ExitWithBalanceError(strText, Base::CString(u"File Error"));
}

// A checksum already held is returned without touching the file, so during a replay this gives the
// recorded one. A freshly computed value is not stored here; ReadFileCrc does that. A file that
// cannot be opened gives 0xFFFFFFFF with no message.
uint32_t GetBalanceFileCrc()
{
    if (g_nBalanceFileCrc != 0xFFFFFFFFu)
        return g_nBalanceFileCrc;
    Bedrox::CInFile file;
    if (!OpenBalanceFile(file, nullptr, false))
        return 0xFFFFFFFFu;
    // The checksum covers just what Peek and GetBytesLeft expose, so the whole file has to be
    // exposed first.
    file.ExposeEntireFile();
    return Base::MemoryCRC(file.Peek(), file.GetBytesLeft());
}

void SaveGameBalanceData(Base::COutStream& stream)
{
    // The copy is complete before the prefix is written, so the length goes out as it stands.
    Base::COutBuffer copy;
    g_balance.WriteBinaryCopy(copy);
    const int cb = copy.GetWrittenSize();
    // Room for prefix and data is claimed together, so that a length is not written without its
    // bytes: a copy of 1000 bytes asks for 1004.
    if (!stream.EnsureSpace(4 + cb))
        return;
    stream.PutUInt(uint32_t(cb));
    stream.PutBytes(copy.GetData(), cb);
}

bool IsGameBalanceLoaded()
{
    return g_balance.IsLoaded();
}

// Only hands the bytes over. The values are taken out of them later, when the balance is loaded.
void LoadGameBalanceData(Base::CInStream& stream)
{
    g_balance.LoadBinaryCopy(stream);
}

bool IsGameBalanceDataWhole(Base::CInStream& stream)
{
    // With a balance already loaded the answer is true at once, and the stream is neither read nor
    // advanced.
    if (g_balance.IsLoaded())
        return true;
    g_balance.LoadBinaryCopy(stream);
    g_balance.Load();
    // The result has to be taken here, before the reset below discards the trial load.
    const bool bWhole = g_balance.IsLoaded();
    // What a refused copy left unread is no copy for the next load; the designs the load made go
    // at once, as no game is there to flush them.
    g_balance.EndBinaryMode();
    ResetBalanceForNewGame();
    CGameObj::FlushGarbage();
    return bWhole;
}

// Reads a 4-byte length and then that many bytes into m_binaryIn, and must run before the balance
// is loaded. A length of zero leaves m_binaryIn empty, so BeginBinaryMode then returns false.
void SBalance::LoadBinaryCopy(Base::CInStream& stream)
{
    BASE_ASSERT(m_bInitialized == false);
    const uint32_t cbClaimed = stream.GetUInt();
    // The length comes from the replay: copy no more than the stream really holds.
    Base::COutBuffer bytes;
    uint32_t cbLeft = cbClaimed;
    // Takes whatever the stream has ready on each pass until the claim is met or the data ends.
    // With 1000 bytes claimed and 600 present, cbLeft stops at 400 and the trace reports 600.
    while (cbLeft > 0 && stream.EnsureData(1))
    {
        // The comparison is unsigned and the smaller side is taken, so a claim too large for an
        // int never reaches the cast.
        const int cbChunk =
            int(cbLeft < uint32_t(stream.GetBytesLeft()) ? cbLeft : uint32_t(stream.GetBytesLeft()));
        bytes.PutBytes(stream.Peek(), cbChunk);
        stream.Skip(cbChunk);
        cbLeft -= uint32_t(cbChunk);
    }
    if (cbLeft > 0)
        BASE_TRACE(4, 1, u"Balance copy claims %u bytes, the replay holds %u.\n", cbClaimed,
                   cbClaimed - cbLeft);
    // A short copy is still handed over; its missing tail shows up as a stream error, which
    // CheckPartTag looks for.
    m_binaryIn.SetData(bytes.GetData(), bytes.GetWrittenSize());
}

void SBalance::WriteBinaryCopy(Base::COutStream& stream)
{
    // An empty m_binaryOut means no values have been gathered yet, so a load has to run first to
    // fill it.
    if (m_binaryOut.GetWrittenSize() == 0)
    {
        BASE_ASSERT(!m_bInitialized);
        Load();
    }
    stream.PutBytes(m_binaryOut.GetData(), m_binaryOut.GetWrittenSize());
}

bool SBalance::BeginBinaryMode()
{
    if (m_binaryIn.GetBytesLeft() <= 0)
        return false;
    m_pBinaryIn = &m_binaryIn;
    // A refusal belongs to one copy; left set, it would make CheckPartTag reject the next one too.
    m_bBinaryCopyRefused = false;
    return true;
}

void SBalance::EndBinaryMode()
{
    m_pBinaryIn = nullptr;
    m_binaryIn.SetData(nullptr, 0);
}

// Only marks the copy as bad and traces the first reason. The reader that calls this still returns
// the value it read, and loading goes on until the next CheckPartTag reports failure.
void SBalance::RefuseBinaryCopy(const char* pszWhy)
{
    if (!m_bBinaryCopyRefused)
        BASE_TRACE(4, 1, "Binary game balance data refused: %s\n", pszWhy);
    m_bBinaryCopyRefused = true;
}

// Marks the end of a part in the copy. In text mode it appends the tag and succeeds; in binary
// mode it is the point where a refused value, a stream that ran out or reads out of step with the
// writes are noticed.
bool SBalance::CheckPartTag()
{
    if (!IsBinaryMode())
    {
        m_binaryOut.PutUChar(c_nBalancePartTag);
        return true;
    }
    // The tag is read before HasError is asked, so a copy that ends exactly here fails as well.
    const uint8_t nTag = m_pBinaryIn->GetUChar();
    if (m_bBinaryCopyRefused || m_pBinaryIn->HasError() || nTag != c_nBalancePartTag)
    {
        TraceInvalidCopy();
        return false;
    }
    return true;
}

void SBalance::ReadFileCrc()
{
    if (IsBinaryMode())
    {
        // The recorded checksum replaces that of the local file, which may differ from the one the
        // replay was made with.
        g_nBalanceFileCrc = m_pBinaryIn->GetUInt();
        return;
    }
    g_nBalanceFileCrc = GetBalanceFileCrc();
    m_binaryOut.PutUInt(g_nBalanceFileCrc);
}

void SBalance::CheckBlockError(const Base::CSettingsBlock& block)
{
    // In binary mode the values do not come from the block, so its errors do not matter. In text
    // mode any error ends the program.
    if (IsBinaryMode() || block.GetErrorMsg().IsEmpty())
        return;
    ExitWithBalanceError(block.GetErrorMsg(), GetBalanceSettingsErrorCaption());
}

// Ints --------------------------------------------------------------------------------------------

int SBalance::ReadInt(Base::CSettingsBlock& block, const char* pszKey)
{
    if (IsBinaryMode())
        return m_pBinaryIn->GetCompressedInt();
    int n = 0;
    // The mission is asked first, and the file's block is read only if there is no mission sink or
    // it supplies nothing. The other readers keep the same order.
    if (!m_psinkMission || !m_psinkMission->GetBalanceInt(n, block, pszKey))
    {
        n = block.GetRequiredInt(pszKey);
        CheckBlockError(block);
    }
    // Negative values go through the unsigned cast and come back the same: -1 is stored as
    // 0xFFFFFFFF.
    m_binaryOut.PutCompressedInt(uint32_t(n));
    return n;
}

int SBalance::ReadIntMin(Base::CSettingsBlock& block, const char* pszKey, int nMin)
{
    if (IsBinaryMode())
    {
        const int n = m_pBinaryIn->GetCompressedInt();
        // In text mode the minimum is enforced by the calls that fetch the value. The copy
        // bypasses them, so the limit is tested again here.
        if (n < nMin)
            RefuseBinaryCopy(pszKey);
        return n;
    }
    int n = 0;
    if (!m_psinkMission || !m_psinkMission->GetBalanceIntMin(n, block, pszKey, nMin))
    {
        n = block.GetRequiredInt(pszKey, nMin);
        CheckBlockError(block);
    }
    m_binaryOut.PutCompressedInt(uint32_t(n));
    return n;
}

int SBalance::ReadIntDefault(Base::CSettingsBlock& block, const char* pszKey, int nDefault)
{
    if (IsBinaryMode())
        return m_pBinaryIn->GetCompressedInt();
    int n = nDefault;
    if (!m_psinkMission || !m_psinkMission->GetBalanceInt(n, block, pszKey))
    {
        n = block.GetSettingAsInt(pszKey, nDefault);
        CheckBlockError(block);
    }
    // The default is stored like any other value, so a replay keeps it even if the default in the
    // code changes later.
    m_binaryOut.PutCompressedInt(uint32_t(n));
    return n;
}

int SBalance::ReadIntDefaultMin(Base::CSettingsBlock& block, const char* pszKey, int nDefault, int nMin)
{
    if (IsBinaryMode())
    {
        const int n = m_pBinaryIn->GetCompressedInt();
        // The default may lie below the minimum, since an absent key is not checked against it.
        // With nDefault 0 and nMin 1, a stored 0 is accepted and a stored -3 is refused.
        if (n < nMin && n != nDefault)
            RefuseBinaryCopy(pszKey);
        return n;
    }
    int n = nDefault;
    if (!m_psinkMission || !m_psinkMission->GetBalanceIntMin(n, block, pszKey, nMin))
    {
        // The first call finds out whether the key is there; only then is it read again with the
        // minimum enforced. Asking for the required value straight away would treat an absent key
        // as an error.
        if (block.GetSettingAsInt(n, pszKey))
            n = block.GetRequiredInt(pszKey, nMin);
        CheckBlockError(block);
    }
    m_binaryOut.PutCompressedInt(uint32_t(n));
    return n;
}

// When the value is absent, n is left untouched in both modes, so the caller can set its own
// fallback beforehand.
bool SBalance::ReadOptionalInt(Base::CSettingsBlock& block, int& n, const char* pszKey)
{
    if (IsBinaryMode())
    {
        const int nRead = m_pBinaryIn->GetCompressedInt();
        if (nRead == -1)
            return false;
        n = nRead;
        return true;
    }
    int nValue = 0;
    bool bFound = m_psinkMission && m_psinkMission->GetBalanceInt(nValue, block, pszKey);
    if (!bFound)
    {
        bFound = block.GetSettingAsInt(nValue, pszKey);
        CheckBlockError(block);
    }
    // -1 stands for an absent value in the copy and cannot be stored.
    BASE_ASSERT_TEXT(!bFound || nValue != -1, "n != -1");
    m_binaryOut.PutCompressedInt(bFound ? uint32_t(nValue) : 0xFFFFFFFFu);
    if (bFound)
        n = nValue;
    return bFound;
}

// Floats ------------------------------------------------------------------------------------------

float SBalance::ReadFloat(Base::CSettingsBlock& block, const char* pszKey)
{
    if (IsBinaryMode())
        return m_pBinaryIn->GetFloat();
    float f = 0.0f;
    if (!m_psinkMission || !m_psinkMission->GetBalanceFloat(f, block, pszKey))
    {
        f = block.GetRequiredFloat(pszKey);
        CheckBlockError(block);
    }
    m_binaryOut.PutFloat(f);
    return f;
}

float SBalance::ReadFloatMin(Base::CSettingsBlock& block, const char* pszKey, float fMin)
{
    if (IsBinaryMode())
    {
        const float f = m_pBinaryIn->GetFloat();
        // Written as a negated comparison so that NaN is refused too; f < fMin would be false for
        // it and let it through.
        if (!(f >= fMin))
            RefuseBinaryCopy(pszKey);
        return f;
    }
    float f = 0.0f;
    if (!m_psinkMission || !m_psinkMission->GetBalanceFloatMin(f, block, pszKey, fMin))
    {
        f = block.GetRequiredFloat(pszKey, fMin);
        CheckBlockError(block);
    }
    m_binaryOut.PutFloat(f);
    return f;
}

float SBalance::ReadFloatDefault(Base::CSettingsBlock& block, const char* pszKey, float fDefault)
{
    if (IsBinaryMode())
        return m_pBinaryIn->GetFloat();
    float f = fDefault;
    if (!m_psinkMission || !m_psinkMission->GetBalanceFloat(f, block, pszKey))
    {
        f = block.GetSettingAsFloat(pszKey, fDefault);
        CheckBlockError(block);
    }
    m_binaryOut.PutFloat(f);
    return f;
}

bool SBalance::ReadOptionalFloat(Base::CSettingsBlock& block, float& f, const char* pszKey)
{
    if (IsBinaryMode())
    {
        const float fRead = m_pBinaryIn->GetFloat();
        // An exact comparison works because the marker is a whole number that a float holds
        // exactly.
        if (fRead == c_fAbsentOptionalFloat)
            return false;
        f = fRead;
        return true;
    }
    float fValue = 0.0f;
    bool bFound = m_psinkMission && m_psinkMission->GetBalanceFloat(fValue, block, pszKey);
    if (!bFound)
    {
        bFound = block.GetSettingAsFloat(fValue, pszKey);
        CheckBlockError(block);
    }
    // -12345.0 stands for an absent value in the copy and cannot be stored.
    BASE_ASSERT_TEXT(!bFound || fValue != c_fAbsentOptionalFloat, "f != -12345.0f");
    m_binaryOut.PutFloat(bFound ? fValue : c_fAbsentOptionalFloat);
    if (bFound)
        f = fValue;
    return bFound;
}

// Strings -----------------------------------------------------------------------------------------

Base::CAnsiString SBalance::ReadString(Base::CSettingsBlock& block, const char* pszKey)
{
    if (IsBinaryMode())
        return m_pBinaryIn->GetAnsiString();
    Base::CAnsiString str;
    if (!m_psinkMission || !m_psinkMission->GetBalanceString(str, block, pszKey))
    {
        str = block.GetRequiredString(pszKey);
        CheckBlockError(block);
    }
    m_binaryOut.PutAnsiString(str);
    return str;
}

Base::CAnsiString SBalance::ReadOptionalString(Base::CSettingsBlock& block, const char* pszKey)
{
    if (IsBinaryMode())
        return m_pBinaryIn->GetAnsiString();
    Base::CAnsiString str;
    if (!m_psinkMission || !m_psinkMission->GetBalanceString(str, block, pszKey))
    {
        str = block.GetSettingAsString(pszKey);
        CheckBlockError(block);
    }
    // Unlike the optional numbers, an absent string has no marker or found flag. Whatever the
    // lookup gave is stored, so each call still puts one string in the copy.
    m_binaryOut.PutAnsiString(str);
    return str;
}

// Fetches the named block from the mission or else from the text. It neither reads nor writes the
// binary copy, so the result is not recorded for a replay.
bool SBalance::ReadBlock(Base::CSettingsBlock& block, const Base::CAnsiString& strName,
                         const Base::CAnsiString& strFileText, const Base::CString& strSource)
{
    if (!m_psinkMission || !m_psinkMission->GetBalanceBlock(block, strName))
        // The load text's index cuts the same block as a search of the whole text.
        block = &strFileText == m_pstrLoadText ? LoadTextIndex().CutBlock(strName, strSource)
                                               : Base::CSettingsBlock(strName, strFileText, strSource);
    // An empty block and a faulty one both give false. The error stays in the block, and reporting
    // it is left to the caller.
    return !block.IsEmpty() && block.GetErrorMsg().IsEmpty();
}

} // namespace Game
