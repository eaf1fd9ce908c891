// vxtapiinstaller: registers the provider with TAPI and removes it again (Installer.h).
//
//   vxtapiinstaller /install [/options=USER:PASSWORD:SERVER]
//   vxtapiinstaller /uninstall
//
// Exit status 0 on success, -1 (255 to a shell) on failure or a bad command line.
#include <iostream>
#include <string>
#include <vector>

#include "installer/Installer.h"
#include "platform/WideText.h"

int main(int argc, char** argv) {
    std::vector<std::u16string> args;
    for (int i = 1; i < argc; ++i) args.push_back(platform::Utf8ToUtf16(argv[i]));
    const std::unique_ptr<vxtspinstaller::TapiProviderCalls> tapi = vxtspinstaller::SystemTapi();
    return vxtspinstaller::RunInstaller(args, *tapi, std::cout);
}
