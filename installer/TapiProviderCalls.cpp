/*
 * Binds TapiProviderCalls to the line functions of the system's TAPI library, which each object
 * loads from the system directory. Each function pointer is looked up by name when the object is
 * built. A call whose pointer is null answers LINEERR_OPERATIONFAILED instead of calling through
 * it.
 */
#include "installer/TapiProviderCalls.h"

#include "platform/Module.h"
#include "tapi/Tapi32.h"

namespace vxtspinstaller {
namespace {

class SystemTapiCalls final : public TapiProviderCalls {
public:
    SystemTapiCalls() : library_(platform::Module::LoadFromSystemDirectory(kTapi32LibraryName)) {
        // When the library does not load, every pointer stays null, so each call fails instead of
        // the constructor.
        if (!library_.IsLoaded()) return;
        // Each symbol is resolved on its own, so one missing export fails only its own call.
        getProviderList_ =
            reinterpret_cast<PFN_lineGetProviderListW>(library_.Symbol("lineGetProviderListW"));
        addProvider_ = reinterpret_cast<PFN_lineAddProviderW>(library_.Symbol("lineAddProviderW"));
        removeProvider_ =
            reinterpret_cast<PFN_lineRemoveProvider>(library_.Symbol("lineRemoveProvider"));
        configProvider_ =
            reinterpret_cast<PFN_lineConfigProvider>(library_.Symbol("lineConfigProvider"));
    }

    // Interface
    LONG GetProviderList(DWORD apiVersion, LINEPROVIDERLIST* list) override {
        return getProviderList_ != nullptr ? getProviderList_(apiVersion, list)
                                           : LINEERR_OPERATIONFAILED;
    }
    LONG AddProvider(const std::u16string& fileName, HWND owner, DWORD* permanentId) override {
        return addProvider_ != nullptr ? addProvider_(fileName.c_str(), owner, permanentId)
                                       : LINEERR_OPERATIONFAILED;
    }
    LONG RemoveProvider(DWORD permanentId, HWND owner) override {
        return removeProvider_ != nullptr ? removeProvider_(permanentId, owner)
                                          : LINEERR_OPERATIONFAILED;
    }
    LONG ConfigProvider(HWND owner, DWORD permanentId) override {
        return configProvider_ != nullptr ? configProvider_(owner, permanentId)
                                          : LINEERR_OPERATIONFAILED;
    }

private:
    platform::Module library_;  // outlives the pointers below
    PFN_lineGetProviderListW getProviderList_ = nullptr;
    PFN_lineAddProviderW addProvider_ = nullptr;
    PFN_lineRemoveProvider removeProvider_ = nullptr;
    PFN_lineConfigProvider configProvider_ = nullptr;
};

}  // namespace

// Each call builds a new object with its own load of the library. Its function pointers are usable
// only while that object lives.
std::unique_ptr<TapiProviderCalls> SystemTapi() { return std::make_unique<SystemTapiCalls>(); }

}  // namespace vxtspinstaller
