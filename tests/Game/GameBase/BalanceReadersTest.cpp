/*
 * Checks the single-value readers of the balance and the binary copy they fill or read. In text
 * mode a reader takes its value from a settings block, or from the mission if that overrides it,
 * and records the result; in binary mode it ignores the block and takes the next value from the
 * copy. The copy holds no key names, so both modes must read in the same order, and part tags
 * between the sections reveal when they drift apart. The last tests cover the length prefix used
 * in replays and the errors that end the process.
 */
#include "BalanceTestUtil.h"

#include "Bedrox/Bedrox.h"
#include "Bedrox/File.h"
#include "GameBase/BalanceFile.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/GameObj.h"
#include "GameBase/MissionBalanceSink.h"
#include "outside/Base/Trace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

using GameTest::Block;
using GameTest::NewBalance;
using GameTest::Recorded;
using GameTest::StartBinary;

namespace
{

// Shared through a global because the trace callback is a plain function and has no object to
// write to.
std::u16string s_strTraced;

void CaptureTrace(int, int, const char16_t* psz)
{
    // Text is appended, so the tests that compare the whole string also fail if a message is
    // traced twice.
    s_strTraced += psz;
}

// Captures channel 9 at level 1 while it lives.
struct STraceCapture
{
    STraceCapture()
    {
        s_strTraced.clear();
        // The old level and the old output are kept so that the destructor can put both back for
        // later tests.
        m_nOldLevel = Base::g_trace[9];
        Base::g_trace[9] = 1;
        m_pfnOld = Base::SetTraceOutput(CaptureTrace);
    }
    ~STraceCapture()
    {
        Base::SetTraceOutput(m_pfnOld);
        Base::g_trace[9] = m_nOldLevel;
    }
    int m_nOldLevel;
    Base::PFN_TRACE_OUTPUT m_pfnOld;
};

TEST(BalanceReaders, IntsAreRecordedAsCompactIntegersAndReadBack)
{
    // The cases sit on the borders of the encoding. 0 to 200 take one byte. Up to 13512 there are
    // two: 252, 255 is (252 - 201) * 256 + 255 + 201 = 13512. Then 253 leads a 16-bit offset from
    // 13512, low byte first, so 1, 0 is 13513 and 255, 255 is 79047. Larger numbers and negatives
    // below -1 follow a 254 as four bytes, and -1 is the single byte 255.
    struct
    {
        int n;
        std::vector<uint8_t> bytes;
    } const cases[] = {
        {0, {0}},
        {200, {200}},
        {201, {201, 0}},
        {13512, {252, 255}},
        {13513, {253, 1, 0}},
        {79047, {253, 255, 255}},
        {79048, {254, 0xC8, 0x34, 0x01, 0x00}},
        {-1, {255}},
        {-2, {254, 0xFE, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases)
    {
        auto pText = NewBalance();
        Base::CSettingsBlock block = Block("SECTION", "Value = " + std::to_string(c.n));
        EXPECT_EQ(pText->ReadInt(block, "Value"), c.n);
        EXPECT_EQ(Recorded(*pText), c.bytes) << "n = " << c.n;

        auto pBinary = NewBalance();
        StartBinary(*pBinary, c.bytes);
        Base::CSettingsBlock empty;
        // The block is empty, so the number must come from the bytes.
        EXPECT_EQ(pBinary->ReadInt(empty, "Value"), c.n) << "n = " << c.n;
    }
}

TEST(BalanceReaders, DefaultsAndAbsentOptionalValuesAreRecorded)
{
    auto p = NewBalance();
    Base::CSettingsBlock block = Block("SECTION", "Present = 2.5");
    float f = 7.0f;
    int n = 7;
    // A missing optional value returns false and leaves the caller's variable as it was.
    EXPECT_FALSE(p->ReadOptionalFloat(block, f, "Missing"));
    EXPECT_EQ(f, 7.0f);
    EXPECT_FALSE(p->ReadOptionalInt(block, n, "Missing"));
    EXPECT_EQ(n, 7);
    EXPECT_EQ(p->ReadIntDefault(block, "Missing", 13513), 13513);
    EXPECT_EQ(p->ReadFloatDefault(block, "Present", 1.0f), 2.5f);
    EXPECT_TRUE(p->ReadOptionalString(block, "Missing").IsEmpty());

    // This number marks an absent optional float in the copy. Something has to be recorded even
    // for an absent value, or the later reads would be shifted.
    const float fAbsent = -12345.0f;
    const auto* pbAbsent = reinterpret_cast<const uint8_t*>(&fAbsent);
    const float fPresent = 2.5f;
    const auto* pbPresent = reinterpret_cast<const uint8_t*>(&fPresent);
    std::vector<uint8_t> expected(pbAbsent, pbAbsent + 4);
    // 255 stands for the absent int, and 253, 1, 0 is the default 13513, recorded like a value
    // from the file.
    expected.insert(expected.end(), {255, 253, 1, 0});
    expected.insert(expected.end(), pbPresent, pbPresent + 4);
    // An absent string is recorded as an empty one, which is just its terminating zero.
    expected.push_back(0);
    EXPECT_EQ(Recorded(*p), expected);

    // Read back, the absent values are absent again and the defaults come from the copy.
    auto pBinary = NewBalance();
    StartBinary(*pBinary, expected);
    Base::CSettingsBlock empty;
    EXPECT_FALSE(pBinary->ReadOptionalFloat(empty, f, "Missing"));
    EXPECT_FALSE(pBinary->ReadOptionalInt(empty, n, "Missing"));
    // The default passed here differs from the recorded one on purpose: the copy wins, so a
    // changed default cannot alter an old replay.
    EXPECT_EQ(pBinary->ReadIntDefault(empty, "Missing", 0), 13513);
    EXPECT_EQ(pBinary->ReadFloatDefault(empty, "Present", 0.0f), 2.5f);
    EXPECT_TRUE(pBinary->ReadOptionalString(empty, "Missing").IsEmpty());
}

TEST(BalanceReaders, TextAndBinaryLoadsAgreeOnEveryValue)
{
    auto p = NewBalance();
    Base::CSettingsBlock block = Block("UNIT", "Speed = 0.75\nName = Tank Car\nCount = 300\nLow = 4");
    // In text mode this records a tag and succeeds; in binary mode the same call compares the next
    // value of the copy with it.
    EXPECT_TRUE(p->CheckPartTag());
    const float fSpeed = p->ReadFloat(block, "Speed");
    const Base::CAnsiString strName = p->ReadString(block, "Name");
    const int nCount = p->ReadIntMin(block, "Count", 1);
    const float fLow = p->ReadFloatMin(block, "Low", 1.0f);
    EXPECT_TRUE(p->CheckPartTag());

    auto pBinary = NewBalance();
    StartBinary(*pBinary, Recorded(*p));
    Base::CSettingsBlock empty;
    EXPECT_TRUE(pBinary->CheckPartTag());
    // The reads repeat the order of the text load exactly, since the copy has nothing else to
    // match values to keys.
    EXPECT_EQ(pBinary->ReadFloat(empty, "Speed"), fSpeed);
    EXPECT_TRUE(pBinary->ReadString(empty, "Name") == strName);
    EXPECT_EQ(pBinary->ReadIntMin(empty, "Count", 1), nCount);
    EXPECT_EQ(pBinary->ReadFloatMin(empty, "Low", 1.0f), fLow);
    EXPECT_TRUE(pBinary->CheckPartTag());
    // Comparing the two loads would not notice a mistake made by both, so two values are also
    // checked against the text.
    EXPECT_EQ(fSpeed, 0.75f);
    EXPECT_EQ(nCount, 300);
}

// A mission that overrides MISC/FireBurnDamage and MISC/Count only.
class CMissionOverrides : public Game::IMissionBalanceSink
{
public:
    bool HasBalanceFile() override { return false; }
    Base::CInBuffer& GetBalanceFileBuffer() override { return m_buffer; }
    bool GetBalanceInt(int& n, const Base::CSettingsBlock&, const char* pszKey) override
    {
        // The section is not looked at, so Count is overridden in whatever block it is asked for.
        return Set(n, 42, pszKey, "Count");
    }
    bool GetBalanceIntMin(int& n, const Base::CSettingsBlock&, const char* pszKey, int) override
    {
        return Set(n, 42, pszKey, "Count");
    }
    bool GetBalanceFloat(float& f, const Base::CSettingsBlock&, const char* pszKey) override
    {
        return Set(f, 9.5f, pszKey, "FireBurnDamage");
    }
    bool GetBalanceFloatMin(float& f, const Base::CSettingsBlock&, const char* pszKey, float) override
    {
        return Set(f, 9.5f, pszKey, "FireBurnDamage");
    }
    bool GetBalanceString(Base::CAnsiString&, const Base::CSettingsBlock&, const char*) override
    {
        return false;
    }
    bool GetBalanceBlock(Base::CSettingsBlock&, const Base::CAnsiString&) override { return false; }

private:
    template <class T> static bool Set(T& out, T value, const char* pszKey, const char* pszOverridden)
    {
        // For another key, out stays untouched and the value from the file is used.
        if (std::strcmp(pszKey, pszOverridden) != 0)
            return false;
        out = value;
        return true;
    }
    Base::CInBuffer m_buffer;
};

TEST(BalanceReaders, MissionOverridesAreTheValuesRecorded)
{
    CMissionOverrides mission;
    auto p = NewBalance();
    p->m_psinkMission = &mission;
    Base::CSettingsBlock block = Block("MISC", "FireBurnDamage = 1.0\nCount = 3\nOther = 5");
    EXPECT_EQ(p->ReadFloat(block, "FireBurnDamage"), 9.5f);
    // The mission's 42 is returned although the minimum is 100: an override is not held to the
    // minimum.
    EXPECT_EQ(p->ReadIntMin(block, "Count", 100), 42);
    EXPECT_EQ(p->ReadInt(block, "Other"), 5);

    auto pBinary = NewBalance();
    StartBinary(*pBinary, Recorded(*p));
    Base::CSettingsBlock empty;
    EXPECT_EQ(pBinary->ReadFloat(empty, "FireBurnDamage"), 9.5f);
    EXPECT_EQ(pBinary->ReadInt(empty, "Count"), 42);
    EXPECT_EQ(pBinary->ReadInt(empty, "Other"), 5);
}

TEST(BalanceReaders, ShortCopyReadsZeroAndFailsTheNextPartTag)
{
    STraceCapture capture;
    auto p = NewBalance();
    // The copy ends after one tag and the number 7. Reads past the end give 0 or an empty string
    // without any report, and the next part tag check is where the load learns of it.
    StartBinary(*p, {Game::c_nBalancePartTag, 7});
    Base::CSettingsBlock empty;
    EXPECT_TRUE(p->CheckPartTag());
    EXPECT_EQ(p->ReadInt(empty, "A"), 7);
    EXPECT_EQ(p->ReadFloat(empty, "B"), 0.0f);
    EXPECT_EQ(p->ReadInt(empty, "C"), 0);
    EXPECT_TRUE(p->ReadString(empty, "D").IsEmpty());
    EXPECT_FALSE(p->CheckPartTag());
    EXPECT_EQ(s_strTraced, u"Binary game balance data is not valid.\n");
}

TEST(BalanceReaders, CopyValuesBelowTheirMinimumAreRefused)
{
    STraceCapture capture;
    auto p = NewBalance();
    // An int minimum of 1 given 0, then a part tag that would otherwise pass.
    StartBinary(*p, {0, 134});
    Base::CSettingsBlock empty;
    // The value is handed back as it is, and the refusal shows at the next part tag. A load
    // therefore must not rely on a minimum before that check has passed.
    EXPECT_EQ(p->ReadIntMin(empty, "BuildTime", 1), 0);
    EXPECT_FALSE(p->CheckPartTag());
    EXPECT_EQ(s_strTraced, u"Binary game balance data is not valid.\n");
}

TEST(BalanceReaders, CopyNotStartingWithThePartTagLeavesTheBalanceUnloaded)
{
    STraceCapture capture;
    auto p = NewBalance();
    // The first four bytes are the length 4, low byte first. The copy then begins with 133 where
    // the part tag 134 is expected.
    const uint8_t abCopy[] = {4, 0, 0, 0, 133, 1, 2, 3};
    Base::CInBuffer replay(abCopy, int(sizeof(abCopy)));
    p->LoadBinaryCopy(replay);
    // A copy is present, so the load reads from it, fails at the first tag and leaves
    // m_bInitialized false.
    p->Load();
    EXPECT_FALSE(p->m_bInitialized);
    EXPECT_EQ(s_strTraced, u"Binary game balance data is not valid.\n");
    // The load built the game's default designs, as a game's balance load does; this test stands
    // in for that game, so it gives them back as the game's destruction would.
    Game::ResetBalanceForNewGame();
    Game::CGameObj::FlushGarbage();
}

TEST(BalanceReaders, ReplayCopyIsBoundedByTheBytesTheStreamHolds)
{
    auto p = NewBalance();
    // The prefix claims a megabyte; three bytes follow.
    const uint8_t abReplay[] = {0x00, 0x00, 0x10, 0x00, 134, 1, 2};
    Base::CInBuffer replay(abReplay, int(sizeof(abReplay)));
    p->LoadBinaryCopy(replay);
    EXPECT_EQ(p->m_binaryIn.GetBytesLeft(), 3);
}

TEST(BalanceReaders, SaveWritesTheLengthPrefixAndLoadRestoresTheBytes)
{
    auto& balance = Game::g_balance;
    // The test uses the buffers of the global balance, so no other test may have left it loaded.
    ASSERT_FALSE(balance.m_bInitialized);
    balance.m_binaryOut.Reset();
    const uint8_t abCopy[] = {134, 1, 2, 3, 4, 134};
    balance.m_binaryOut.PutBytes(abCopy, int(sizeof(abCopy)));

    Base::COutBuffer replay;
    Game::SaveGameBalanceData(replay);
    // Four bytes of length and the six bytes of the copy.
    ASSERT_EQ(replay.GetWrittenSize(), 10);
    const auto* pb = reinterpret_cast<const uint8_t*>(replay.GetData());
    EXPECT_EQ(std::vector<uint8_t>(pb, pb + 4), (std::vector<uint8_t>{6, 0, 0, 0}));

    Base::CInBuffer in(replay);
    Game::LoadGameBalanceData(in);
    ASSERT_EQ(balance.m_binaryIn.GetBytesLeft(), 6);
    EXPECT_EQ(std::memcmp(balance.m_binaryIn.Peek(), abCopy, 6), 0);
    // The global is shared with later tests. Bytes left in m_binaryIn would make their next load
    // read from this copy instead of the file.
    balance.m_binaryOut.Reset();
    balance.m_binaryIn.SetData(nullptr, 0);
}

TEST(BalanceFatalDeathTest, BlockWithAnErrorEndsTheProcessWithItsMessage)
{
    auto p = NewBalance();
    Base::CSettingsBlock block = Block("MISC", "Other = 1");
    // Asking for a missing required key just notes the error in the block; CheckBlockError is what
    // ends the process.
    block.GetRequiredInt("FireBurnDamage");
    ASSERT_FALSE(block.GetErrorMsg().IsEmpty());
    EXPECT_EXIT(p->CheckBlockError(block), ::testing::ExitedWithCode(255),
                "Balance file has a settings error.*FireBurnDamage");
}

TEST(BalanceFatalDeathTest, MissingRequiredKeyEndsTheLoadAtOnce)
{
    auto p = NewBalance();
    Base::CSettingsBlock block = Block("HUT", "PeopleAtStart = 3");
    // Here no separate check is needed: the reader ends the process itself, so no load goes on
    // with a made-up value.
    EXPECT_EXIT(p->ReadFloatMin(block, "HitPoints", 1.0f), ::testing::ExitedWithCode(255), "HitPoints");
}

TEST(BalanceFatalDeathTest, MissingBalanceFileShowsFileErrorAndExits)
{
    const std::filesystem::path old = std::filesystem::current_path();
    const std::filesystem::path empty = std::filesystem::temp_directory_path() / "grunk_no_balance";
    std::filesystem::create_directories(empty);
    std::filesystem::current_path(empty);
    // A balance.txt left in this folder would be opened, and the tests below would prove nothing.
    ASSERT_FALSE(std::filesystem::exists("balance.txt"));
    Bedrox::CInFile file;
    EXPECT_EXIT(Game::OpenBalanceFile(file, nullptr, true), ::testing::ExitedWithCode(255),
                "File Error.*Failed to open game balance file");
    // The last argument decides what a missing file means: true ends the process, false just
    // returns false.
    EXPECT_FALSE(Game::OpenBalanceFile(file, nullptr, false));
    // With the platform layer up, the box and the exit go through the application object.
    EXPECT_EXIT(
        {
            const char16_t* const argv[] = {u"grunk"};
            Bedrox::SInitBedroxParams params;
            params.szAppName = u"Grunk";
            params.argc = 1;
            params.argv = argv;
            Bedrox::InitBedrox(params);
            Game::OpenBalanceFile(file, nullptr, true);
        },
        ::testing::ExitedWithCode(255), "Failed to open game balance file.*You may have to reinstall Grunk");
    // The working folder belongs to the whole process, so later tests need the old one back.
    std::filesystem::current_path(old);
}

} // namespace
