// What the fuzz targets of the server game instance share: connections and a sink of a hosted
// game that the target steers, and an outbox that drops or keeps what the server sends.
#pragma once

#include "Tethra/ServerGameInstance.h"
#include "outside/Wirra/Wirra.h"

#include <cstdint>
#include <string>
#include <vector>

namespace FuzzServer
{

// Drops every message, or keeps each one sent when asked to.
class CFuzzOutbox final : public Wirra::IOutbox
{
public:
    explicit CFuzzOutbox(bool bKeep = false) : m_bKeep(bKeep) {}
    bool Send() override
    {
        if (m_bKeep && GetWrittenSize() > 0)
            aMessages.emplace_back(GetFrontConst(), size_t(GetWrittenSize()));
        Reset();
        return true;
    }
    bool SendTimed(int, int) override { return Send(); }
    void Destroy() override {}

    std::vector<std::string> aMessages;

private:
    bool m_bKeep;
};

class CFuzzConnection final : public Wirra::IConnection
{
public:
    bool IsServer() const override { return false; }
    Wirra::IOutbox* GetOutbox() override { return &m_outbox; }
    int GetLatencyMs() const override { return 50; }
    bool IsGone() const override { return bClosed; }
    void Close() override { bClosed = true; }

    bool bClosed = false;

private:
    CFuzzOutbox m_outbox;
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
