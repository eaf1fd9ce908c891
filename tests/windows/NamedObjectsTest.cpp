// The system's named objects as the agent-proxy link uses them: the cases every system shares
// (tests/support/NamedObjectCases.h) under names of the test's own, as the session's namespace
// is shared. And the system's new identifiers (platform/Guid.h).
#include <gtest/gtest.h>

#include <string>

#include "platform/Guid.h"
#include "tests/support/NamedObjectCases.h"

namespace vxtest {
namespace {

const std::u16string kPrefix = u"vxtest.";

TEST(WindowsNamedObjectsTest, OneMemoryPerName) { named_objects::ExpectOneMemoryPerName(kPrefix); }

TEST(WindowsNamedObjectsTest, SemaphoreWaitsAreBoundedAndReleasesStopAtTheMaximum) {
    named_objects::ExpectSemaphoreWaitsBoundedAndReleasesCapped(kPrefix);
}

TEST(WindowsNamedObjectsTest, EventsReachEveryOpenerAndAStopEndsTheWait) {
    named_objects::ExpectEventsReachEveryOpenerAndAStopEndsTheWait(kPrefix);
}

TEST(WindowsNamedObjectsTest, ForeignNamesAreRefused) {
    named_objects::ExpectForeignNamesRefused(kPrefix);
}

TEST(WindowsGuidTest, NewIdentifiersAreRandomAndWrittenAsTheSystemWritesThem) {
    const auto first = platform::CreateGuid();
    const auto second = platform::CreateGuid();
    ASSERT_TRUE(first && second);
    const std::u16string text = platform::GuidToString(*first);
    EXPECT_EQ(text.size(), 38u);
    EXPECT_EQ(text[15], u'4') << "version 4";
    EXPECT_NE(text, platform::GuidToString(*second));
}

}  // namespace
}  // namespace vxtest
