// The built-in default designs: one per buildable unit type, plus the towers, the armed huts and
// the fire dome. They are built in one fixed order at the start of every balance load, so their
// ids (1 to 32) agree on every client and player-made designs are numbered from 33 on.
#pragma once

namespace Game
{

class CDesign;

constexpr int c_cDefaultDesigns = 32;

// Builds the default designs (the design counter restarts at 1) and points the references at them.
void BuildDefaultDesigns();
// Gives back the reference each default design holds for the game, empties the set and clears
// the references (the balance's design of each unit type among them); the designs go once
// nothing else holds them.
void ReleaseDefaultDesigns();

// Before a new game: the default designs go, every design table is emptied and the balance record
// is back to its state after construction, so that the next load reads everything afresh (a
// binary copy handed in for that game is kept).
void ResetBalanceForNewGame();

// The designs without a unit, and the second name of the Semi's design.
extern CDesign* g_pdesignSuperGunTower;
extern CDesign* g_pdesignPipeTorpedoTower;
extern CDesign* g_pdesignArmedHut_Flame;
extern CDesign* g_pdesignArmedHut_Gatling;
extern CDesign* g_pdesignFireDome;
extern CDesign* g_pdesignBountyHunter;

// Exported names that no default design fills: they stay null.
extern CDesign* g_pdesignBasicCloaker;
extern CDesign* g_pdesignBasicDrill;
extern CDesign* g_pdesignBasicGasScooter;
extern CDesign* g_pdesignBasicGravityWell;
extern CDesign* g_pdesignBasicLaser;
extern CDesign* g_pdesignBasicMissileLauncher;
extern CDesign* g_pdesignBasicPeon;
extern CDesign* g_pdesignBasicSDI;
extern CDesign* g_pdesignBasicScoutBike;
extern CDesign* g_pdesignBasicStealthLaser;
extern CDesign* g_pdesignCannonTower;
extern CDesign* g_pdesignCloakLamp;
extern CDesign* g_pdesignCruiseMissileTower;
extern CDesign* g_pdesignLaserTower;
extern CDesign* g_pdesignScooterDrill;
extern CDesign* g_pdesignWaterTower;

} // namespace Game
