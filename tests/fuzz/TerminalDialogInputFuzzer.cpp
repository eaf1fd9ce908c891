// What a person types at the terminal host, for the user-interface library's dialogs (the first
// byte chooses the credentials or the selection dialog): any input ends the dialog (OK or a
// cancel) without reading or writing out of bounds.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/ui/DialogModel.h"
#include "platform/ui/TerminalDialogHost.h"
#include "vxtsp/UI/UiResources.h"

namespace {

// Ends on OK and Cancel and keeps each list holding a few items, as the dialogs do.
class Procedure : public platform::ui::DialogProcedure {
public:
    void InitDialog(platform::ui::DialogWindow& window) override {
        for (int list : {1010, 1011}) {
            for (const char16_t* name : {u"Alice", u"bob", u"Alice"}) window.ListAddString(list, name);
        }
    }
    void Command(platform::ui::DialogWindow& window, int id, int) override {
        if (id == IDOK || id == IDCANCEL) window.EndDialog(id);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One file in memory holds the input; the host's prompts go nowhere.
    static const int input = ::memfd_create("terminal-input", 0);
    static const int output = ::open("/dev/null", O_WRONLY);
    if (input < 0 || output < 0) std::abort();
    if (size == 0) return 0;
    const int dialog = data[0] % 2 == 0 ? 101 : 102;
    ++data;
    --size;
    if (::ftruncate(input, 0) != 0) std::abort();
    if (size > 0 && ::pwrite(input, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    if (::lseek(input, 0, SEEK_SET) != 0) std::abort();
    platform::ui::TerminalDialogHost host(input, output);
    Procedure procedure;
    platform::ui::DialogModel model(*UiResources().Dialog(dialog), procedure);
    model.Start();
    host.RunModal(model);
    if (!model.Ended()) std::abort();
    if (model.Result() != IDOK && model.Result() != IDCANCEL) std::abort();
    return 0;
}
