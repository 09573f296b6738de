// The binary balance copy a replay carries: the length-prefixed hand-over, the whole load from
// the copy, and the value and list readers taking their values from it.
#include "FuzzSupport.h"
#include "GameBase/Balance.h"
#include "GameBase/BalanceFile.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::SetUp();
    if (size > (1u << 20))
        return 0;
    const int cb = int(size);

    // As a replay stream: the input is the copy, behind a prefix that claims its length.
    {
        std::vector<uint8_t> replay(4 + size);
        const uint32_t nLength = uint32_t(size);
        std::memcpy(replay.data(), &nLength, 4);
        if (size)
            std::memcpy(replay.data() + 4, data, size);
        Base::CInBuffer stream(replay.data(), int(replay.size()));
        auto pBalance = std::make_unique<Game::SBalance>();
        pBalance->LoadBinaryCopy(stream);
        if (pBalance->m_binaryIn.GetBytesLeft() > 0)
            pBalance->Load();
    }

    // The readers one after another over the same bytes.
    {
        auto pBalance = std::make_unique<Game::SBalance>();
        pBalance->m_binaryIn.SetData(data, cb);
        if (!pBalance->BeginBinaryMode())
            return 0;
        Base::CSettingsBlock block;
        Game::SRequirements req;
        Base::TStack<float> aValues;
        Base::TStack<Base::CAnsiString> aStrings;
        int n = 0;
        float f = 0.0f;
        pBalance->CheckPartTag();
        pBalance->ReadFileCrc();
        pBalance->ReadInt(block, "A");
        pBalance->ReadIntMin(block, "B", 1);
        pBalance->ReadOptionalInt(block, n, "C");
        pBalance->ReadFloatMin(block, "D", 0.001f);
        pBalance->ReadOptionalFloat(block, f, "E");
        pBalance->ReadRequires(block, req);
        Game::SStructureBalance& structure = *pBalance->FindStructure(Game::MO_GARAGE);
        pBalance->ReadResearchList("Research", block, structure.m_aResearch, structure.m_mapResearchCost);
        pBalance->ReadFloatList(block, "F", aValues, false, true, true, true);
        pBalance->ReadGraphTable(block, "G", pBalance->m_levitationDuration, false, true, true, true, true);
        pBalance->ReadStringList(block, "H", aStrings, true, true);
        pBalance->ReadSiteBuilding(block, "Gas0", Game::MO_GAS_SITE, true);
        pBalance->SetBuildSiteFlag(1, block, "Basic0");
        pBalance->ReadStructureSection(block, Game::MO_KINETIC_DAMAGE_UPGRADE);
        pBalance->ReadResearchTechSection(block, Game::GT_BRAWLER_TAUNT);
        pBalance->ReadBombRoundSection(block);
        pBalance->ReadBuildPlans(Base::CAnsiString(), Base::CString());
        pBalance->CheckPartTag();
        pBalance->EndBinaryMode();
    }
    return 0;
}
