// Collects the mission's messages while a test runs, in place of the front end.
#pragma once

#include "Game/GameSinks.h"
#include "Game/Mission/MissionMessage.h"

#include <string>
#include <utility>
#include <vector>

class CMissionMessageRecorder : public Game::IGFXGameSink
{
public:
    CMissionMessageRecorder() : m_pOld(std::exchange(Game::g_psinkGFX, this)) {}
    ~CMissionMessageRecorder() { Game::g_psinkGFX = m_pOld; }

    void ShowErrorMessage(int nKind, const Base::CString& strText) override
    {
        m_aMessages.emplace_back(nKind, strText.ToUTF8().c_str());
    }

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& message : m_aMessages)
            texts.push_back(message.second);
        return texts;
    }

    std::vector<std::pair<int, std::string>> m_aMessages;

private:
    Game::IGFXGameSink* m_pOld;
};
