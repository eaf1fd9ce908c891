// A started provider whose line has one address, made the way the provider's own line makes
// it, under the export mask of the built provider library.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/LiveObjectTable.h"
#include "platform/Module.h"
#include "tapi/TapiLineConstants.h"
#include "tests/framework/DeviceFixture.h"
#include "tests/support/lines/AddressTestLine.h"

namespace vxtest {

class AddressTest : public DeviceTest {
protected:
    inline static const HTAPILINE kTapiLine = reinterpret_cast<HTAPILINE>(0x7A11);

    AddressTest() { provider_.SetLineClassName(AddressTestLine::kClassName); }

    // Takes the built library's export mask, then starts one line with its address (and
    // `phones` phones).
    void StartWithModuleExports(DWORD phones = 0) {
        std::string error;
        const platform::Module library = platform::Module::Load(VXTAPI_LIBRARY_PATH, &error);
        ASSERT_TRUE(library.IsLoaded()) << error;
        provider_.DetectExportedFunctions(library);
        Start(1, phones);
        ASSERT_NE(TheLine(), nullptr);
        ASSERT_NE(Address(), nullptr);
    }

    CTSPILineConnection* TheLine() { return device_->GetLineByIndex(0); }
    CTSPIAddressInfo* Address() { return TheLine()->GetAddress(0); }

    // Opens the line and lets every line and address state through.
    HDRVLINE Open(DWORD version = TAPI_CURRENT_VERSION) {
        HDRVLINE handle = nullptr;
        EXPECT_EQ(TSPI_lineOpen(kLineBase, kTapiLine, &handle, version,
                                tapi::CallbackRouter::LineEventCallback()),
                  0);
        EXPECT_EQ(TSPI_lineSetStatusMessages(handle, 0xFFFFFFFFu, 0xFFFFFFFFu), 0);
        return handle;
    }

    // The LINE_ADDRESSSTATE events recorded with exactly these states.
    std::size_t AddressStateEvents(DWORD states) {
        return recorder_.Count([&](const tapi::HostEvent& event) {
            return event.kind == tapi::CallbackKind::LineEvent &&
                   event.message == LINE_ADDRESSSTATE && event.param2 == states;
        });
    }
    std::size_t LineEvents(DWORD message) { return recorder_.Count(tapi::IsLineMessage(message)); }
};

}  // namespace vxtest
