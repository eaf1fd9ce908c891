// The choice of users: which side each user starts on, how moves keep the order, and the order
// in which the chosen users are saved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vxtsp/UI/UserSelection.h"

namespace {

using korvex::UserEntry;

// Each entry is user name, display name and extension, in that order, as the cases below use them;
// all four users differ in every field.
const UserEntry kAlice{u"alice", u"Alice", u"100"};
const UserEntry kBob{u"bob", u"Bob", u"101"};
const UserEntry kCarol{u"carol", u"Carol", u"102"};
const UserEntry kDan{u"dan", u"Dan", u"103"};
// Two different users the list shows with one display name.
const UserEntry kSupportA{u"support1", u"Support", u"200"};
// kSupportA and kSupportB differ only in user name and extension, so a move by the shared display
// name has to carry both entries.
const UserEntry kSupportB{u"support2", u"Support", u"201"};

// Each row gives what the server offers, what was saved, and the split SetUsers is expected to
// make between Available and Selected.
TEST(UserSelectionTest, SavedUsersTheServerStillOffersStartSelectedInTheSavedOrder) {
    struct Row {
        const char* name;
        std::vector<UserEntry> server;
        std::vector<UserEntry> saved;
        std::vector<UserEntry> available;
        std::vector<UserEntry> selected;
    };
    const UserEntry aliceMoved{u"alice", u"Alice", u"199"};
    const UserEntry aliceRenamed{u"alice", u"Alice Smith", u"100"};
    // A saved entry is expected to start selected only when the server offers an entry equal to it
    // in user name (case included), display name and extension. Otherwise the server's entry stays
    // available and the saved one is dropped. For example, in "saved order kept" the server offers
    // Alice, Bob, Carol and Carol, Alice were saved, so Selected is Carol, Alice (saved order) and
    // Available is Bob (server order).
    const Row rows[] = {
        {"nothing saved", {kAlice, kBob}, {}, {kAlice, kBob}, {}},
        {"saved order kept", {kAlice, kBob, kCarol}, {kCarol, kAlice}, {kBob}, {kCarol, kAlice}},
        {"saved user gone from the server", {kAlice}, {kBob, kAlice}, {}, {kAlice}},
        {"extension changed on the server", {aliceMoved, kBob}, {kAlice}, {aliceMoved, kBob}, {}},
        {"display name changed on the server", {aliceRenamed}, {kAlice}, {aliceRenamed}, {}},
        {"user name differs only in case",
         {UserEntry{u"Alice", u"Alice", u"100"}},
         {kAlice},
         {UserEntry{u"Alice", u"Alice", u"100"}},
         {}},
        {"no server users", {}, {kAlice}, {}, {}},
    };
    // A fresh UserSelection per row keeps one row's moves from leaking into the next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UserSelection selection;
        selection.SetUsers(row.server, row.saved);
        EXPECT_EQ(selection.Available(), row.available);
        EXPECT_EQ(selection.Selected(), row.selected);
    }
}

TEST(UserSelectionTest, UsersOfOneDisplayNameMoveTogether) {
    UserSelection selection;
    // Alice sits between the two Support entries, so the check shows that the group is gathered
    // from wherever its members stand.
    selection.SetUsers({kSupportA, kAlice, kSupportB}, {});
    selection.Select(u"Support");
    EXPECT_EQ(selection.Available(), (std::vector<UserEntry>{kAlice}));
    EXPECT_EQ(selection.Selected(), (std::vector<UserEntry>{kSupportA, kSupportB}));
    selection.Deselect(u"Support");
    // Deselect appends the moved users after Alice, in their selected order, rather than returning
    // them to their server positions.
    EXPECT_EQ(selection.Available(), (std::vector<UserEntry>{kAlice, kSupportA, kSupportB}));
    EXPECT_TRUE(selection.Selected().empty());
}

TEST(UserSelectionTest, MovesAppendInTheOrderChosenWhichIsTheOrderSaved) {
    UserSelection selection;
    selection.SetUsers({kAlice, kBob, kCarol, kDan}, {});
    selection.Select(u"Carol");
    selection.Select(u"Alice");
    // A display name no entry carries moves nothing and leaves both lists as they were.
    selection.Select(u"Nobody");
    EXPECT_EQ(selection.Selected(), (std::vector<UserEntry>{kCarol, kAlice}));
    EXPECT_EQ(selection.Available(), (std::vector<UserEntry>{kBob, kDan}));
    // SelectAll appends the remaining available users in their current order, after those already
    // chosen.
    selection.SelectAll();
    EXPECT_EQ(selection.Selected(), (std::vector<UserEntry>{kCarol, kAlice, kBob, kDan}));
    EXPECT_TRUE(selection.Available().empty());
}

TEST(UserSelectionTest, AllThereAndBackKeepsTheSelectedOrder) {
    UserSelection selection;
    // Carol was saved and so starts selected, which puts her first once SelectAll appends Alice
    // and Bob.
    selection.SetUsers({kAlice, kBob, kCarol}, {kCarol});
    selection.SelectAll();
    const std::vector<UserEntry> before = selection.Selected();
    EXPECT_EQ(before, (std::vector<UserEntry>{kCarol, kAlice, kBob}));
    selection.DeselectAll();
    // DeselectAll hands Available the selected order (Carol, Alice, Bob), not the server order
    // (Alice, Bob, Carol).
    EXPECT_EQ(selection.Available(), before);
    EXPECT_TRUE(selection.Selected().empty());
}

}  // namespace
