/*
 * Keeps the one advertising id service; SetAdId replaces null with the default, so AdId() can
 * return a reference.
 */
#include "platform/AdvertisingId.h"

namespace vm {
namespace {
std::shared_ptr<AdvertisingId>& Installed() {
    static std::shared_ptr<AdvertisingId> s = std::make_shared<AdvertisingId>();
    return s;
}
} // namespace

AdvertisingId& AdId() { return *Installed(); }
void SetAdId(std::shared_ptr<AdvertisingId> service) {
    Installed() = service ? std::move(service) : std::make_shared<AdvertisingId>();
}

} // namespace vm
