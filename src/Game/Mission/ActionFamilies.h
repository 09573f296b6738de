// The action families that CAction::Perform hands its types to, one source each: map set-up,
// unit orders, players and economy, damage and healing, presentation and vision. Each answers as
// Perform does: 0 go on, n > 0 after n ticks, -1 suspend.
#pragma once

namespace Game
{

class CAction;
class CActionListThread;
class CMisEntity;
struct SActionDef;

// "Give Tech" actions carry their own technology source.
CAction* NewGiveTechAction(const SActionDef& def, int nDepth);

int PerformMapSetUpAction(CAction& action, CActionListThread* pThread);
int PerformUnitOrderAction(CAction& action, CActionListThread* pThread);
int PerformPlayerAction(CAction& action, CActionListThread* pThread);
int PerformDamageAction(CAction& action, CActionListThread* pThread);
int PerformPresentationAction(CAction& action, CActionListThread* pThread);

// The texts of the families name the action and its list.
const char16_t* ActionName(const CAction& action);
const char16_t* ListName(const CActionListThread* pThread);
// The entity resolved and stands on a tile.
bool StandsOnMap(const CMisEntity* pEntity);

} // namespace Game
