// The provider library's one provider object, made by static construction at load.
#include "client/EventLogAtUnload.h"
#include "framework/DebugLayer.h"
#include "framework/ShutdownAtUnload.h"
#include "vxtsp/CvxtspServiceProvider.h"

namespace {

const korvex::DeregisterEventLogAtUnload deregisterEventLogAtUnload;
CvxtspServiceProvider provider;
const ShutdownAtUnload shutdownAtUnload(provider);
// Last of the library's own static construction (declared after the provider in this unit).
const DebugLayer debugLayer(provider.GetModuleBase());

}  // namespace
