// The provider library's one provider object, made by static construction at load.
#include "framework/CServiceProvider.h"

namespace {
CServiceProvider provider(u"korvexTessivarTAPI", u"vxtapiui.dll");
}  // namespace
