// CAssetNetworkSink: an object that listens to an asset network's events, such as a timed
// purchase waiting for the resources to pay its price.
//
//   pNetwork->AddSink(this);        // OnResourcesAdded from now on
//   pNetwork->RemoveSink(this);
#pragma once

#include "base/CString.h"

namespace Game
{

class CAssetNetwork;
struct SResources;

class CAssetNetworkSink
{
public:
    virtual void OnNetworkDestroyed(CAssetNetwork* /*pNetwork*/) {}
    // A sink whose object is going is no longer told anything.
    virtual bool IsSinkDestroyed() const { return false; }
    virtual void OnResourcesAdded(CAssetNetwork* /*pNetwork*/) {}
    virtual void OnNetworkReplaced(CAssetNetwork* /*pOld*/, CAssetNetwork* /*pNew*/) {}
    // Adds what the sink still wants to the total (when given); false when it wants nothing.
    virtual bool AddWantedResources(SResources* /*pTotal*/) { return false; }
    virtual Base::CString GetDescription() const { return Base::CString(u"CAssetNetworkSink"); }

protected:
    ~CAssetNetworkSink() = default;
};

} // namespace Game
