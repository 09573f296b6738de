// A mission loaded onto a small world: a 32-tile map with two player teams, the mission read
// from the stage's inside (objectives, regions, events) and mission entities to move about.
#pragma once

#include "Bedrox/XmlRead.h"
#include "Game/Mission/CarriedEntity.h"
#include "Game/Mission/IMission.h"
#include "Game/Mission/MisEntity.h"
#include "Game/Mission/Mission.h"
#include "Game/Mission/MissionVariable.h"
#include "GameBase/GameSettings.h"
#include "Mission/MissionTestSupport.h"
#include "WorldTestSupport.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace MissionTest
{

class CThrowingXmlSink final : public Bedrox::IXmlReadSink
{
public:
    void OnError(Base::CString strText) override { throw std::runtime_error(strText.ToUTF8().c_str()); }
};

// Reads the file as the front end would: two definitions (teams 0 and 1), the stage, the load.
class CWorldFrontEnd final : public CMissionMessageRecorder
{
public:
    void OnMissionLoaded(Game::IMission* pMission, Game::SGameSettings& gs) override
    {
        Base::CInBuffer bytes(m_strFile.data(), int(m_strFile.size()));
        pMission->SetMissionFileBuffer(bytes, false);
        for (int i = 0; i < 2; ++i)
        {
            Game::SPlayerMissionDef def;
            def.strName = i == 0 ? u"One" : u"Two";
            def.iTeam = uint8_t(i);
            def.iHumanSlot = i == 0 ? 0 : -1;
            pMission->AddPlayerDef(def);
        }
        Game::SMissionSettings settings;
        settings.iStageToPlay = 0;
        pMission->SetMissionSettings(0, settings, 0);
        gs.core.mapInfo.nFixedMapSize = 32;
        Base::CInBuffer document(m_strFile.data(), int(m_strFile.size()));
        static CThrowingXmlSink s_sink;
        std::unique_ptr<Bedrox::IXmlRead> pReader(
            Bedrox::IXmlRead::Create(document, &s_sink, u"test.grumap"));
        pMission->LoadMission(*pReader, gs);
    }

    std::string m_strFile;
};

// An entity of a mission-entity type standing on the map.
class CTestEntity : public Game::CMisEntity
{
public:
    bool m_bAir = false;
    bool IsAir() const override { return m_bAir; }
    bool IsAirborne() const override { return m_bAir; }
    void Destroy() override
    {
        TakeDownMisEntity();
        OnDestroy();
        FlagForDeletion();
    }
};

// The editor index of stage tile (x, y) on a full stage of the side: editor y runs upwards.
inline int EditorIndex(int x, int y, int nSide = 32)
{
    return (nSide - y) * nSide + x;
}

// The "data" text of bytes in the reader's encoding: two letters 'a' .. 'p' per byte.
inline std::string EncodeBytes(const std::vector<uint8_t>& aBytes)
{
    std::string str;
    for (uint8_t b : aBytes)
    {
        str += char('a' + (b >> 4));
        str += char('a' + (b & 15));
    }
    return str;
}

// A tile region's bitmap attributes and block for the stage tiles given.
inline std::string TileBitmap(const std::vector<std::pair<int, int>>& aTiles, int nSide = 32)
{
    int nFirst = 1 << 30, nLast = -1;
    for (const auto& t : aTiles)
    {
        nFirst = std::min(nFirst, EditorIndex(t.first, t.second, nSide));
        nLast = std::max(nLast, EditorIndex(t.first, t.second, nSide));
    }
    std::vector<uint8_t> aBytes(size_t((nLast - nFirst) / 8 + 1), 0);
    for (const auto& t : aTiles)
    {
        const int i = EditorIndex(t.first, t.second, nSide) - nFirst;
        aBytes[size_t(i / 8)] = uint8_t(aBytes[size_t(i / 8)] | (0x80 >> (i % 8)));
    }
    return "first=\"" + std::to_string(nFirst) + "\"><block0 data=\"" + EncodeBytes(aBytes) + "\"/";
}

// The tiles (x0 .. x1, y0 .. y1), rows outer.
inline std::vector<std::pair<int, int>> Rect(int x0, int y0, int x1, int y1)
{
    std::vector<std::pair<int, int>> a;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            a.emplace_back(x, y);
    return a;
}

// A region element: its name, tiles, then the inner elements (triggers, filters, actions).
inline std::string Region(const std::string& strName, const std::vector<std::pair<int, int>>& aTiles,
                          const std::string& strInner, int nSide = 32)
{
    return "<region name=\"" + strName + "\" " + TileBitmap(aTiles, nSide) + ">" + strInner + "</region>";
}

inline std::string CountAction(const std::string& strVariable, const std::string& strScope = "global")
{
    return "<action name=\"Set Number Var\" depth=\"1\" Variable=\"" + strVariable + "\" Value=\"" +
           strVariable + " + 1\" Scope=\"" + strScope + "\"/>";
}

// Loads a mission of one 32-tile stage with the stage's inside after "players" (objectives,
// regions, events) through the front end.
inline Game::CMission* LoadStage(CWorldFrontEnd& frontEnd, const std::string& strStageInside)
{
    frontEnd.m_strFile = "<root><stages><stage left=\"0\" top=\"0\" right=\"32\" bottom=\"32\"><players>"
                         "<player/><player/></players>" +
                         strStageInside + "</stage></stages></root>";
    Game::g_gsGameSettings = Game::SGameSettings();
    Game::g_gsGameSettings.core.nMapType = Game::SGameSettings::MT_CUSTOM;
    Game::SGameSettings::SPlayer slot;
    slot.strName = u"One";
    slot.idPlayer = 1;
    Game::g_gsGameSettings.aPlayers.Add(slot);
    EXPECT_TRUE(Game::CreateMissionIfNeeded(Game::g_gsGameSettings));
    // The stage is smaller than a real one: that report is not the test's.
    auto& a = frontEnd.m_aMessages;
    a.erase(std::remove_if(a.begin(), a.end(), [](const auto& m) { return m.second.rfind("Map height/width", 0) == 0; }),
            a.end());
    return Game::TheMission();
}

// A carried entity of the tests: units hold it in "relic" (or the variable given).
class CTestCarried final : public Game::CCarriedEntity
{
public:
    explicit CTestCarried(const char16_t* pszCarrier) : m_strCarrier(pszCarrier) {}
    Base::CString GetCarrierVariableName() const override { return m_strCarrier; }
    void Destroy() override
    {
        DestroyCarried();
        FlagForDeletion();
    }

private:
    Base::CString m_strCarrier;
};

class CMissionWorldFixture : public WorldTest::CWorldFixture
{
protected:
    void TearDown() override
    {
        DestroyAllMapObjs();
        Game::DestroyMissionIfAny();
        Game::g_gsGameSettings = Game::SGameSettings();
        WorldTest::CWorldFixture::TearDown();
    }

    Game::CMission* Load(const std::string& strStageInside) { return LoadStage(m_frontEnd, strStageInside); }

    CTestEntity* MakeEntity(int x, int y, Game::IGamePlayer* pPlayer, Game::MO_TYPE type = Game::MO_UNIT)
    {
        auto* p = new CTestEntity();
        const Game::SCreateParams params(type, Ti(x, y), pPlayer);
        p->InitMisEntity(params);
        p->OnFinishMapObjInit(Game::SFinishInitParams{&params, false});
        return p;
    }

    static void SetNumber(const char16_t* pszName, double d)
    {
        Game::SetGlobal(Game::SMissionVariable(Base::CString(pszName), d, nullptr));
    }
    static double Number(const char16_t* pszName)
    {
        Game::SMissionVariable* p = Game::FindGlobal(Base::CString(pszName), Game::MV_NUMBER, false);
        return p ? p->dValue : -1.0;
    }

    CWorldFrontEnd m_frontEnd;
};

} // namespace MissionTest
