// The provider library's one provider object, made by static construction at load.
#include "framework/DebugLayer.h"
#include "vxtsp/CvxtspServiceProvider.h"

namespace {

// Shuts the provider down while it is still whole: destroyed before it (declared after it), so
// the library timer and the device shut-downs never call into a provider being destroyed.
class ShutdownAtUnload {
public:
    explicit ShutdownAtUnload(CServiceProvider& provider) : provider_(provider) {}
    ~ShutdownAtUnload() { provider_.Shutdown(); }
    ShutdownAtUnload(const ShutdownAtUnload&) = delete;
    ShutdownAtUnload& operator=(const ShutdownAtUnload&) = delete;

private:
    CServiceProvider& provider_;
};

CvxtspServiceProvider provider;
const ShutdownAtUnload shutdownAtUnload(provider);
// Last of the library's own static construction (declared after the provider in this unit).
const DebugLayer debugLayer(provider.GetModuleBase());

}  // namespace
