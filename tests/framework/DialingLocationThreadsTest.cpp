// Server threads format numbers while TAPI's thread switches the dialing location: every
// reader sees one whole location, never a mixture of two.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "framework/LocationInfo.h"
#include "tapi/Tspi.h"
#include "tests/framework/DialingLocationMachine.h"
#include "tests/framework/FrameworkTestObjects.h"

namespace {

TEST(DialingLocationThreadsTest, ReadersSeeWholeLocationsWhileItIsReloaded) {
    vxtest::DialingLocationMachine machine;
    machine.AddUsualCountries();
    machine.AddLocation(vxtest::DialingLocationMachine::Location(1, u"Redmond", 1, u"425"),
                        /*current=*/true);
    machine.AddLocation(vxtest::DialingLocationMachine::Location(2, u"London", 44, u"20"));
    vxtest::TestProvider provider;

    constexpr int kSwitches = 20;
    constexpr int kReaders = 3;
    std::atomic<bool> done{false};
    // Readers count bad results in atomics instead of using EXPECT inside their threads, and the
    // main thread checks the totals after join.
    std::atomic<int> mixtures{0};
    std::atomic<int> formatted{0};

    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
        // Each reader formats a London-style number, then takes a snapshot. The main thread
        // alternates 20 switches between London (2) and Redmond (1).
        readers.emplace_back([&] {
            while (!done.load()) {
                const std::u16string number = provider.ConvertDialableToCanonical(u"020 7123 4567");
                const auto codes = provider.GetLocationInfo()->Snapshot();
                // The snapshot is whole when its country and area belong to one location. The
                // number is known when it was formatted wholly under one location: "+1 (020)
                // 71234567" under Redmond, "+44 (20) 71234567" under London. The two are checked
                // separately because a switch may land between them.
                const bool whole = (codes->CountryCode == u"1" && codes->AreaCode == u"425") ||
                                   (codes->CountryCode == u"44" && codes->AreaCode == u"20");
                const bool known = number == u"+1 (020) 71234567" || number == u"+44 (20) 71234567";
                if (!whole || !known) mixtures.fetch_add(1);
                formatted.fetch_add(1);
            }
        });
    }
    for (int i = 0; i < kSwitches; ++i) {
        EXPECT_EQ(TSPI_lineSetCurrentLocation(i % 2 == 0 ? 2 : 1), 0);
    }
    done.store(true);
    for (std::thread& reader : readers) reader.join();

    EXPECT_EQ(mixtures.load(), 0);
    EXPECT_GT(formatted.load(), 0);
}

}  // namespace
