#pragma once
// The device's advertising identifier. A desktop has none: it never finishes initialising and
// answers "".
#include <memory>
#include <string>

namespace vm {

class AdvertisingId {
public:
    virtual ~AdvertisingId() = default;
    virtual void Setup() {}
    virtual bool HasInitialised() const { return false; }
    virtual std::string GetAdId() const { return ""; }
    virtual bool CheckAdTrackingEnabled() const { return false; }
};

AdvertisingId& AdId();
void SetAdId(std::shared_ptr<AdvertisingId> service);

} // namespace vm
