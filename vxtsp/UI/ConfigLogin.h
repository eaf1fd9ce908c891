// The configuration's login: proves the credentials typed in the dialog (or left by the
// installer) and fetches the users of the telephone system that may become lines.
//
// One blocking call: Basic authentication at "/v3/auth"; a WebSocket session of its own opened
// with the new api token; createSessionRequest; on the server's answer with the user's
// information (the supervisor role), findUsers; the user list ends the login. The answer must
// come within 10000 ms. The outcome goes to the event log: a success entry with the number of
// users, or a warning with the reason. Neither the password nor the token is ever logged.
//
// The login stores nothing: the stored api token belongs to the stored settings, so a failed
// login (a mistyped password, a short outage) leaves it as it was, and a successful one keeps
// the new token until the flow stores it together with the settings (StoreToken). A flow that
// ends without saving (Cancel) thus changes nothing.
//
// The login's answer is final once Login has returned: the users and the supervisor flag reach
// the caller only when Login returns true, and what the server sends after the time-out is
// dropped, never written into the caller's list.
//
// Lifetime: one object per install or configure flow, reused for every retry of that flow; the
// WebSocket client and the wait event exist only while Login runs.
// Threads: Login runs on the caller's thread and waits; the server's messages arrive on the
// client's I/O thread, which records them in the login's session under its own mutex (taken
// after the client's socket lock, never before) and signals the event. Login destroys the
// client, which ends its handler calls, before it returns. Thread-compatible otherwise: one
// Login at a time per object (a second call while one runs returns false at once).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/IncomingMessages.h"
#include "vxtsp/UI/ConfigSettings.h"

namespace korvex {
class WebSocketClient;
}
namespace platform {
class Event;
}

class ConfigLogin {
public:
    // How long the login waits for the user list.
    static constexpr std::chrono::milliseconds kAnswerTimeout{10000};

    // Waits for `answered` at most `limit`; true when it was signalled in time.
    using AnswerWait =
        std::function<bool(platform::Event& answered, std::chrono::milliseconds limit)>;

    ConfigLogin();
    ~ConfigLogin();
    ConfigLogin(const ConfigLogin&) = delete;
    ConfigLogin& operator=(const ConfigLogin&) = delete;

    // Logs in with the user name, password and server of `settings`. True when the server's
    // user list arrived in time and is not empty; then `users` holds it in the server's order and
    // `isSupervisor` tells whether the login user holds the supervisor role. On false both are
    // left as they were and RetryAfterSeconds tells whether the server asked for a later attempt.
    bool Login(const ConfigSettings& settings, std::u16string_view installationId,
               std::vector<korvex::UserEntry>& users, bool& isSupervisor);

    // Stores the token of the last successful login in the telephony key and deletes the older
    // copy under the settings key; false when no login succeeded since the last call, or
    // (after a warning entry) when it cannot be written. The held token is cleared either way.
    bool StoreToken();

    // Why the last login failed, in one line for an administrator (client/AuthFailureText.h):
    // what the server answered, or the stage at which it could not be reached. Never holds the
    // password or a token; empty after a successful login.
    const std::string& FailureText() const { return failureText_; }

    // The retry-later seconds of the last authentication (above 0 when the server asked to be
    // asked again later), for the configure flow's message.
    std::int32_t RetryAfterSeconds() const { return retryAfterSeconds_; }

    // Replaces the wait on real time (tests: a time-out without waiting for it).
    void SetAnswerWait(AnswerWait wait) { wait_ = std::move(wait); }

private:
    class Session;

    std::unique_ptr<korvex::WebSocketClient> client;  // set while a login runs
    std::int32_t retryAfterSeconds_ = 0;
    std::string token_;  // the last successful login's token until StoreToken; a secret
    std::string failureText_;
    AnswerWait wait_;
};
