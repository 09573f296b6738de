// Reads outside bytes as a mission script: the "actions" element under the root is read into an
// action list, linked and run as one thread for up to 1000 ticks. Whatever the depths, names and
// parameters, nothing may trip an assertion, crash, leak or run forever.
#include "FuzzSupport.h"
#include "Bedrox/XmlRead.h"
#include "Game/Mission/ActionList.h"
#include "GameBase/TimeLine.h"
#include "base/Stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb)
{
    FuzzSupport::SetUp();
    if (!Game::g_pTimeLine)
        Game::ITimeLine::Create();
    Game::g_pTimeLine->Reset();
    ++Game::g_bInGameLoop;

    Base::CInBuffer buffer(pData, int(cb));
    std::unique_ptr<Bedrox::IXmlRead> pReader(
        Bedrox::IXmlRead::Create(buffer, Bedrox::g_pXmlReadSink_DoNothingOnErrors, u"fuzz.xml"));
    Game::BuildActionCatalogue();
    {
        Game::CActionList list(*pReader, u"fuzz");
        list.Link();
        Base::TRef<Game::CActionListThread> rThread = list.StartThread(nullptr, 0);
        for (int i = 0; i < 1000 && rThread && !rThread->HasEnded(); ++i)
            Game::g_pTimeLine->Advance(1);
        // A thread still waiting goes with the list: off the time line, its own hold dropped.
        if (rThread && !rThread->HasEnded())
            rThread->Abandon();
    }
    Game::ClearGlobals();
    Game::g_pTimeLine->Clear();
    --Game::g_bInGameLoop;
    return 0;
}
