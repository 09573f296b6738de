// The front end's record of one mission player, handed to the mission before the game is made.
#pragma once

#include "base/CString.h"

#include <cstdint>

namespace Game
{

struct SPlayerMissionDef
{
    Base::CString strName;
    int xStart = 0;
    int yStart = 0;
    int8_t iRace = -1;
    int iStage = 0;             // the stage the player belongs to
    uint8_t iTeam = 0;          // team in missions
    int iHumanSlot = -1;        // -1: a computer player; else the local human
    uint8_t bExtraComputer = 0; // scrimmage only
    int iScrimmageTeam = 0;
    int iScrimmagePosition = 0; // 1, 2, ... within the scrimmage team; 0 none
    int iDifficulty = 2;
    // At a mission game's start the player of the played stage gets its race's starting objects
    // and resources when these are set.
    uint8_t bStartingObjects = 0;
    uint8_t bStartingResources = 0;
};

} // namespace Game
