// What the fuzz targets of the server game instance share: connections and a sink of a hosted
// game that the target steers, and an outbox that keeps what the server sends to everyone.
#pragma once

#include "Tethra/ServerGameInstance.h"
#include "outside/Wirra/Wirra.h"

#include <cstdint>
#include <string>
#include <vector>

namespace FuzzServer
{

// Keeps each message sent through it.
class CKeepingOutbox final : public Wirra::IOutbox
{
public:
    bool Send() override
    {
        if (GetWrittenSize() > 0)
            aMessages.emplace_back(GetFrontConst(), size_t(GetWrittenSize()));
        Reset();
        return true;
    }
    bool SendTimed(int, int) override { return Send(); }
    void Destroy() override {}

    std::vector<std::string> aMessages;
};

class CFuzzConnection final : public Wirra::IConnection
{
public:
    bool IsServer() const override { return false; }
    Wirra::IOutbox* GetOutbox() override { return Wirra::IOutbox::GetTheToilet(); }
    int GetLatencyMs() const override { return 50; }
    bool IsGone() const override { return bClosed; }
    void Close() override { bClosed = true; }

    bool bClosed = false;
};

class CFuzzSink final : public Tethra::IServerGameInstanceSink
{
public:
    int GetServerTick() override { return tick; }
    uint32_t GetTimeMs() override { return ms; }

    int tick = 0;
    uint32_t ms = 1;
};

} // namespace FuzzServer
