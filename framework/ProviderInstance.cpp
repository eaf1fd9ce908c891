// The provider library's one provider object, made by static construction at load.
#include "framework/CServiceProvider.h"
#include "framework/DebugLayer.h"
#include "framework/ShutdownAtUnload.h"

namespace {

CServiceProvider provider(u"korvexTessivarTAPI", u"vxtapiui.dll");
const ShutdownAtUnload shutdownAtUnload(provider);
// Last of the library's own static construction (declared after the provider in this unit).
const DebugLayer debugLayer(provider.GetModuleBase());

}  // namespace
