/*
 * Holds the global sink pointers and the lifetime of their stand-bys. CreateStandBys has to run
 * before InstallStandBys, which fills only pointers that are still null. The main library and
 * lobby sinks get no stand-by here, so they can stay null.
 */
#include "Game/GameSinks.h"

namespace Game
{

IGFXGameSink* g_psinkGFX = nullptr;
IAiModuleSink* g_psinkAi = nullptr;
IExternalGameSinkCommon* g_psinkMainLib = nullptr;
ITethraGameSink* g_psinkTethraClient = nullptr;
ITethraGameSink* g_psinkTethraLobby = nullptr;
IGFXGameSink* g_psinkDummyGFX = nullptr;
CDummyAIGameSink* g_psinkDummyAi = nullptr;
ITethraGameSink* g_psinkDummyTethra = nullptr;

void IAiModuleSink::SetActiveSink(IAiModuleSink* psink)
{
    g_psinkAi = psink ? psink : g_psinkDummyAi;
}

namespace GameSinks
{

void CreateStandBys()
{
    if (!g_psinkDummyAi)
        g_psinkDummyAi = new CDummyAIGameSink();
    if (!g_psinkDummyGFX)
        g_psinkDummyGFX = new CDummyGFXGameSink();
    if (!g_psinkDummyTethra)
        g_psinkDummyTethra = new CDummyTethraGameSink();
}

void InstallStandBys()
{
    if (!g_psinkGFX)
        g_psinkGFX = g_psinkDummyGFX;
    if (!g_psinkAi)
        g_psinkAi = g_psinkDummyAi;
    if (!g_psinkTethraClient)
        g_psinkTethraClient = g_psinkDummyTethra;
}

void DestroyStandBys()
{
    // A game object is flagged for deletion, not deleted directly like the other two.
    if (g_psinkDummyAi)
        g_psinkDummyAi->FlagForDeletion();
    g_psinkDummyAi = nullptr;
    // Compared while the stand-by still exists; a real front-end sink stays installed.
    if (g_psinkGFX == g_psinkDummyGFX)
        g_psinkGFX = nullptr;
    // The interface's destructor is protected and not virtual, so the delete needs the concrete
    // type.
    delete static_cast<CDummyGFXGameSink*>(g_psinkDummyGFX);
    g_psinkDummyGFX = nullptr;
    delete static_cast<CDummyTethraGameSink*>(g_psinkDummyTethra);
    g_psinkDummyTethra = nullptr;
    g_psinkAi = nullptr;
    g_psinkTethraClient = nullptr;
}

} // namespace GameSinks

} // namespace Game
