// The front end's half of a mission file: it hands the file to the game's mission with the parts
// that only the front end reads, then has the mission load its own.
//
//   // IGFXGameSink::OnMissionLoaded (pMission, gs):
//   Base::CString strError;
//   if (!GFX::LoadMissionFile(*pMission, gs, g_pXmlReadSink_ShowErrorMsgAndExit, &strError)) ...
//
// The front end's elements stand in the document root beside "stages", where the mission's own
// reader passes over them:
//
//   <root>
//     <frontend editor_map_size="128" defeat_check="1" value="0" extra_teams="0"
//               game_type="capture_the_flag" game_type_count="3">
//       <player name="Red" x="20" y="100" race="0" stage="0" team="0" human_slot="0"
//               extra_computer="0" scrimmage_team="0" scrimmage_position="0" difficulty="2"
//               starting_objects="0" starting_resources="0"/>
//       ...                               one "player" per mission player, in order
//     </frontend>
//     <stages> ... </stages>
//   </root>
//
// "editor_map_size" (required, 32 to 1024) is the side of the whole editor map: the settings' map
// width until the mission reads its played stage. "game_type" (optional) is "normal" (the
// default), "capture_the_flag" or "football", and "game_type_count" (1 or more) the flags to
// capture (10 when left out) or the goals to score (1): the players whose records ask for their
// starting objects then get the flags, or the bomb sites and bombs, of that game. Every "player"
// attribute is optional, with the defaults of Game::SPlayerMissionDef. The mission's stage to
// play is the settings' stage number.
#pragma once

#include "base/CString.h"

namespace Base
{
class CInBuffer;
}
namespace Bedrox
{
class IXmlReadSink;
}
namespace Game
{
class IMission;
struct SGameSettings;
} // namespace Game

namespace GFX
{

constexpr int c_nMinEditorMapSize = 32;
constexpr int c_nMaxEditorMapSize = 1024;

// Finds the settings' mission file (Game::ILoadMissionSink), refuses names that are not plain
// file names or folders outside the mission folders, reads it and fills the mission. False, with
// the reason, when the file cannot be used; the mission is then left empty.
bool LoadMissionFile(Game::IMission& mission, Game::SGameSettings& gs, Bedrox::IXmlReadSink* pSink,
                     Base::CString* pstrError);

// Fills the mission from the bytes of a mission file; strName names it in messages. The reader's
// errors go to pSink (a missing required element or attribute). False, with the reason, for a
// file without the front end's part.
bool FillMission(Game::IMission& mission, Game::SGameSettings& gs, const Base::CInBuffer& bytes,
                 const Base::CString& strName, Bedrox::IXmlReadSink* pSink, Base::CString* pstrError);

// What a lobby shows of the settings' mission before the game: the editor map's side, the
// players it defines and the computers among them (without a human slot, extra computers aside).
struct SMissionLobbyInfo
{
    int nEditorMapSize = 0;
    int cPlayers = 0;
    int cComputers = 0;
    int nGameType = 1; // Game::SGameSettings::GAME_TYPE
    int nGameTypeCount = 0;
};
// False, with the reason, when the file cannot be read or has no playable front-end part.
bool ReadMissionLobbyInfo(const Game::SGameSettings& gs, SMissionLobbyInfo& info, Base::CString* pstrError);
// The game type and its count of the lobby info in the settings.
void ApplyMissionGameType(const SMissionLobbyInfo& info, Game::SGameSettings& gs);

} // namespace GFX
