// The dialog functions: the dialog host of the owner window where it has one, else the window
// system's own dialogs.
#include "platform/ui/Dialogs.h"

#include "platform/ui/DialogHost.h"
#include "platform/ui/DialogModel.h"
#include "platform/ui/SystemDialogs.h"

namespace platform::ui {

// Linear scan in template order, so a lookup of -1 returns the first IDC_STATIC control.
const ControlTemplate* DialogTemplate::Control(int controlId) const {
    for (const ControlTemplate& control : controls) {
        if (control.id == controlId) return &control;
    }
    return nullptr;
}

const DialogTemplate* ModuleResources::Dialog(int dialogId) const {
    for (const DialogTemplate& dialog : dialogs) {
        if (dialog.id == dialogId) return &dialog;
    }
    return nullptr;
}

// Without a host for the owner, the window system's dialog runs and its error code is passed on.
// With a host, the error is always 0 and a missing template gives -1 before any model is built.
INT_PTR RunModalDialog(HWND owner, const ModuleResources& resources, int dialogId,
                       DialogProcedure& procedure, unsigned long* systemError) {
    unsigned long error = 0;
    const std::shared_ptr<DialogHost> host = FindDialogHost(owner);
    if (!host) {
        const INT_PTR result = RunSystemDialog(owner, resources, dialogId, procedure, error);
        if (systemError != nullptr) *systemError = error;
        return result;
    }
    if (systemError != nullptr) *systemError = 0;
    const DialogTemplate* dialog = resources.Dialog(dialogId);
    if (dialog == nullptr) return -1;
    DialogModel model(*dialog, procedure);
    model.Start();
    // Start runs InitDialog, which may already call EndDialog; the host is then never entered.
    if (!model.Ended()) host->RunModal(model);
    // If the host returned while the dialog still ran, no result was set, so this yields -1.
    return model.Result();
}

int ShowMessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type) {
    const std::shared_ptr<DialogHost> host = FindDialogHost(owner);
    return host ? host->MessageBox(text, caption, type)
                : ShowSystemMessageBox(owner, text, caption, type);
}

}  // namespace platform::ui
