// The creators of the unit kinds: each allocates its kind, initialises the unit base from the
// creation record (InitUnit, or InitUnitEx for the peon-carrying kinds), finishes the map-object
// set-up (which loads a saved record and places the unit) and then arms it from its design:
//
//   static IGameMapObj* Create(CDesign* p, void* pParams) { return CreateUnitOfKind<CBikeImpl>(p, pParams); }
//
// A kind whose constructor is private befriends the template it uses.
#pragma once

#include "Game/Units/UnitEx.h"

namespace Game
{

template <class TKind> TKind* CreateUnitOfKind(CDesign* pDesign, void* pCreateParams)
{
    SCreateParams params = *static_cast<const SCreateParams*>(pCreateParams);
    params.pDesign = pDesign;
    TKind* pUnit = new TKind();
    pUnit->InitUnit(params);
    pUnit->FinishCreation(params);
    return pUnit;
}

template <class TKind> TKind* CreateUnitExOfKind(CDesign* pDesign, void* pCreateParams)
{
    SCreateParams params = *static_cast<const SCreateParams*>(pCreateParams);
    params.pDesign = pDesign;
    TKind* pUnit = new TKind();
    pUnit->InitUnitEx(params);
    pUnit->FinishCreation(params);
    return pUnit;
}

} // namespace Game
