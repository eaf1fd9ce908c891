// What the event log says about the device's connection to the server: once per outage why it
// cannot connect, why it stopped trying (or waits an hour or more), and once that a session is
// back.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

// An outage lasts from the first failure after a session (or after the start) until the next
// session starts.
// Thread-safe: `mutex_` is a leaf guarding the flags; entries are written after releasing it.
class ConnectionOutage {
public:
    // An attempt did not reach the server at `stage` for `reason` (UTF-8, never a secret) and
    // the device tries again: only the first of an outage is written (a warning).
    void CannotConnect(std::string_view stage, std::string_view reason);
    // The device stopped trying, or will not try for an hour or more: `why` is written (an
    // error), unless it is the last text this outage wrote.
    void NotConnecting(std::u16string_view why);
    // A session started: when the outage wrote anything, an information entry says the
    // connection is back; the next failure starts a new outage.
    void SessionStarted();

private:
    std::mutex mutex_;
    bool cannotConnectWritten_ = false;  // guarded by mutex_
    bool anyWritten_ = false;            // guarded by mutex_
    std::u16string lastWhy_;             // guarded by mutex_
};
