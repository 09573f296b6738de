// Shared fixtures of the runtime-core tests: a test design, an assertion recorder and a fresh time line.
#pragma once

#include "GameBase/Design.h"
#include "GameBase/GameObj.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Assert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GameTest
{

// A design of a test that is not registered anywhere: flagged and flushed at the end.
struct STestDesign
{
    STestDesign() : p(new Game::CDesign()) {}
    ~STestDesign()
    {
        p->FlagForDeletion();
        Game::CGameObj::FlushGarbage();
    }
    Game::CDesign* operator->() const { return p; }
    Game::CDesign& operator*() const { return *p; }
    Game::CDesign* p;
};

// Collects the expression texts of failed assertions while it lives.
class CAssertRecorder
{
public:
    CAssertRecorder() : m_pfnOld(Base::g_pAssertHandler)
    {
        s_pActive = this;
        Base::g_pAssertHandler = &CAssertRecorder::Handle;
    }
    ~CAssertRecorder()
    {
        Base::g_pAssertHandler = m_pfnOld;
        s_pActive = nullptr;
    }
    const std::vector<std::string>& Failures() const { return m_aFailures; }
    bool Saw(const std::string& strExpression) const
    {
        for (const std::string& s : m_aFailures)
            if (s == strExpression)
                return true;
        return false;
    }
    void Clear() { m_aFailures.clear(); }

private:
    static bool Handle(const char* pszExpression, const char*, int)
    {
        if (s_pActive)
            s_pActive->m_aFailures.push_back(pszExpression);
        return false;
    }
    inline static CAssertRecorder* s_pActive = nullptr;
    Base::PFN_ASSERT_HANDLER m_pfnOld;
    std::vector<std::string> m_aFailures;
};

// A fresh time line at tick 0, inside the game-loop bracket.
class CTimeLineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (Game::g_pTimeLine)
        {
            Game::g_pTimeLine->Clear();
            Game::g_pTimeLine->Destroy();
        }
        Game::ITimeLine::Create();
        Game::g_pTimeLine->Reset();
        ++Game::g_bInGameLoop;
    }
    void TearDown() override
    {
        --Game::g_bInGameLoop;
        Game::g_pTimeLine->Clear();
        Game::g_pTimeLine->Destroy();
    }
    static void Advance(int ticks) { Game::g_pTimeLine->Advance(ticks); }
    static int Now() { return Game::ITimeLine::Now(); }

    CAssertRecorder m_asserts;
};

} // namespace GameTest
