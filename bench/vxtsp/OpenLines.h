// The provider, with its own line and call classes, started for many users against the
// telephone-server simulator over TLS in this process, in session, with every line open as TAPI
// would have it. Its socket is a StampingTransport's; TAPI's callbacks fill Seen(): LINE_NEWCALL
// gets a handle, LINE_CALLSTATE of the measured line is timed from the latest read. The server
// answers no dial: a make-call waits for events until its time-out.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tests/vxtsp/SessionMachine.h"
#include "vxtsp/CvxtspServiceProvider.h"

namespace vxbench {

// The user name of line `index`: "user<index>".
std::u16string UserName(std::size_t index);
// A channel event of type `type` for the user of line `user`, on a channel of its own.
kx::proto::message::ServerMessage ChannelEvent(const std::string& type, std::size_t user);

class ScaleProvider : public CvxtspServiceProvider {
public:
    ScaleProvider();
    ~ScaleProvider() override;
};

// Made and destroyed on one thread, before and after the measures; the server may be used from
// any thread (its own contract).
class OpenLines {
public:
    explicit OpenLines(DWORD lines);
    ~OpenLines();
    OpenLines(const OpenLines&) = delete;
    OpenLines& operator=(const OpenLines&) = delete;

    // True when the provider started and every line is open.
    bool Ready() const { return ready_; }
    // TAPI's handle of line `index`.
    static HTAPILINE Handle(DWORD index);
    // The provider's handle of line `index`.
    HDRVLINE Line(DWORD index) const { return handles_[index]; }
    vxsim::WebSocketSessions& Server() { return machine_.Sessions(); }

private:
    vxtsptest::SessionMachine machine_;  // before the provider: it starts no thread
    ScaleProvider provider_;
    std::vector<HDRVLINE> handles_;
    bool started_ = false;
    bool ready_ = false;
};

}  // namespace vxbench
