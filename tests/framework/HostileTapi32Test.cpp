// A TAPI32.DLL whose location answers are malformed: the location load fails cleanly (no read
// past the answers, which AddressSanitizer watches) and numbers stay as they were given.
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/LocationInfo.h"
#include "platform/Registry.h"
#include "tests/framework/FrameworkTestObjects.h"
#include "tests/support/ScopedMachineRoot.h"

namespace {

TEST(HostileTapi32Test, MalformedLocationAnswersFailTheLoad) {
    vxtest::ScopedMachineRoot root;
    std::filesystem::create_symlink(std::filesystem::absolute(HOSTILE_TAPI32_PATH),
                                    root.SystemDirectory() / "TAPI32.DLL");
    platform::RegistryKey key;
    ASSERT_EQ(platform::RegistryKey::Create(u"Software\\vxtest\\HostileTapi32", key),
              ERROR_SUCCESS);

    // Mode 0 is well formed, which shows the library itself works.
    ASSERT_EQ(key.SetDword(u"Mode", 0), ERROR_SUCCESS);
    {
        vxtest::TestProvider provider;
        EXPECT_TRUE(provider.GetLocationInfo()->Load());
        EXPECT_EQ(provider.GetLocationInfo()->Snapshot()->AreaCode, u"20");
    }
    struct Case {
        DWORD mode;
        const char* what;
    };
    const Case cases[] = {
        {1, "location list beyond dwTotalSize"},    {2, "city code without its NUL"},
        {3, "needed size that keeps growing"},      {4, "country rule beyond dwTotalSize"},
        {5, "dwTotalSize raised above the buffer"}, {6, "location count larger than the list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(key.SetDword(u"Mode", c.mode), ERROR_SUCCESS);
        vxtest::TestProvider provider;
        EXPECT_FALSE(provider.GetLocationInfo()->Load());
        EXPECT_FALSE(provider.GetLocationInfo()->IsLoaded());
        EXPECT_EQ(provider.ConvertDialableToCanonical(u"020 7123 4567"), u"020 7123 4567");
    }
}

}  // namespace
