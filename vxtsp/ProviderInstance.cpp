// The provider library's one provider object, made by static construction at load.
#include "client/EventLog.h"
#include "framework/DebugLayer.h"
#include "framework/ShutdownAtUnload.h"
#include "vxtsp/CvxtspServiceProvider.h"

namespace {

// Destroyed last: the event log (which the provider and its devices write to until they are
// gone) closes its store before the library's memory is taken away.
class DeregisterEventLogAtUnload {
public:
    DeregisterEventLogAtUnload() = default;
    ~DeregisterEventLogAtUnload() { korvex::EventLog::Instance().Deregister(); }
    DeregisterEventLogAtUnload(const DeregisterEventLogAtUnload&) = delete;
    DeregisterEventLogAtUnload& operator=(const DeregisterEventLogAtUnload&) = delete;
};

const DeregisterEventLogAtUnload deregisterEventLogAtUnload;
CvxtspServiceProvider provider;
const ShutdownAtUnload shutdownAtUnload(provider);
// Last of the library's own static construction (declared after the provider in this unit).
const DebugLayer debugLayer(provider.GetModuleBase());

}  // namespace
