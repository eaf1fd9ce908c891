/*
 * Keeps the available and selected users as two vectors. Every move takes entries out of one
 * vector and appends them to the other, so no user is in both sides through these moves, and each
 * side's order is the order in which users arrived.
 */
#include "vxtsp/UI/UserSelection.h"

#include <algorithm>
#include <iterator>

namespace {

bool Contains(const std::vector<korvex::UserEntry>& users, const korvex::UserEntry& user) {
    // Uses UserEntry's equality, so all three texts must match.
    return std::find(users.begin(), users.end(), user) != users.end();
}

void MoveAll(std::vector<korvex::UserEntry>& from, std::vector<korvex::UserEntry>& to) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    from.clear();
}

void MoveByDisplayName(std::u16string_view displayName, std::vector<korvex::UserEntry>& from,
                       std::vector<korvex::UserEntry>& to) {
    // stable_partition keeps non-matching entries in front in their order and matching ones behind
    // in their order. For example, [Ann, Bob, Ann] with "Ann" leaves [Bob] and appends both Anns
    // in order.
    const auto moving = std::stable_partition(from.begin(), from.end(), [&](const auto& user) {
        return user.displayName != displayName;
    });
    to.insert(to.end(), std::make_move_iterator(moving), std::make_move_iterator(from.end()));
    from.erase(moving, from.end());
}

}  // namespace

void UserSelection::SetUsers(std::vector<korvex::UserEntry> serverUsers,
                             std::vector<korvex::UserEntry> savedUsers) {
    available_.clear();
    selected_.clear();
    // Selected follows the saved order; saved users the server no longer offers are skipped.
    for (const korvex::UserEntry& saved : savedUsers) {
        if (Contains(serverUsers, saved)) selected_.push_back(saved);
    }
    for (korvex::UserEntry& offered : serverUsers) {
        // Moving out of serverUsers is fine, because it is this call's own copy and nothing reads
        // it afterwards.
        if (!Contains(savedUsers, offered)) available_.push_back(std::move(offered));
    }
}

void UserSelection::SelectAll() { MoveAll(available_, selected_); }

void UserSelection::DeselectAll() { MoveAll(selected_, available_); }

void UserSelection::Select(std::u16string_view displayName) {
    MoveByDisplayName(displayName, available_, selected_);
}

void UserSelection::Deselect(std::u16string_view displayName) {
    MoveByDisplayName(displayName, selected_, available_);
}
