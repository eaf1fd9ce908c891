// A minimal provider library for testing the TAPI host on its own: it answers the provider
// start and stop functions, calls the host back from its own thread, and counts what it was
// asked, readable through FakeProvider_* exports.
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "tapi/Tspi.h"

namespace {

constexpr DWORD kLines = 2;
constexpr DWORD kPhones = 1;
constexpr DWORD kTemporaryLineId = 7;

std::mutex mutex;
std::vector<DWORD> running_ids;           // guarded by mutex
std::thread worker;                       // guarded by mutex
std::atomic<int> shutdown_count{0};

}  // namespace

extern "C" {

TSPI_EXPORT int FakeProvider_ShutdownCount() { return shutdown_count.load(); }

// The provider's own thread reports the completion of this request id after init.
TSPI_EXPORT DRV_REQUESTID FakeProvider_InitRequestId() { return 4711; }

LONG TSPI_lineNegotiateTSPIVersion(DWORD, DWORD low, DWORD high, LPDWORD version) {
    if (version == nullptr) return LINEERR_INVALPARAM;
    if (low > TAPI_CURRENT_VERSION || high < TAPI_VERSION1_0) {
        return LINEERR_INCOMPATIBLEAPIVERSION;
    }
    *version = high < TAPI_CURRENT_VERSION ? high : TAPI_CURRENT_VERSION;
    return 0;
}

LONG TSPI_providerEnumDevices(DWORD, LPDWORD lines, LPDWORD phones, HPROVIDER provider,
                              LINEEVENT line_create, PHONEEVENT) {
    *lines = kLines;
    *phones = kPhones;
    // Announces one more line at once, as a provider that learns of a new device does.
    line_create(nullptr, nullptr, LINE_CREATE, reinterpret_cast<DWORD_PTR>(provider),
                kTemporaryLineId, 0);
    return 0;
}

LONG TSPI_providerInit(DWORD, DWORD provider_id, DWORD, DWORD, DWORD_PTR, DWORD_PTR,
                       ASYNC_COMPLETION completion, LPDWORD options) {
    std::lock_guard lock(mutex);
    for (DWORD id : running_ids) {
        if (id == provider_id) return static_cast<LONG>(0xFFFFFFF6u);
    }
    running_ids.push_back(provider_id);
    *options = 0;
    if (!worker.joinable()) {
        worker = std::thread([completion] { completion(FakeProvider_InitRequestId(), 0); });
    }
    return 0;
}

LONG TSPI_providerShutdown(DWORD, DWORD provider_id) {
    std::thread finished;
    {
        std::lock_guard lock(mutex);
        auto it = running_ids.begin();
        while (it != running_ids.end() && *it != provider_id) ++it;
        if (it == running_ids.end()) return LINEERR_OPERATIONFAILED;
        running_ids.erase(it);
        if (running_ids.empty()) finished = std::move(worker);
    }
    if (finished.joinable()) finished.join();
    ++shutdown_count;
    return 0;
}

}  // extern "C"
