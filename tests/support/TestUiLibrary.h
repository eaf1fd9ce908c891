// What the tests' user-interface library (TestUiLibrary.cpp, loaded as "vxtapiui.dll") records
// and obeys, all in the registry below kTestUiKeyPath:
//
//   Calls                REG_MULTI_SZ  one "install <id>", "remove <id>" or "config <id>" per call
//   InstallResult,
//   RemoveResult,
//   ConfigResult         REG_DWORD     what the function answers (0 when absent)
//   ListedDuringInstall  REG_DWORD     1 when TAPI listed the provider while it was installed
//   DialogResult         REG_DWORD     what TAPI's callback answered to dialog data for the
//                                      provider instance
//   DialogLine           REG_DWORD     the line device id to ask for its permanent id (0 when
//                                      absent)
//   LineDialogResult     REG_DWORD     what the callback answered to that request
//   LineDialogReply      REG_DWORD     the permanent line id in the answer (0 without one)
//   SetupUser            REG_SZ        the user name of a `setup` the install consumed
//
// An install with a protected `setup` of three ':'-separated pieces logs in at the server with
// them, stores the api token and deletes `setup`, as the silent install does.
#pragma once

#include <string_view>

namespace vxtest {

inline constexpr std::u16string_view kTestUiKeyPath = u"Software\\vxtest\\ui";

}  // namespace vxtest
