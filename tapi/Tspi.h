// The functions a telephony service provider exports for TAPI (its TSPI functions), plus the
// provider's three trace exports, with the C calling convention and fixed-width arguments.
// A provider defines them; a host resolves them by name and calls them through the matching
// PFN_ pointer types below (tapi/TspiExportList.h holds the one list of them).
#pragma once

#include "tapi/Tapi.h"
#include "tapi/TspiExportList.h"
#include "tapi/TspiFrameworkExportList.h"

// The provider's exports are the only symbols of the provider library that are visible.
#define TSPI_EXPORT __attribute__((visibility("default")))

#define TAPI_DECLARE_PROVIDER_EXPORT(ret, member, name, params) TSPI_EXPORT ret name params;
#define TAPI_DECLARE_PROVIDER_EXPORT_POINTER(ret, member, name, params) \
    using PFN_##name = decltype(&name);

// Every export, as tapi/TspiExportList.h lists it. The trace exports: the current trace level (a
// bit mask; 0xFFFFFFFF follows the registry value DebugLevel), and a finished UTF-16 line for
// the trace sink, NUL-terminated.
extern "C" {
VX_PROVIDER_EXPORTS(TAPI_DECLARE_PROVIDER_EXPORT)
// The framework's further TSPI functions (tapi/TspiFrameworkExportList.h): visible in the
// framework's objects, left out of the provider library's exports by its version script.
VX_FRAMEWORK_EXPORTS(TAPI_DECLARE_PROVIDER_EXPORT)
}  // extern "C"

// Pointer types with which a host calls the exports it resolved by name (PFN_<exported name>).
VX_PROVIDER_EXPORTS(TAPI_DECLARE_PROVIDER_EXPORT_POINTER)
VX_FRAMEWORK_EXPORTS(TAPI_DECLARE_PROVIDER_EXPORT_POINTER)

#undef TAPI_DECLARE_PROVIDER_EXPORT
#undef TAPI_DECLARE_PROVIDER_EXPORT_POINTER
