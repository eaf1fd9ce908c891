// The user-selection dialog (template 102, "Select Users"): the server's users in two sorted
// multiple-selection lists, "Available Users" and "Selected Users", moved between them with
// ">>", ">", "<" and "<<" or a double click; OK takes the selected ones.
//
// Lifetime: made by one configure flow and shown again with fresh users each time the flow asks.
// Thread-compatible, bound to the flow's thread.
#pragma once

#include <vector>

#include "client/IncomingMessages.h"
#include "vxtsp/UI/UserSelection.h"
#include "vxtsp/UI/kit/CDialog.h"
#include "vxtsp/UI/kit/Controls.h"

class SelectUsersDialog : public uikit::CDialog {
public:
    explicit SelectUsersDialog(HWND owner);

    // Starts the next showing from the saved selection (UserSelection::SetUsers).
    void SetUsers(std::vector<korvex::UserEntry> serverUsers,
                  std::vector<korvex::UserEntry> savedUsers);
    // The selected users in the order they are saved.
    std::vector<korvex::UserEntry> GetSelectedUsers() const { return selection_.Selected(); }

protected:
    void DoDataExchange(uikit::CDataExchange& exchange) override;
    BOOL OnInitDialog() override;
    bool OnCommand(int id, int notification) override;

private:
    // Shows the users of both sides, display names only.
    void RefillLists();
    // Moves, for each item selected in `list`, every user of that display name to the other side.
    void MoveSelected(const uikit::CListBox& list, bool toSelected);

    uikit::CListBox availableList_;
    uikit::CListBox selectedList_;
    UserSelection selection_;
};
