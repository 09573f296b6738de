// CAssetNetworkSink: an object that listens to an asset network's events: a timed purchase or a
// construction yard waiting for the resources to pay its price, a site plan waiting for a building,
// or a follower of the network's storage and power warnings.
//
//   pNetwork->AddResourceListener(this, false);   // OnResourcesAdded from now on
//   pNetwork->RemoveResourceListener(this);
#pragma once

#include "base/CString.h"

namespace Game
{

class CAssetNetwork;
class CBuilding;
class IGamePlayer;
struct SResources;

class CAssetNetworkSink
{
public:
    // The network goes: it has dropped the listener already.
    virtual void OnNetworkDestroyed(CAssetNetwork* /*pNetwork*/) {}
    // A sink whose object is going is no longer told anything.
    virtual bool IsSinkDestroyed() const { return false; }
    virtual void OnResourcesAdded(CAssetNetwork* /*pNetwork*/) {}
    // The network was merged into another (or split off): the listener moves to the new one.
    virtual void OnNetworkReplaced(CAssetNetwork* /*pOld*/, CAssetNetwork* /*pNew*/) {}
    virtual void OnBuildingAdded(CBuilding* /*pBuilding*/, CAssetNetwork* /*pNetwork*/) {}
    // The storage and low-power listeners: an add found no room, or left little; the network
    // asks for more power than it has.
    virtual void OnStorageFull(IGamePlayer* /*pOwner*/, CAssetNetwork* /*pNetwork*/) {}
    virtual void OnStorageNearlyFull(IGamePlayer* /*pOwner*/, CAssetNetwork* /*pNetwork*/) {}
    virtual void OnLowPower(CAssetNetwork* /*pNetwork*/) {}
    // Adds what the sink still wants to the total (when given); false when it wants nothing.
    virtual bool AddWantedResources(SResources* /*pTotal*/) { return false; }
    virtual Base::CString GetDescription() const { return Base::CString(u"CAssetNetworkSink"); }

protected:
    ~CAssetNetworkSink() = default;
};

} // namespace Game
