// Technologies: the 41 research techs and one building tech per structure type (type + 57).
#pragma once

#include <cstdint>

namespace Game
{

enum GAME_TECH : int32_t
{
    GT_UNKNOWN = 0,
    GT_ROACH_SHELL = 1,
    GT_TOXIC_BITE = 2,
    GT_ROACH_CLENCH = 3,
    GT_MADNESS = 4,
    GT_IMPLOSION = 5,
    GT_ANTIAIR = 6,
    GT_DETECTION = 7,
    GT_BRAWLER_SKIN = 8,
    GT_BRAWLER_TAUNT = 9,
    GT_STEEP_ROADS = 10,
    GT_TARGET_TRACKING = 11,
    GT_LEVITATION = 12,
    GT_FIRETRUCK_CAPTURE = 13,
    GT_HINDSIGHT = 14,
    GT_TELEPORT = 15,
    GT_FOUNTAIN_HEAL = 16,
    GT_PASSIVE_HEAL = 17,
    GT_FLAME_WALL = 18,
    GT_FLAME_RESIST = 19,
    GT_ENHANCED_SPEED = 20,
    GT_AMPLIFICATION = 21,
    GT_EXTENSION = 22,
    GT_HUMAN_RANGE_TRANSLATION = 23,
    GT_HUMAN_DAMAGE_TRANSLATION = 24,
    GT_EXTENDER_FLIGHT = 25,
    GT_KARKINO_ACID = 26,
    GT_EMP_GRENADE = 27,
    GT_FORCED_DESCENT = 28,
    GT_STICKY_BOMB = 29,
    GT_SELECTIVE_FIRE = 30,
    GT_SLOWNESS = 31,
    GT_MECHANIC_REPAIR = 32,
    GT_NITRO_IMPLANTS = 33,
    GT_ROTATION_SPEED = 34,
    GT_HUMAN_BODY_ARMOR = 35,
    GT_ADVMAT_RESIST_PIERCE = 36,
    GT_PROTEC_RESIST_PIERCE = 37,
    GT_ADVMAT_RESIST_FLAME = 38,
    GT_PROTEC_RESIST_FLAME = 39,
    GT_ADVMAT_RESIST_BLUNT = 40,
    GT_PROTEC_RESIST_BLUNT = 41,
    GT_RESEARCH_LAST = 41,
    // First value after the research techs; research flags lie below it.
    GT_BUILDING_START = 42,
    // Building techs: map-object type + GT_MO_OFFSET (57 .. 156).
    GT_MO_OFFSET = 57,
    GT_TOTAL = 157,
};

} // namespace Game
