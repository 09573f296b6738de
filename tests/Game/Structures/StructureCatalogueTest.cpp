// The structure catalogue in a real game: every type 9 to 99 asked of the player's CreateStructure
// comes out as its class, or as nothing with its trace or assertion.
#include "GameTestSupport.h"
#include "RealGameSupport.h"

#include "Game/Economy/PowerPlant.h"
#include "Game/Economy/ResearchBuilding.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/Disposal.h"
#include "Game/Structures/Factory.h"
#include "Game/Structures/Gate.h"
#include "Game/Structures/Recycler.h"
#include "Game/Structures/Refinery.h"
#include "Game/Structures/SalvageYard.h"
#include "Game/Structures/Tower.h"
#include "Game/Structures/UpgradeBuilding.h"
#include "Game/World/GameTile.h"
#include "Game/World/MapObjType.h"
#include "GameBase/DefaultDesigns.h"
#include "outside/Base/Trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Game;

namespace
{

// Asks a real game's player for a structure of each type from 9 to 99 and compares the outcome
// with a table kept here. One function gives the expected outcome for a type, another checks the
// class of what was made, and a trace callback collects the lines that tell one kind of refusal
// from another. The callback must be installed before the first request, and the collected lines
// and recorded assertions are emptied before each type, so that a result belongs to that type
// alone.
std::vector<std::u16string> s_aLines;

// A plain function, since the trace hook takes a function pointer and no context; that is why the
// lines live in a variable at namespace scope. The text is copied into a string, so it outlives
// the call.
void CaptureLine(int, int nChannel, const char16_t* pszText)
{
    if (nChannel == 4)
        s_aLines.emplace_back(pszText);
}

// Matches a part of a line, so any prefix or suffix the trace adds does not matter.
bool Traced(const std::u16string& str)
{
    for (const std::u16string& s : s_aLines)
        if (s.find(str) != std::u16string::npos)
            return true;
    return false;
}

enum EXPECT
{
    E_MADE,        // some structure
    E_REFUSED,     // null, "not a supported structure type id"
    E_INVALID,     // null, "not a valid building type id"
    E_SILENT,      // null, no line
    E_ASSERT,      // null, the assertion "0"
};

EXPECT Expected(int type)
{
    // Types 9 to 13 and 15 to 25 fall through to a refusal as structures, and 26 to silence.
    // Within 27 to 99 the gaps are refused one level down, as buildings, with a different message.
    if (type == 14 || (type >= 27 && type <= 99))
    {
        switch (type)
        {
        case 32: case 47: case 74: case 91: case 95: case 96:
            return E_INVALID;
        case 34: case 43:
            return E_ASSERT;
        default:
            return E_MADE;
        }
    }
    return type == 26 ? E_SILENT : E_REFUSED;
}

// The class the made structure must have, by type.
bool HasItsClass(int type, CStructure* p)
{
    switch (type)
    {
    case 14:
        return dynamic_cast<CGate*>(p);
    case 27: case 86: case 87:
        return dynamic_cast<CSalvageYardImpl*>(p);
    case 28:
        return dynamic_cast<CDisposalImpl*>(p);
    case 29:
        return dynamic_cast<CRecyclerImpl*>(p);
    case 30: case 31: case 33:
        return dynamic_cast<CRefineryImpl*>(p);
    case 35: case 36: case 37: case 48: case 49: case 93:
        return dynamic_cast<CTower*>(p);
    case 63: case 64: case 71: case 76: case 82: case 83: case 84:
        // The second cast keeps a factory from passing as a plain research building.
        return dynamic_cast<CResearchBuilding*>(p) && !dynamic_cast<CFactory*>(p);
    case 65: case 66: case 67: case 70: case 77: case 78: case 88: case 89: case 90:
    case 41: case 42: case 68: case 69: case 85:
        return dynamic_cast<CFactory*>(p);
    case 97: case 98: case 99:
        return dynamic_cast<IPowerPlant*>(p);
    default:
        // Reached only by types without a case above, so a listed type keeps its own class even if
        // it lies in the upgrade range.
        if (type >= MO_UPGRADE_START && type <= MO_UPGRADE_END)
            return dynamic_cast<CUpgradeBuilding*>(p);
        return dynamic_cast<CBuilding*>(p);
    }
}

TEST(StructureCatalogueTest, EveryStructureTypeIsMadeAsItsClassOrRefusedWithItsTrace)
{
    GameTest::SetTwoPlayerSettings(2727, 0, 1);
    GameTest::CRealGame game;
    Base::PFN_TRACE_OUTPUT pfnOld = Base::SetTraceOutput(&CaptureLine);
    GameTest::CAssertRecorder asserts;
    CPlayer* pPlayer = g_aPlayers[0];
    int iSlot = 0;
    for (int type = 9; type <= 99; ++type)
    {
        s_aLines.clear();
        asserts.Clear();
        // Each structure on a clear spot of its own, far from the start positions' neighbours.
        const STilePos tpos(8 + 6 * (iSlot % 12), 8 + 6 * (iSlot / 12));
        ++iSlot;
        CStructure* p = pPlayer->CreateStructure(SCreateParams(MO_TYPE(type), STileIndex(tpos), pPlayer));
        const std::u16string strType = Base::CString(16, u"%d", type).c_str();
        switch (Expected(type))
        {
        case E_MADE:
            // A tower kind whose design the balance lacks is refused by the tower creator.
            if ((type == MO_LASER_TOWER && !g_pdesignLaserTower) || (type == MO_CLOAKING_LAMP && !g_pdesignCloakLamp))
            {
                EXPECT_EQ(p, nullptr) << type;
                EXPECT_TRUE(Traced(u"Failed to create building: " + strType + u" has no tower design")) << type;
                break;
            }
            EXPECT_NE(p, nullptr) << "type " << type;
            EXPECT_TRUE(p && HasItsClass(type, p)) << type;
            break;
        case E_REFUSED:
            EXPECT_EQ(p, nullptr) << type;
            // The words on both sides of the number pin it down: a search for 9 cannot match a
            // line about 19.
            EXPECT_TRUE(Traced(u"Failed to create structure: " + strType + u" is not a supported structure type id"))
                << type;
            break;
        case E_INVALID:
            EXPECT_EQ(p, nullptr) << type;
            EXPECT_TRUE(Traced(u"Failed to create building: " + strType + u" is not a valid building type id")) << type;
            break;
        case E_SILENT:
            EXPECT_EQ(p, nullptr) << type;
            EXPECT_FALSE(Traced(u"Failed to create")) << type;
            break;
        case E_ASSERT:
            EXPECT_EQ(p, nullptr) << type;
            EXPECT_TRUE(asserts.Saw("0")) << type;
            break;
        }
        // The checks above do not stop the test, so a null pointer can still get here.
        if ((type == 86 || type == 87) && p)
        {
            Base::TList<CGameTile> aTiles;
            p->GetTilesCovered(aTiles);
            EXPECT_EQ(aTiles.Count(), 9) << type;
        }
    }
    // A building type outside 26..99 asked of CreateBuilding directly is invalid too.
    s_aLines.clear();
    // The loop expects 25 to be refused as a structure; asked for directly as a building, it gets
    // the building message instead.
    EXPECT_EQ(pPlayer->CreateBuilding(SCreateParams(MO_TYPE(25), STileIndex(STilePos(90, 90)), pPlayer)), nullptr);
    EXPECT_TRUE(Traced(u"Failed to create building: 25 is not a valid building type id"));
    Base::SetTraceOutput(pfnOld);
    CGame::OnEndGameLoop();
}

} // namespace
