// The unit kind catalogue: every unit type (U_TYPE 0..35) with the default design that installs
// its kind and the creator that kind registers. Each default design carries its kind's creator;
// a design without one (the kinds without a class of their own, and the types without a default
// design) is made by the unit base's default creator: a peon-carrying unit for a design with the
// custom-unit flag, else a plain unit.
//
//   RegisterUnitKindCreator(U_ROACH, &CRoachImpl::Create);   // a kind fills its row
//   InstallUnitKindCreators();                                 // once the default designs exist
#pragma once

#include "GameBase/Design.h"
#include "GameBase/UnitType.h"

namespace Game
{

// The kind's creator for its unit type; the pairs (the two bikes, tanks, soldiers, gate twins)
// register one creator for both types. Null gives the type back to the default creator.
void RegisterUnitKindCreator(U_TYPE type, PFN_CREATE_UNIT pfnCreate);
PFN_CREATE_UNIT GetUnitKindCreator(U_TYPE type);
// The default design of the type that carries the kind's creator; null for the types without one
// (10, 22 and 29 to 35).
CDesign* GetUnitKindDesign(U_TYPE type);
// Wires each default design of a unit type to its kind's creator (game creation, after the
// balance has built the default designs).
void InstallUnitKindCreators();

} // namespace Game
