// The catalogue of mission actions: every action name a mission file may use, with its type number
// and its parameters in order, plus the two definitions that only the list linker makes.
//
//   Game::BuildActionCatalogue();                  // at every mission load; names enter once
//   const Game::SActionDef* pDef = Game::FindActionDef(u"Set Number Var");
//
// Names match whole and with their case ("unit" is not "Unit").
#pragma once

#include "Game/Mission/Parameter.h"
#include "base/CString.h"
#include "base/Stack.h"

namespace Game
{

enum EActionType
{
    AT_UNIT = 1,
    AT_SET_NUMBER_VAR = 14,
    AT_SET_PLAYER_VAR = 15,
    AT_SET_REGION_VAR = 16,
    AT_SET_ENTITY_VAR = 17,
    AT_IF = 18,
    AT_ELSE = 19,
    AT_WHILE = 20,
    AT_WAIT = 21,
    AT_WAIT_FOR_ACTIONS = 22,
    AT_END_OF_NEST = 23,
    AT_WAIT_FOR_EVENT = 24,
    AT_REPEAT = 25,
    AT_LIMIT = 26,
    AT_FOR_EACH = 27,
    AT_STOP = 28,
    AT_BREAK = 29,
    AT_TRIGGER_EVENT = 30,
    AT_TRIGGER_REGION = 31,
    AT_GOTO = 32,
};

struct SActionDef
{
    Base::CString strName;
    int nDepth = 0; // an action's own copy holds the nest depth read from its element
    int nType = 0;
    Base::TStack<SParameter> aParams;
    int nSubType = 0;

    SActionDef() = default;
    SActionDef(const SActionDef&) = default;
    SActionDef& operator=(const SActionDef&) = delete;

    // The parameter of that name, or null.
    const SParameter* FindParam(const char16_t* pszName) const;
    SParameter* FindParam(const char16_t* pszName);
};

void BuildActionCatalogue();
const SActionDef* FindActionDef(const Base::CString& strName);
const SActionDef& GetGotoDef();
const SActionDef& GetEndOfNestDef();
// How many names the catalogue holds.
int GetActionCatalogueCount();

} // namespace Game
