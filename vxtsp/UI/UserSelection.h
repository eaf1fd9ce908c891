// Which users of the telephone system become lines: the users the server offers, split into
// the available and the selected ones, as the user-selection dialog shows them.
//
// The selected users are saved in this order (the first as User0), whatever order a sorted list
// box shows them in. Users are told apart by all three texts (display name, extension, user
// name, case sensitive); moving by display name moves every entry that shows that name.
//
// Thread-compatible.
#pragma once

#include <string_view>
#include <vector>

#include "client/IncomingMessages.h"

class UserSelection {
public:
    // Starts from the saved selection: every saved user the server still offers is selected (in
    // the saved order), every other server user is available (in the server's order). Saved
    // users the server no longer offers are dropped.
    void SetUsers(std::vector<korvex::UserEntry> serverUsers,
                  std::vector<korvex::UserEntry> savedUsers);

    // ">>" and "<<": every user moves, appended in its present order.
    void SelectAll();
    void DeselectAll();
    // ">" and "<": every entry of the one side whose display name is `displayName` moves to the
    // end of the other side; the rest keep their order.
    void Select(std::u16string_view displayName);
    void Deselect(std::u16string_view displayName);

    const std::vector<korvex::UserEntry>& Available() const { return available_; }
    const std::vector<korvex::UserEntry>& Selected() const { return selected_; }

private:
    std::vector<korvex::UserEntry> available_;
    std::vector<korvex::UserEntry> selected_;
};
