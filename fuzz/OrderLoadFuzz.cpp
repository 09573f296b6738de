// Feeds arbitrary bytes to the order loader as a saved queue of orders: every record must load
// as an order or be refused, never crash, read out of bounds or leak. The first byte gives how
// many of the following bytes (up to 7) form the bit stream; the rest are the byte stream.
#include "FuzzSupport.h"
#include "FuzzWorld.h"
#include "Game/World/Map.h"
#include "Game/Movement/Orderable.h"
#include "GameBase/TimeLine.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"

#include <cstddef>
#include <cstdint>

namespace
{

class CFuzzOrderable : public FuzzWorld::CFuzzObj, public Game::COrderable
{
};

constexpr int c_cMaxOrders = 300;

void SetUpOnce()
{
    static bool s_bDone = false;
    if (s_bDone)
        return;
    s_bDone = true;
    Game::ITimeLine::Create();
    Game::g_pTimeLine->Reset();
    Game::g_bInGameLoop = 1;
    Game::CreateMap(Base::TVector2D<int>(16, 16));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    FuzzSupport::SetUp();
    SetUpOnce();
    if (cbData == 0)
        return 0;
    size_t cBitBytes = pData[0] % 8;
    if (cBitBytes > cbData - 1)
        cBitBytes = cbData - 1;
    Base::CDualOutBuffer record;
    for (size_t i = 0; i < cBitBytes; ++i)
        record.GetBits().PutBits(pData[1 + i], 8);
    record.PutBytes(pData + 1 + cBitBytes, int(cbData - 1 - cBitBytes));
    Base::CDualInBuffer in(record);

    CFuzzOrderable* pOwner = new CFuzzOrderable();
    for (int i = 0; i < c_cMaxOrders && in.GetBytesLeft() > 0; ++i)
    {
        Game::IOrder* pOrder = Game::LoadOrder(pOwner, in);
        if (!pOrder)
            break;
        // What loaded saves again.
        Base::CDualOutBuffer out;
        pOrder->SaveOrderData(out);
        pOrder->FlagForDeletion();
    }
    pOwner->FlagForDeletion();
    Game::CGameObj::FlushGarbage();
    return 0;
}
