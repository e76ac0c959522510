/*
 * Holds the shared ad service; Ads() returns a plain pointer, null until SetAds installs one.
 */
#include "platform/AdMediation.h"

namespace vm {
namespace {
std::shared_ptr<AdMediation>& Installed() {
    static std::shared_ptr<AdMediation> ads;
    return ads;
}
} // namespace

AdMediation* Ads() { return Installed().get(); }
void SetAds(std::shared_ptr<AdMediation> ads) { Installed() = std::move(ads); }

} // namespace vm
