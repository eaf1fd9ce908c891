/*
 * Carries out the scripted host. Each DialogAction is a closure over the running DialogModel.
 * RunModal records the dialog as opened and takes the oldest script queued for its template. It
 * runs that script's actions until the dialog ends, closes the dialog if it is still open, then
 * stores the record with the result. Message boxes are logged and answered with IDOK. Dialogs and
 * boxes share one mutex and one sequence log.
 */
#include "tests/support/ScriptedDialogHost.h"

#include <optional>

#include "platform/WideText.h"

namespace vxtest {
namespace {

using platform::ui::ControlClass;
using platform::ui::DialogModel;

// Returns the first index whose text matches and whose selection state equals `selected`, or
// nullopt. With nullopt, Select and Deselect do nothing.
std::optional<int> FindItem(const DialogModel& dialog, int listId, std::u16string_view text,
                            bool selected) {
    for (int index = 0; index < dialog.ListCount(listId); ++index) {
        if (dialog.ListText(listId, index) == text &&
            dialog.IsListItemSelected(listId, index) == selected) {
            return index;
        }
    }
    return std::nullopt;
}

ShownDialog Record(const DialogModel& dialog) {
    ShownDialog shown;
    shown.templateId = dialog.Template().id;
    shown.caption = std::u16string(dialog.Template().caption);
    for (const platform::ui::ControlTemplate& control : dialog.Template().controls) {
        // Static controls are left out of every map.
        if (control.id == IDC_STATIC) continue;
        // A list box records its items only, with no text or check entry.
        if (control.controlClass == ControlClass::kListBox) {
            std::vector<std::u16string>& items = shown.lists[control.id];
            for (int index = 0; index < dialog.ListCount(control.id); ++index) {
                items.push_back(dialog.ListText(control.id, index));
            }
            continue;
        }
        shown.texts[control.id] = dialog.ShownText(control.id);
        if (control.IsCheckBox()) shown.checks[control.id] = dialog.IsChecked(control.id);
    }
    return shown;
}

}  // namespace

DialogAction DialogAction::Type(int id, std::u16string text) {
    return {[id, text](DialogModel& dialog) { dialog.TypeText(id, text); }};
}

DialogAction DialogAction::Click(int id) {
    return {[id](DialogModel& dialog) { dialog.Click(id); }};
}

// Only unselected items match. For a list "A", "A", a first Select of "A" picks index 0 and a
// second one picks index 1.
DialogAction DialogAction::Select(int listId, std::u16string text) {
    return {[listId, text](DialogModel& dialog) {
        if (const auto index = FindItem(dialog, listId, text, false)) {
            dialog.SelectListItem(listId, *index, true);
        }
    }};
}

DialogAction DialogAction::Deselect(int listId, std::u16string text) {
    return {[listId, text](DialogModel& dialog) {
        if (const auto index = FindItem(dialog, listId, text, true)) {
            dialog.SelectListItem(listId, *index, false);
        }
    }};
}

DialogAction DialogAction::DoubleClick(int listId, std::u16string text) {
    return {[listId, text](DialogModel& dialog) {
        // The first item with the text is double-clicked, whatever its selection. If no item has
        // the text, nothing happens.
        for (int index = 0; index < dialog.ListCount(listId); ++index) {
            if (dialog.ListText(listId, index) == text) {
                dialog.DoubleClickListItem(listId, index);
                return;
            }
        }
    }};
}

DialogAction DialogAction::Close() {
    return {[](DialogModel& dialog) { dialog.Close(); }};
}

DialogAction DialogAction::Do(std::function<void(DialogModel&)> act) { return {std::move(act)}; }

void ScriptedDialogHost::Script(int templateId, std::vector<DialogAction> actions) {
    std::lock_guard lock(mutex_);
    // Scripts for one template are used first in, first out, one per showing.
    scripts_[templateId].push_back(std::move(actions));
}

std::vector<ShownDialog> ScriptedDialogHost::Dialogs() const {
    std::lock_guard lock(mutex_);
    // A copy is returned under the lock, so callers can read while other threads show dialogs.
    return dialogs_;
}

std::vector<ShownMessageBox> ScriptedDialogHost::MessageBoxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
}

std::vector<std::string> ScriptedDialogHost::Sequence() const {
    std::lock_guard lock(mutex_);
    return sequence_;
}

void ScriptedDialogHost::RunModal(DialogModel& dialog) {
    // Recording before any action captures the dialog as it opened.
    ShownDialog shown = Record(dialog);
    std::optional<std::vector<DialogAction>> script;
    {
        std::lock_guard lock(mutex_);
        sequence_.push_back("dialog " + std::to_string(shown.templateId));
        // operator[] creates an empty queue for a template that was never scripted. The dialog
        // then runs unscripted.
        auto& queued = scripts_[shown.templateId];
        if (!queued.empty()) {
            script = std::move(queued.front());
            queued.pop_front();
        }
    }
    shown.scripted = script.has_value();
    if (script) {
        for (DialogAction& action : *script) {
            // Once an action has ended the dialog, the remaining actions are skipped.
            if (dialog.Ended()) break;
            action.act(dialog);
        }
    }
    if (!dialog.Ended()) dialog.Close();
    shown.result = dialog.Result();
    std::lock_guard lock(mutex_);
    // A dialog opened by an action is pushed here before its outer dialog. So dialogs_ follows the
    // order in which dialogs ended, while sequence_ follows the order in which they opened.
    dialogs_.push_back(std::move(shown));
}

int ScriptedDialogHost::MessageBox(std::u16string_view text, std::u16string_view caption,
                                   UINT type) {
    std::lock_guard lock(mutex_);
    // The type is stored for the test to check, but the answer is IDOK whatever it is.
    boxes_.push_back({std::u16string(caption), std::u16string(text), type});
    sequence_.push_back("box " + platform::Utf16ToUtf8(caption));
    return IDOK;
}

}  // namespace vxtest
