// The exports of one loaded provider library, resolved by name.
#pragma once

#include <string>
#include <vector>

#include "tapi/Tspi.h"

namespace platform {
class Module;
}

namespace tapi {

// One pointer per provider export (tapi/TspiExportList.h); null when the library does not
// export that name.
// Immutable once resolved; the pointers stay valid while the module stays loaded.
#define TAPI_PROVIDER_EXPORT_SLOT(ret, member, name, params) PFN_##name member = nullptr;
struct TspiExports {
    VX_PROVIDER_EXPORTS(TAPI_PROVIDER_EXPORT_SLOT)
    // The framework's further functions (tapi/TspiFrameworkExportList.h); a provider library
    // may export any of them.
    VX_FRAMEWORK_EXPORTS(TAPI_PROVIDER_EXPORT_SLOT)

    // Looks up every export name of tapi/TspiExportNames.h in the module, and the framework's
    // further functions; `missing` (when given) receives the names of the first kind the module
    // does not export, in ordinal order.
    static TspiExports Resolve(const platform::Module& module,
                               std::vector<std::string>* missing = nullptr);
};
#undef TAPI_PROVIDER_EXPORT_SLOT

}  // namespace tapi
