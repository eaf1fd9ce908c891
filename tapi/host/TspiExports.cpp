#include "tapi/host/TspiExports.h"

#include <algorithm>

#include "platform/Module.h"
#include "tapi/TspiExportNames.h"

namespace tapi {
namespace {

// Binds one export to its slot and notes when the module lacks it.
class ExportBinder {
public:
    explicit ExportBinder(const platform::Module& module) : module_(module) {}

    template <typename Function>
    void Bind(const char* name, Function& slot) {
        if (!BindOptional(name, slot)) missing_names_.emplace_back(name);
    }

    // True when the module exports the name.
    template <typename Function>
    bool BindOptional(const char* name, Function& slot) {
        void* address = module_.Symbol(name);
        // A symbol's address is turned back into the function type it was declared with.
        slot = reinterpret_cast<Function>(address);
        return address != nullptr;
    }

    // The names not found so far, in ordinal order whatever order the bindings ran in.
    std::vector<std::string> MissingNames() const {
        std::vector<std::string> names = missing_names_;
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    const platform::Module& module_;
    std::vector<std::string> missing_names_;
};

}  // namespace

TspiExports TspiExports::Resolve(const platform::Module& module,
                                 std::vector<std::string>* missing) {
    TspiExports exports;
    ExportBinder binder(module);
#define TAPI_BIND_EXPORT(ret, member, name, params) binder.Bind(#name, exports.member);
    VX_PROVIDER_EXPORTS(TAPI_BIND_EXPORT)
#undef TAPI_BIND_EXPORT
#define TAPI_BIND_OPTIONAL_EXPORT(ret, member, name, params) \
    binder.BindOptional(#name, exports.member);
    VX_FRAMEWORK_EXPORTS(TAPI_BIND_OPTIONAL_EXPORT)
#undef TAPI_BIND_OPTIONAL_EXPORT
    if (missing != nullptr) *missing = binder.MissingNames();
    return exports;
}

}  // namespace tapi
