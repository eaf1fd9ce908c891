// The application object of a user-interface library: one per library, made when the library is
// loaded. Its InitInstance runs once the library is loaded (AppStartup.h) and its ExitInstance
// before it goes.
//
// Lifetime: a static object of the library. Thread-compatible: TAPI's threads call the library
// one at a time.
#pragma once

#include "platform/Types.h"

namespace uikit {

class CWinApp {
public:
    CWinApp() = default;
    virtual ~CWinApp() = default;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // The application's initialisation; false refuses it (the library then answers nothing).
    virtual BOOL InitInstance() { return TRUE; }
    // The application's end; the result is the library's exit code.
    virtual int ExitInstance() { return 0; }
};

}  // namespace uikit
