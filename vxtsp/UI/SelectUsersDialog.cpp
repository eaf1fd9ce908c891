/*
 * Binds the two list boxes, fills them from a UserSelection, and turns button clicks and double
 * clicks into that selection's moves. After each handled command both lists are rebuilt from the
 * selection. The selection holds the state; the list boxes only show it.
 */
#include "vxtsp/UI/SelectUsersDialog.h"

#include <string>

#include "vxtsp/UI/UiResources.h"
#include "vxtsp/UI/kit/DataExchange.h"
#include "vxtsp/UI/resource.h"

SelectUsersDialog::SelectUsersDialog(HWND owner)
    : CDialog(UiResources(), IDD_SELECT_USERS_DIALOG, owner) {}

void SelectUsersDialog::SetUsers(std::vector<korvex::UserEntry> serverUsers,
                                 std::vector<korvex::UserEntry> savedUsers) {
    selection_.SetUsers(std::move(serverUsers), std::move(savedUsers));
}

void SelectUsersDialog::DoDataExchange(uikit::CDataExchange& exchange) {
    CDialog::DoDataExchange(exchange);
    uikit::DDX_Control(exchange, IDC_AVAILABLE_USERS, availableList_);
    uikit::DDX_Control(exchange, IDC_SELECTED_USERS, selectedList_);
}

BOOL SelectUsersDialog::OnInitDialog() {
    // The base runs the data exchange that binds both list boxes, so it must come before
    // RefillLists fills them.
    CDialog::OnInitDialog();
    RefillLists();
    return TRUE;
}

void SelectUsersDialog::RefillLists() {
    availableList_.ResetContent();
    selectedList_.ResetContent();
    for (const korvex::UserEntry& user : selection_.Available()) {
        availableList_.AddString(user.displayName);
    }
    for (const korvex::UserEntry& user : selection_.Selected()) {
        selectedList_.AddString(user.displayName);
    }
}

void SelectUsersDialog::MoveSelected(const uikit::CListBox& list, bool toSelected) {
    // With nothing selected in the list, nothing moves.
    if (list.GetSelCount() == 0) return;
    // The texts first: the lists are refilled only after every move.
    for (const int index : list.GetSelItems()) {
        const std::u16string displayName = list.GetText(index);
        if (toSelected) {
            selection_.Select(displayName);
        } else {
            selection_.Deselect(displayName);
        }
    }
}

bool SelectUsersDialog::OnCommand(int id, int notification) {
    const bool clicked = notification == BN_CLICKED;
    if (clicked && id == IDC_ADD_ALL_USERS) {
        selection_.SelectAll();
    } else if ((clicked && id == IDC_ADD_USERS) ||
               (notification == LBN_DBLCLK && id == IDC_AVAILABLE_USERS)) {
        MoveSelected(availableList_, /*toSelected=*/true);
    } else if ((clicked && id == IDC_REMOVE_USERS) ||
               (notification == LBN_DBLCLK && id == IDC_SELECTED_USERS)) {
        MoveSelected(selectedList_, /*toSelected=*/false);
    } else if (clicked && id == IDC_REMOVE_ALL_USERS) {
        selection_.DeselectAll();
    } else {
        // OK, Cancel and anything else unhandled go to the base; returning here skips the refill.
        return CDialog::OnCommand(id, notification);
    }
    RefillLists();
    return true;
}
