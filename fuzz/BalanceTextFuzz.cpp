// Reads outside bytes as a balance text, the way a map file hands one in: the whole load with
// its sections, keys and value checks. A text the loader refuses ends its load with the
// refusal, which the program shows before it exits; here it only ends the load.
#include "FuzzSupport.h"
#include "GameBase/GameObj.h"
#include "GameBase/Balance.h"
#include "GameBase/BalanceFile.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/GameSettings.h"
#include "GameBase/MissionBalanceSink.h"

#include <cstddef>
#include <cstdint>

namespace
{

struct SRefused
{
};

void ThrowRefused(const Base::CString&, const Base::CString&)
{
    throw SRefused();
}

// A map file with a balance text and no settings of its own.
class CMapFileBalance final : public Game::IMissionBalanceSink
{
public:
    CMapFileBalance(const uint8_t* data, size_t size) : m_buffer(data, int(size)) {}

    bool HasBalanceFile() override { return true; }
    Base::CInBuffer& GetBalanceFileBuffer() override { return m_buffer; }
    bool GetBalanceInt(int&, const Base::CSettingsBlock&, const char*) override { return false; }
    bool GetBalanceIntMin(int&, const Base::CSettingsBlock&, const char*, int) override { return false; }
    bool GetBalanceFloat(float&, const Base::CSettingsBlock&, const char*) override { return false; }
    bool GetBalanceFloatMin(float&, const Base::CSettingsBlock&, const char*, float) override { return false; }
    bool GetBalanceString(Base::CAnsiString&, const Base::CSettingsBlock&, const char*) override { return false; }
    bool GetBalanceBlock(Base::CSettingsBlock&, const Base::CAnsiString&) override { return false; }

private:
    Base::CInBuffer m_buffer;
};

void ResetBalance()
{
    Game::g_balance.m_psinkMission = nullptr;
    Game::ResetBalanceForNewGame();
    Game::CGameObj::FlushGarbage();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::SetUp();
    if (size == 0 || size > size_t(Game::c_cbBalanceFileRead))
        return 0;
    Game::g_pfnBalanceErrorExit = &ThrowRefused;
    Game::g_gsGameSettings.core.nGameType = Game::SGameSettings::GT_NORMAL;
    ResetBalance();
    CMapFileBalance mapFile(data, size);
    Game::g_balance.m_psinkMission = &mapFile;
    try
    {
        Game::g_balance.Load();
    }
    catch (const SRefused&)
    {
    }
    ResetBalance();
    return 0;
}
