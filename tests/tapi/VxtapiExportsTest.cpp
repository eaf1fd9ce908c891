// The built provider library exports exactly the provider's 60 names, and every one resolves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Module.h"
#include "tapi/TspiExportNames.h"
#include "tapi/host/TapiHost.h"
#include "tests/support/ScopedMachineRoot.h"
#include "tests/tapi/ProviderMachine.h"

namespace {

std::vector<std::string> ExpectedNames() {
    return {tapi::kProviderExportNames.begin(), tapi::kProviderExportNames.end()};
}

TEST(VxtapiExportsTest, DynamicSymbolTableHoldsExactlyTheProviderNames) {
    // Loading runs the library's static construction, which reads the registry.
    const vxtest::ScopedMachineRoot root;
    std::string error;
    const platform::Module module = platform::Module::Load(VXTAPI_LIBRARY_PATH, &error);
    ASSERT_TRUE(module.IsLoaded()) << error;
    EXPECT_EQ(module.AllExportedNames(), ExpectedNames());
}

TEST(VxtapiExportsTest, HostResolvesEveryExportByName) {
    tapitest::ProviderMachine machine("vxtapi.tsp", VXTAPI_LIBRARY_PATH);
    std::string error;
    const auto host = tapi::TapiHost::Load("vxtapi.tsp", &error);
    ASSERT_NE(host, nullptr) << error;
    EXPECT_TRUE(host->MissingExports().empty())
        << "first missing: " << host->MissingExports().front();
}

}  // namespace
