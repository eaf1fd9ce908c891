// vxtapiinstaller: registers the provider with TAPI and removes it again (Installer.h).
//
//   vxtapiinstaller /install [/options=USER:PASSWORD:SERVER]
//   vxtapiinstaller /uninstall
//   vxtapiinstaller /configure
//
// The user-interface library's dialogs (the configuration, and the installation without preset
// credentials) are shown in the terminal: the terminal host shows dialogs without an owner.
// Exit status 0 on success, -1 (255 to a shell) on failure or a bad command line.
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "installer/Installer.h"
#include "platform/WideText.h"
#include "platform/ui/DialogHost.h"
#include "platform/ui/TerminalDialogHost.h"

int main(int argc, char** argv) {
    std::vector<std::u16string> args;
    for (int i = 1; i < argc; ++i) args.push_back(platform::Utf8ToUtf16(argv[i]));
    platform::ui::SetDesktopHost(
        std::make_shared<platform::ui::TerminalDialogHost>(STDIN_FILENO, STDOUT_FILENO));
    const std::unique_ptr<vxtspinstaller::TapiProviderCalls> tapi = vxtspinstaller::SystemTapi();
    return vxtspinstaller::RunInstaller(args, *tapi, std::cout);
}
