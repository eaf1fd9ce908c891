// One running dialog: its template, the state of each control, and the two sides that act on
// it, the dialog's procedure (DialogWindow) and the person through a host (the actions below).
//
// Controls behave as their Windows classes do where the dialogs rely on it: an edit with
// ES_PASSWORD shows one '*' per character (ShownText) while its text stays readable to the
// procedure; an automatic check box changes its state on a click before the procedure hears
// of it; a list box with LBS_SORT inserts each new item in order (case ignored, after equal
// items), one with LBS_MULTIPLESEL lets every item be selected on its own, and a double click
// selects the item and notifies LBN_DBLCLK when the list box has LBS_NOTIFY; closing the window
// is the command IDCANCEL.
//
// Thread-compatible, bound to the thread that runs the dialog.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Dialogs.h"

namespace platform::ui {

class DialogModel final : public DialogWindow {
public:
    // The template must outlive the model; the procedure too.
    DialogModel(const DialogTemplate& dialog, DialogProcedure& procedure);

    // Fills the controls from the template and lets the procedure initialise the dialog.
    void Start();

    const DialogTemplate& Template() const { return template_; }

    // ---- What a host reads --------------------------------------------------------------------

    // An edit's text as it is seen on the screen: masked with ES_PASSWORD.
    std::u16string ShownText(int id) const;
    // The same for one control of the template (also for the many controls with IDC_STATIC).
    std::u16string ShownText(const ControlTemplate& control) const;
    bool IsListItemSelected(int id, int index) const;
    bool Ended() const { return result_.has_value(); }
    // The result given to EndDialog; -1 while the dialog runs.
    INT_PTR Result() const { return result_.value_or(-1); }

    // ---- What a person does (each ignored once the dialog has ended) --------------------------

    // Replaces an edit's text.
    void TypeText(int id, std::u16string_view text);
    // Clicks a button or check box (BN_CLICKED to the procedure).
    void Click(int id);
    // Selects or deselects one item of a list box (with LBS_MULTIPLESEL any number of them,
    // without it the item becomes the only selected one).
    void SelectListItem(int id, int index, bool selected);
    // Double-clicks one item of a list box.
    void DoubleClickListItem(int id, int index);
    // Closes the window (IDCANCEL to the procedure).
    void Close();

    // Interface
    std::u16string ItemText(int id) const override;
    void SetItemText(int id, std::u16string_view text) override;
    bool IsChecked(int id) const override;
    void SetChecked(int id, bool checked) override;
    void ListResetContent(int id) override;
    int ListAddString(int id, std::u16string_view text) override;
    int ListCount(int id) const override;
    std::vector<int> ListSelectedItems(int id) const override;
    std::u16string ListText(int id, int index) const override;
    void EndDialog(INT_PTR result) override;

    // Clears every edit's text in place (the dialog's texts may hold a password).
    ~DialogModel() override;

private:
    struct ListItem {
        std::u16string text;
        bool selected = false;
    };
    struct ControlState {
        const ControlTemplate* control = nullptr;
        std::u16string text;
        bool checked = false;
        std::vector<ListItem> items;
    };

    static std::u16string Shown(const ControlState& state);
    ControlState* Find(int id, ControlClass controlClass);
    const ControlState* Find(int id, ControlClass controlClass) const;
    void Command(int id, int notification);

    const DialogTemplate& template_;
    DialogProcedure& procedure_;
    std::vector<ControlState> controls_;  // in the template's order
    std::optional<INT_PTR> result_;
};

}  // namespace platform::ui
