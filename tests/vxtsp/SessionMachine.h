// A machine for one session test: its own machine root, a test authority trusted through
// SSL_CERT_FILE, the telephone-server simulator behind the connection map, and the provider's
// settings and api token in the registry.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "message.pb.h"
#include "platform/Types.h"
#include "tests/support/ScopedMachineRoot.h"
#include "tools/simulator/TelephoneServerSimulator.h"
#include "tools/simulator/TestAuthority.h"

namespace vxtsptest {

inline constexpr const char* kServerHost = "pbx.korvex.test";
inline constexpr const char* kLoginName = "agent@acme";
inline constexpr const char* kLoginPassword = "pa55-word";
// A second user of the simulator, whose name and password are not ASCII (UTF-8 here).
inline constexpr const char* kNonAsciiLoginName = "J\u00FCrgen M\u00FCller";
inline constexpr const char* kNonAsciiLoginPassword = "Gr\u00FC\u00DFe-\u20AC42";
inline constexpr const char16_t* kInstallationId = u"inst-42";
// Every wait of a test: long enough never to fire on a loaded machine.
inline constexpr std::chrono::seconds kWatchdog{20};

// An apiError envelope of `outcome` (any number, known or not) and `retryLater` seconds.
inline kx::proto::message::ServerMessage ApiError(int outcome, std::int32_t retryLater) {
    kx::proto::message::ServerMessage envelope;
    envelope.mutable_apierror()->set_outcome(
        static_cast<kx::proto::api::ApiError::Outcome>(outcome));
    envelope.mutable_apierror()->set_retry_later(retryLater);
    return envelope;
}

// Not thread-safe (it changes the environment): made before any thread starts.
class SessionMachine {
public:
    SessionMachine();
    ~SessionMachine();
    SessionMachine(const SessionMachine&) = delete;
    SessionMachine& operator=(const SessionMachine&) = delete;

    vxsim::TelephoneServerSimulator& Simulator() { return *simulator_; }
    vxsim::WebSocketSessions& Sessions() { return simulator_->Sessions(); }

    // Writes InstallationId, UserCount, Server and UserName under the settings key.
    void WriteSettings(std::u16string installationId, DWORD userCount);
    // A token the simulator issues to a password login from this workstation (so it matches the
    // environment of `installationId`); `claimsPatch` is merged into its claims.
    std::string LoginToken(const std::string& claimsPatchJson = "{}");
    // The channels the simulator replays: one ringing event per user name.
    void SetChannels(const std::vector<std::string>& userNames);

    // Links `fileName` in the machine root's system directory to the built library at `library`,
    // where the TAPI host loads providers from.
    void InstallProvider(const std::string& fileName, const std::filesystem::path& library);

    // The event log's texts, oldest first.
    std::vector<std::u16string> EventLogTexts() const;
    // The Authorization headers of the simulator's "/v3/auth" requests.
    std::vector<std::string> AuthAuthorizations() const;

private:
    vxtest::ScopedMachineRoot root_;
    vxsim::TestAuthority authority_;
    std::optional<vxsim::TelephoneServerSimulator> simulator_;
};

}  // namespace vxtsptest
