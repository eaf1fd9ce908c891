// vxtapiinstaller: registers the provider with TAPI and removes it again (Installer.h).
//
//   vxtapiinstaller /install [/options=USER:PASSWORD:SERVER]
//   vxtapiinstaller /uninstall
//   vxtapiinstaller /configure
//
// The user-interface library's dialogs (the configuration, and the installation without preset
// credentials) are the window system's where it has dialogs (Windows); elsewhere they are shown
// in the terminal: the terminal host shows dialogs without an owner.
// Exit status 0 on success, -1 (255 to a shell) on failure or a bad command line.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "installer/Installer.h"
#include "platform/ProgramArguments.h"
#include "platform/ui/DialogHost.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/TerminalDialogHost.h"
#include "platform/ui/TerminalIo.h"

int main(int argc, char** argv) {
    // The system's own arguments: a user name such as "Jürgen" keeps its letters on Windows.
    const std::vector<std::u16string> args = platform::ProgramArguments(argc, argv);
    if (!platform::ui::SystemShowsDialogs()) {
        platform::ui::SetDesktopHost(std::make_shared<platform::ui::TerminalDialogHost>(
            platform::ui::kStandardInputFd, platform::ui::kStandardOutputFd));
    }
    const std::unique_ptr<vxtspinstaller::TapiProviderCalls> tapi = vxtspinstaller::SystemTapi();
    return vxtspinstaller::RunInstaller(args, *tapi, std::cout);
}
