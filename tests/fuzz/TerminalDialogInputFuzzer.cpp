// What a person types at the terminal host, for both of the user-interface library's dialogs:
// any input ends each dialog (OK or a cancel) without reading or writing out of bounds.
#include <fcntl.h>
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
            for (const char16_t* name : {u"Alice", u"bob", u"Alice"})
                window.ListAddString(list, name);
        }
    }
    void Command(platform::ui::DialogWindow& window, int id, int) override {
        if (id == IDOK || id == IDCANCEL) window.EndDialog(id);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;  // stays within one pipe's buffer
    for (int dialog : {101, 102}) {
        int in[2];
        if (::pipe(in) != 0) return 0;
        // The host's prompts go nowhere, so no pipe fills up.
        const int out = ::open("/dev/null", O_WRONLY);
        if (size > 0 && ::write(in[1], data, size) != static_cast<ssize_t>(size)) std::abort();
        ::close(in[1]);
        {
            platform::ui::TerminalDialogHost host(in[0], out);
            Procedure procedure;
            platform::ui::DialogModel model(*UiResources().Dialog(dialog), procedure);
            model.Start();
            host.RunModal(model);
            if (!model.Ended()) std::abort();
            if (model.Result() != IDOK && model.Result() != IDCANCEL) std::abort();
        }
        ::close(in[0]);
        ::close(out);
    }
    return 0;
}
