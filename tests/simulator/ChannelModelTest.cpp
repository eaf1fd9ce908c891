// The simulated server's channel model: the events each request and operation sends, in the
// terms the provider maps (ringing, busy, hold, unhold, hangup), and the failures.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "message.pb.h"
#include "tools/simsession/CallControl.h"
#include "tools/simsession/ChannelModel.h"

namespace {

using vxsim::ChannelModel;
using vxsim::ModelOutcome;

// Three users, each given as user name, display name and extension; requests address users by name
// and dial extensions such as 101.
std::vector<vxsim::ModelUser> Users() {
    return {{"alice", "Alice A", "100"}, {"bob", "Bob B", "101"}, {"carol", "Carol C", "102"}};
}

// "type user direction" for each event: "ringing alice out".
std::vector<std::string> Summary(const ModelOutcome& outcome) {
    // One line per event, in order, with out for outbound and in otherwise, so a mismatch shows
    // which leg differs.
    std::vector<std::string> lines;
    for (const auto& event : outcome.events) {
        lines.push_back(event.eventtype() + " " + event.username() +
                        (event.outbound() ? " out" : " in"));
    }
    return lines;
}

using Step = std::function<ModelOutcome(ChannelModel&)>;
using Lines = std::vector<std::string>;

// Each case runs its steps in order on a fresh model and compares each step's events, in order,
// with that step's line list.
TEST(ChannelModelTest, EachStepSendsTheEventsTheServerWould) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<Lines> events;  // per step
    };
    // The first case holds twice because Hold toggles: the second call on a held channel sends
    // unhold. Hangup takes the phone-call id as a string. Dialing an extension rings both the
    // caller's and the callee's channel, and Pickup ends the ringing channel and leaves the
    // picker's in conversation.
    const Case cases[] = {
        {"outgoing call to an outside number, answered far away, held, hung up",
         {[](ChannelModel& m) { return m.Dial("alice", "004989123"); },
          [](ChannelModel& m) { return m.Answer("alice"); },
          [](ChannelModel& m) { return m.Hold("alice", m.Channels()[0].channel); },
          [](ChannelModel& m) { return m.Hold("alice", m.Channels()[0].channel); },
          [](ChannelModel& m) { return m.Hangup(std::to_string(m.Channels()[0].phonecallId)); }},
         {{"ringing alice out"}, {"busy alice out"}, {"hold alice out"}, {"unhold alice out"},
          {"hangup alice out"}}},
        {"internal call: both channels ring, the callee answers, the caller hangs up",
         {[](ChannelModel& m) { return m.Dial("alice", "101"); },
          [](ChannelModel& m) { return m.Offhook("bob"); },
          [](ChannelModel& m) { return m.HangupChannel("alice"); }},
         {{"ringing alice out", "ringing bob in"},
          {"busy alice out", "busy bob in"},
          {"hangup alice out", "hangup bob in"}}},
        {"incoming call from outside, answered by the user, hung up far away",
         {[](ChannelModel& m) { return m.Ring("bob", "0049301234", "Shop"); },
          [](ChannelModel& m) { return m.Offhook("bob"); },
          [](ChannelModel& m) { return m.HangupChannel("bob"); }},
         {{"ringing bob in"}, {"busy bob in"}, {"hangup bob in"}}},
        {"pickup: the ringing channel hangs up, the picker's channel is in conversation",
         {[](ChannelModel& m) { return m.Ring("bob", "555", ""); },
          [](ChannelModel& m) { return m.Pickup("carol", "101"); }},
         {{"ringing bob in"}, {"hangup bob in", "busy carol in"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelModel model(Users());
        // Guards the table: each step needs its own expected event list.
        ASSERT_EQ(c.steps.size(), c.events.size());
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const ModelOutcome outcome = c.steps[i](model);
            // A failed step shows the model's failure text and stops the test.
            ASSERT_FALSE(outcome.Failed()) << outcome.failure;
            EXPECT_EQ(Summary(outcome), c.events[i]);
        }
        // Every call ends by its last step, except in the pickup case, where carol's channel stays
        // in conversation.
        EXPECT_TRUE(model.Channels().empty() || std::string(c.name).starts_with("pickup"));
    }
}

TEST(ChannelModelTest, EventsCarryTheFieldsTheProviderMatchesCallsBy) {
    ChannelModel model(Users());
    const ModelOutcome dialed = model.Dial("alice", "101");
    ASSERT_EQ(dialed.events.size(), 2u);
    const auto& out = dialed.events[0];
    const auto& in = dialed.events[1];
    // Both legs of an internal call share the phone-call id but have their own event id and
    // device.
    EXPECT_EQ(out.phonecallid(), in.phonecallid());
    EXPECT_NE(out.eventid(), in.eventid());
    EXPECT_NE(out.device(), in.device());
    EXPECT_TRUE(out.internal());
    EXPECT_EQ(out.sourcenumber(), "100");
    EXPECT_EQ(out.targetnumber(), "101");
    // Each leg names the other side: the outgoing leg gives the callee's display name, the
    // incoming leg the caller's.
    EXPECT_EQ(out.targetname(), "Bob B");
    EXPECT_EQ(in.sourcename(), "Alice A");
    EXPECT_EQ(in.targetnumber(), "101");

    // A leg keeps its event id and channel through its life, so an outbound call is found.
    const ModelOutcome busy = model.Offhook("bob");
    ASSERT_EQ(busy.events.size(), 2u);
    EXPECT_EQ(busy.events[0].eventid(), out.eventid());
    EXPECT_EQ(busy.events[0].device(), out.device());

    // The channel list states where each live channel stands.
    const auto list = model.ChannelList();
    // Both legs stay listed after the answer, the outgoing leg first and reported busy.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].eventtype(), "busy");
    EXPECT_EQ(list[0].eventid(), out.eventid());

    // A call from outside rings one leg only, is not internal and gets a new phone-call id.
    const ModelOutcome ring = model.Ring("carol", "004989123", "Outside");
    ASSERT_EQ(ring.events.size(), 1u);
    EXPECT_FALSE(ring.events[0].internal());
    EXPECT_NE(ring.events[0].phonecallid(), out.phonecallid());
}

// Each case starts from a model where carol's outgoing call to an outside number rings; a refused
// request must report a failure, send no events and, where checked, leave the channel list as it
// was.
TEST(ChannelModelTest, RequestsThatCannotBeCarriedOutFailAndChangeNothing) {
    struct Case {
        const char* name;
        Step step;
    };
    const Case cases[] = {
        {"dial without a target", [](ChannelModel& m) { return m.Dial("alice", ""); }},
        {"dial by an unknown user", [](ChannelModel& m) { return m.Dial("mallory", "100"); }},
        {"dial by an extension, not a user name",
         [](ChannelModel& m) { return m.Dial("100", "201"); }},
        {"dial one's own extension", [](ChannelModel& m) { return m.Dial("alice", "100"); }},
        {"offhook with nothing ringing", [](ChannelModel& m) { return m.Offhook("bob"); }},
        {"offhook of one's own outgoing call", [](ChannelModel& m) { return m.Offhook("carol"); }},
        {"hold of another user's channel",
         [](ChannelModel& m) { return m.Hold("alice", m.Channels()[0].channel); }},
        {"hold of a ringing channel",
         [](ChannelModel& m) { return m.Hold("carol", m.Channels()[0].channel); }},
        {"hangup of an unknown phone call", [](ChannelModel& m) { return m.Hangup("99"); }},
        {"pickup where nothing rings", [](ChannelModel& m) { return m.Pickup("alice", "101"); }},
        {"pickup at an unknown extension", [](ChannelModel& m) { return m.Pickup("alice", "9"); }},
        {"ring an unknown user", [](ChannelModel& m) { return m.Ring("mallory", "1", ""); }},
        {"ring without a number", [](ChannelModel& m) { return m.Ring("bob", "", ""); }},
        {"answer an unknown channel", [](ChannelModel& m) { return m.Answer("SIP/x-1"); }},
        {"answer a call in conversation already",
         [](ChannelModel& m) {
             // The first Answer puts carol's ringing call in conversation, so only the second one
             // must fail; the state has changed, which is why the list comparison below skips this
             // case.
             m.Answer("carol");
             return m.Answer("carol");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelModel model(Users());
        // After this set-up, carol's ringing channel is the only one, so Channels()[0] in the hold
        // cases is hers.
        ASSERT_FALSE(model.Dial("carol", "004930").Failed());  // carol's outgoing call rings
        const auto before = model.ChannelList();
        const ModelOutcome outcome = c.step(model);
        EXPECT_TRUE(outcome.Failed());
        EXPECT_TRUE(outcome.events.empty());
        if (std::string(c.name) != "answer a call in conversation already") {
            ASSERT_EQ(model.ChannelList().size(), before.size());
            // Only the state of the first entry is compared, since it is the only channel the
            // set-up makes.
            EXPECT_EQ(model.ChannelList()[0].eventtype(), before[0].eventtype());
        }
    }
}

// CarryOut turns a client request into a model outcome, and ToEnvelopes turns that outcome into
// server envelopes given the request id; a refusal becomes one envelope with a failure.
TEST(ChannelModelTest, ClientRequestsAreAnsweredWithEventsOrAFailureCarryingTheirId) {
    ChannelModel model(Users());
    kx::proto::message::ClientMessage dial;
    dial.set_id(7);
    dial.mutable_dial()->set_target("201");
    dial.mutable_dial()->set_prefix("auto");
    dial.mutable_dial()->set_username("alice");
    const auto answered = vxsim::CarryOut(model, dial);
    ASSERT_TRUE(answered);
    // 201 belongs to no user, so the call goes outside and only alice's leg rings, giving one
    // envelope.
    const auto envelopes = vxsim::ToEnvelopes(*answered, dial.id());
    ASSERT_EQ(envelopes.size(), 1u);
    EXPECT_EQ(envelopes[0].channelevent().eventtype(), "ringing");

    kx::proto::message::ClientMessage hangup;
    hangup.set_id(8);
    // The hangup addresses the call by the phone-call id from the ringing event, as a string.
    hangup.mutable_hangup()->set_phonecall(std::to_string(envelopes[0].channelevent().phonecallid()));
    const auto ended = vxsim::ToEnvelopes(*vxsim::CarryOut(model, hangup), hangup.id());
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].channelevent().eventtype(), "hangup");

    dial.set_id(9);
    dial.mutable_dial()->set_target("");
    // An empty target is refused; the failure envelope carries the id 9 of the request that caused
    // it.
    const auto refused = vxsim::ToEnvelopes(*vxsim::CarryOut(model, dial), dial.id());
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_TRUE(refused[0].has_failure());
    EXPECT_EQ(refused[0].id(), 9u);

    kx::proto::message::ClientMessage other;
    other.mutable_findusers();
    // A request the model does not carry out gives an empty result rather than a failure.
    EXPECT_FALSE(vxsim::CarryOut(model, other));
}

}  // namespace
