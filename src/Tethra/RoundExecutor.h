// The round executor: applies the commands of one round's bytes, in the order they stand, through
// the network players named by the player headers. A malformed round ends as bad data: the
// commands already applied stay applied, the rest is dropped and the client hears of it.
#pragma once

#include "Tethra/RoundCommands.h"

namespace Base
{
class CInStream;
}

namespace Tethra
{

class INetPlayer;

// Whether the game is at the round's tick. A round for any other tick (one that is past, or a
// second one for a tick already run) is reported as bad data and must not run.
bool CheckDestinedTick(int ticksDestined, bool bOnlyWhenLaunched);
void ExecuteRoundCommands(Base::CInStream& in);
// One decoded command for the current network player (null when none). False when the command is
// bad data; *pbEndRound is set when the rest of the round is to be skipped.
bool ApplyRoundCommand(const SRoundCommand& cmd, INetPlayer*& pNetPlayer, bool* pbEndRound);

} // namespace Tethra
