/*
 * Keeps an in-memory model of a Win32 dialog's controls that a person's actions and the
 * DialogProcedure both work on. Start builds one ControlState per template control and then calls
 * InitDialog. TypeText, Click, SelectListItem, DoubleClickListItem and Close act as the person
 * would and pass notifications to the procedure through Command. The procedure reads and changes
 * the same state through ItemText, SetItemText, the List calls, SetChecked and EndDialog. The
 * person-side actions do nothing once Ended() reports true, and control text is wiped with
 * SecureClear whenever it is replaced and when the model is destroyed.
 */
#include "platform/ui/DialogModel.h"

#include <algorithm>

#include "platform/SecureClear.h"
#include "platform/WideText.h"

namespace platform::ui {
namespace {

// Where LB_ADDSTRING puts a new item of a sorted list box: after every item that does not sort
// after it, so items of equal text keep the order they were added in.
std::size_t SortedPosition(const std::vector<std::u16string>& texts, std::u16string_view text) {
    // The list is already sorted by the same comparison, because items of an LBS_SORT list only
    // enter through ListAddString. Adding "BANANA" to {"apple", "banana"} compares equal to
    // "banana" and so gives position 2.
    const auto after = std::upper_bound(texts.begin(), texts.end(), text,
                                        [](std::u16string_view left, const std::u16string& right) {
                                            return WideCompareNoCase(left, right) < 0;
                                        });
    return static_cast<std::size_t>(after - texts.begin());
}

}  // namespace

DialogModel::DialogModel(const DialogTemplate& dialog, DialogProcedure& procedure)
    : template_(dialog), procedure_(procedure) {}

DialogModel::~DialogModel() {
    // Text typed into edits, passwords included, is wiped before the memory is freed.
    for (ControlState& state : controls_) SecureClear(state.text);
}

void DialogModel::Start() {
    controls_.clear();
    for (const ControlTemplate& control : template_.controls) {
        ControlState state;
        // This points into the template's control list, which must stay unchanged while the model
        // is used.
        state.control = &control;
        // List boxes start empty; every other control shows its template text.
        if (control.controlClass != ControlClass::kListBox) state.text = control.text;
        controls_.push_back(std::move(state));
    }
    // The procedure runs only after every control exists, so it can fill lists, set texts and
    // check boxes during initialisation.
    procedure_.InitDialog(*this);
}

// A match needs both id and class, so the same id on a button and an edit names two different
// controls.
DialogModel::ControlState* DialogModel::Find(int id, ControlClass controlClass) {
    for (ControlState& state : controls_) {
        if (state.control->id == id && state.control->controlClass == controlClass) return &state;
    }
    return nullptr;
}

const DialogModel::ControlState* DialogModel::Find(int id, ControlClass controlClass) const {
    return const_cast<DialogModel*>(this)->Find(id, controlClass);
}

std::u16string DialogModel::Shown(const ControlState& state) {
    const bool masked = state.control->controlClass == ControlClass::kEdit &&
                        (state.control->style & ES_PASSWORD) != 0;
    // A password edit shows one '*' per UTF-16 unit: "pa55" shows as "****".
    return masked ? std::u16string(state.text.size(), u'*') : state.text;
}

std::u16string DialogModel::ShownText(int id) const {
    for (const ControlState& state : controls_) {
        // The first control with the id wins, whatever its class; a list box gives empty text
        // because its text is never set.
        if (state.control->id == id) return Shown(state);
    }
    return {};
}

// Matching by template entry tells apart controls that share an id.
std::u16string DialogModel::ShownText(const ControlTemplate& control) const {
    for (const ControlState& state : controls_) {
        if (state.control == &control) return Shown(state);
    }
    return {};
}

bool DialogModel::IsListItemSelected(int id, int index) const {
    const ControlState* list = Find(id, ControlClass::kListBox);
    if (list == nullptr || index < 0 || static_cast<std::size_t>(index) >= list->items.size()) {
        return false;
    }
    return list->items[static_cast<std::size_t>(index)].selected;
}

void DialogModel::TypeText(int id, std::u16string_view text) {
    if (Ended()) return;
    // The whole text is replaced and no notification is sent to the procedure.
    if (ControlState* edit = Find(id, ControlClass::kEdit)) {
        SecureClear(edit->text);
        edit->text = text;
    }
}

void DialogModel::Click(int id) {
    if (Ended()) return;
    ControlState* button = Find(id, ControlClass::kButton);
    if (button == nullptr) return;
    // The check box toggles before BN_CLICKED is sent, so the procedure's IsChecked already sees
    // the new state.
    if (button->control->ButtonKind() == BS_AUTOCHECKBOX) button->checked = !button->checked;
    Command(id, BN_CLICKED);
}

void DialogModel::SelectListItem(int id, int index, bool selected) {
    if (Ended()) return;
    ControlState* list = Find(id, ControlClass::kListBox);
    if (list == nullptr || index < 0 || static_cast<std::size_t>(index) >= list->items.size()) {
        return;
    }
    // In a single-selection list, all items are cleared first, so passing false there leaves
    // nothing selected.
    if ((list->control->style & LBS_MULTIPLESEL) == 0) {
        for (ListItem& item : list->items) item.selected = false;
    }
    list->items[static_cast<std::size_t>(index)].selected = selected;
    if ((list->control->style & LBS_NOTIFY) != 0) Command(id, LBN_SELCHANGE);
}

void DialogModel::DoubleClickListItem(int id, int index) {
    if (Ended()) return;
    // The first click of the two toggles a multiple-selection item; the pair leaves it selected.
    SelectListItem(id, index, true);
    // The selection notice may have ended the dialog, and then no double-click notice follows.
    const ControlState* list = Find(id, ControlClass::kListBox);
    if (!Ended() && list != nullptr && (list->control->style & LBS_NOTIFY) != 0) {
        Command(id, LBN_DBLCLK);
    }
}

void DialogModel::Close() {
    if (Ended()) return;
    // Closing sends what a Cancel button sends, so the procedure alone decides whether the dialog
    // ends.
    Command(IDCANCEL, BN_CLICKED);
}

void DialogModel::Command(int id, int notification) { procedure_.Command(*this, id, notification); }

std::u16string DialogModel::ItemText(int id) const {
    for (const ControlState& state : controls_) {
        // Unlike ShownText, this returns the raw text, so a password edit's text comes back
        // unmasked.
        if (state.control->id == id && state.control->controlClass != ControlClass::kListBox) {
            return state.text;
        }
    }
    return {};
}

void DialogModel::SetItemText(int id, std::u16string_view text) {
    for (ControlState& state : controls_) {
        if (state.control->id == id && state.control->controlClass != ControlClass::kListBox) {
            SecureClear(state.text);
            state.text = text;
            return;
        }
    }
}

bool DialogModel::IsChecked(int id) const {
    const ControlState* button = Find(id, ControlClass::kButton);
    return button != nullptr && button->checked;
}

void DialogModel::SetChecked(int id, bool checked) {
    ControlState* button = Find(id, ControlClass::kButton);
    // Only check boxes take a state here, although IsChecked reads any button.
    if (button != nullptr && button->control->IsCheckBox()) button->checked = checked;
}

void DialogModel::ListResetContent(int id) {
    if (ControlState* list = Find(id, ControlClass::kListBox)) list->items.clear();
}

// Returns the new item's index, or -1 when there is no such list; in an unsorted list with two
// items, it returns 2.
int DialogModel::ListAddString(int id, std::u16string_view text) {
    ControlState* list = Find(id, ControlClass::kListBox);
    if (list == nullptr) return -1;
    std::size_t position = list->items.size();
    if ((list->control->style & LBS_SORT) != 0) {
        std::vector<std::u16string> texts;
        texts.reserve(list->items.size());
        for (const ListItem& item : list->items) texts.push_back(item.text);
        position = SortedPosition(texts, text);
    }
    // The new item starts unselected. Items after it move up by one index and keep their
    // selection.
    list->items.insert(list->items.begin() + static_cast<std::ptrdiff_t>(position),
                       ListItem{std::u16string(text), false});
    return static_cast<int>(position);
}

int DialogModel::ListCount(int id) const {
    const ControlState* list = Find(id, ControlClass::kListBox);
    return list == nullptr ? 0 : static_cast<int>(list->items.size());
}

// Indices come in ascending order.
std::vector<int> DialogModel::ListSelectedItems(int id) const {
    std::vector<int> selected;
    const ControlState* list = Find(id, ControlClass::kListBox);
    if (list == nullptr) return selected;
    for (std::size_t index = 0; index < list->items.size(); ++index) {
        if (list->items[index].selected) selected.push_back(static_cast<int>(index));
    }
    return selected;
}

std::u16string DialogModel::ListText(int id, int index) const {
    const ControlState* list = Find(id, ControlClass::kListBox);
    if (list == nullptr || index < 0 || static_cast<std::size_t>(index) >= list->items.size()) {
        return {};
    }
    return list->items[static_cast<std::size_t>(index)].text;
}

void DialogModel::EndDialog(INT_PTR result) {
    // A result already stored is not replaced by a later call.
    if (!result_) result_ = result;
}

}  // namespace platform::ui
