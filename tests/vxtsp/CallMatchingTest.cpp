/*
 * Checks vxtsp::EventMatchesCall, which decides whether a channel event belongs to a call. An
 * event carries user name, event id, outbound flag and two numbers; a call carries user name,
 * event id and outbound flag.
 */
#include <gtest/gtest.h>

#include "vxtsp/CallMatching.h"

namespace {

using vxtsp::CallKeys;
using vxtsp::EventKeys;

TEST(CallMatchingTest, EventFindsItsCallByUserDirectionAndEventId) {
    struct Case {
        const char* name;
        EventKeys event;
        CallKeys call;
        bool matches;
    };
    // The rows expect the following. User names compare case-sensitively. An outbound event
    // matches by event id, whatever the call's direction. An inbound event matches any inbound
    // call of the user. Equal numbers match any call of the user. A call with no user matches
    // nothing.
    const Case cases[] = {
        {"outbound event with the call's event id",
         {u"alice", u"e1", true, u"200", u"201"},
         {u"alice", u"e1", true},
         true},
        {"outbound event with another event id",
         {u"alice", u"e2", true, u"200", u"201"},
         {u"alice", u"e1", true},
         false},
        {"outbound event, the call's id on an inbound call",
         {u"alice", u"e1", true, u"200", u"201"},
         {u"alice", u"e1", false},
         true},
        {"inbound event on an inbound call",
         {u"alice", u"e9", false, u"300", u"200"},
         {u"alice", u"e1", false},
         true},
        {"inbound event on an outbound call",
         {u"alice", u"e1", false, u"300", u"200"},
         {u"alice", u"e1", true},
         false},
        {"another user", {u"bob", u"e1", true, u"200", u"201"}, {u"alice", u"e1", true}, false},
        {"user names compare case-sensitively",
         {u"Alice", u"e1", false, u"1", u"2"},
         {u"alice", u"e1", false},
         false},
        {"a call to oneself matches any call of the user",
         {u"alice", u"e7", false, u"200", u"200"},
         {u"alice", u"e1", true},
         true},
        {"a new call (no user yet) matches nothing",
         {u"alice", u"", false, u"", u""},
         {u"", u"", false},
         false},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE puts the case name into any failing check.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vxtsp::EventMatchesCall(c.event, c.call), c.matches);
    }
}

}  // namespace
