#include <gtest/gtest.h>

#include <cstdint>

#include "vxtsp/SentMessageIndex.h"
#include "vxtsp/ServerMessageTarget.h"

namespace {

class NoLine : public ServerMessageTarget {
public:
    bool OnServerMessage(const vxtsp::LineMessage& /*message*/) override { return false; }
};

// A word's next message replaces its earlier one: a late failure of the earlier message finds no
// line, and the index never holds more than one entry per word however many messages go out.
TEST(SentMessageIndexTest, EachWordRoutesItsLatestMessageOnly) {
    NoLine first;
    NoLine second;
    SentMessageId firstDial{0};
    SentMessageId firstAnswer{0};
    SentMessageId secondDial{0};
    SentMessageIndex index;
    struct Step {
        AnswerRoute route;
        std::uint64_t id;
    };
    const Step sent[] = {
        {{&firstDial, &first}, 2},  {{&secondDial, &second}, 3}, {{&firstAnswer, &first}, 4},
        {{&firstDial, &first}, 5},  {{&secondDial, &second}, 6},
    };
    for (const Step& step : sent) index.Record(step.route, step.id);

    struct Lookup {
        std::uint64_t id;
        ServerMessageTarget* line;
    };
    const Lookup lookups[] = {
        {0, nullptr},  {2, nullptr}, {3, nullptr}, {4, &first},
        {5, &first},   {6, &second}, {7, nullptr},
    };
    for (const Lookup& lookup : lookups) {
        SCOPED_TRACE(lookup.id);
        EXPECT_EQ(index.LineAnswering(lookup.id), lookup.line);
    }
}

}  // namespace
