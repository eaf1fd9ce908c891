// A dialog host for tests: each showing of a dialog runs the next script queued for its template
// (what a person would type, click, select), and every dialog and message box is recorded as it
// was shown, with how it ended. A dialog shown without a script left is closed (a cancel) and
// recorded as unscripted; a script that leaves its dialog open ends with a close as well.
// Message boxes are answered with IDOK.
//
// Thread-safe: a mutex guards the scripts and the records; dialogs run on the caller's thread.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/DialogHost.h"
#include "platform/ui/DialogModel.h"

namespace vxtest {

// One thing the person does in a dialog.
struct DialogAction {
    std::function<void(platform::ui::DialogModel&)> act;

    static DialogAction Type(int id, std::u16string text);
    static DialogAction Click(int id);
    // Selects (or deselects) the first item showing `text` that is not (or is) selected yet.
    static DialogAction Select(int listId, std::u16string text);
    static DialogAction Deselect(int listId, std::u16string text);
    static DialogAction DoubleClick(int listId, std::u16string text);
    static DialogAction Close();
    // Anything else, such as a check of the running dialog.
    static DialogAction Do(std::function<void(platform::ui::DialogModel&)> act);
};

// What the person saw when a dialog had opened (after its initialisation), and how it ended.
struct ShownDialog {
    int templateId = 0;
    std::u16string caption;
    std::map<int, std::u16string> texts;  // by control id, edits as shown (masked); id -1 left out
    std::map<int, bool> checks;
    std::map<int, std::vector<std::u16string>> lists;  // the items in the order shown
    INT_PTR result = -1;
    bool scripted = false;
};

struct ShownMessageBox {
    std::u16string caption;
    std::u16string text;
    UINT type = 0;
};

class ScriptedDialogHost final : public platform::ui::DialogHost {
public:
    // The actions of the next showing of dialog `templateId` that has no script yet.
    void Script(int templateId, std::vector<DialogAction> actions);

    std::vector<ShownDialog> Dialogs() const;
    std::vector<ShownMessageBox> MessageBoxes() const;
    // Dialogs and boxes in the order shown, as "dialog 101", "box Configuration Error".
    std::vector<std::string> Sequence() const;

    // Interface
    void RunModal(platform::ui::DialogModel& dialog) override;
    int MessageBox(std::u16string_view text, std::u16string_view caption, UINT type) override;

private:
    mutable std::mutex mutex_;
    std::map<int, std::deque<std::vector<DialogAction>>> scripts_;  // guarded by mutex_
    std::vector<ShownDialog> dialogs_;                              // guarded by mutex_
    std::vector<ShownMessageBox> boxes_;                            // guarded by mutex_
    std::vector<std::string> sequence_;                             // guarded by mutex_
};

}  // namespace vxtest
