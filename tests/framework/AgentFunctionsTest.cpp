// The address's agent functions through the TSPI exports: what this system's capabilities
// answer, the structures by buffer size, the requests' checks and what their completion changes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/framework/CallFixture.h"
#include "tests/support/CanaryBuffer.h"

namespace vxtest {
namespace {

using namespace std::string_literals;

// Used both as the capability mask and as the starting feature set in EnableAgentFeatures; the
// tests' expected features are this mask with the bits a state change withdraws masked out.
constexpr DWORD kAllAgentFeatures = 0x3F;
// Both the allowed states and the allowed next states; LINEAGENTSTATE_BUSYACD is left out, which
// is what makes the "not a valid state" rows fail.
constexpr DWORD kStates = LINEAGENTSTATE_LOGGEDOFF | LINEAGENTSTATE_NOTREADY |
                          LINEAGENTSTATE_READY | LINEAGENTSTATE_UNKNOWN;

// Runs every case on the agent test line class, whose address starts with no agent features until
// a test calls EnableAgentFeatures.
class AgentFunctionsTest : public CallTest {
public:
    void SetUp() override {
        // Set before Start, so the line the provider brings up is of the agent test class rather
        // than the default one.
        provider_.SetLineClassName(AgentTestLine::kClassName);
        Start();
    }

    // Gives the address every agent feature.
    void EnableAgentFeatures(DWORD maxGroups = 2) {
        AgentCapabilities caps;
        caps.features = kAllAgentFeatures;
        caps.states = kStates;
        caps.nextStates = kStates;
        // Caps how many entries lineSetAgentGroup accepts: with the default of 2, a list claiming
        // 3 entries is refused with LINEERR_INVALAGENTGROUP.
        caps.maxGroupEntries = maxGroups;
        Address()->SetAgentCapabilities(caps);
        // The capabilities only say what may be offered; this call turns the features on for the
        // address.
        Address()->UpdateAgentFeatures(kAllAgentFeatures);
    }
    // Address 0 of the first line. An accepted request returns its own request id, so callers
    // compare the result with the id they passed; a refusal returns a negative LINEERR.
    LONG SetState(DRV_REQUESTID id, DWORD state, DWORD next) {
        return TSPI_lineSetAgentState(id, kLineBase, 0, state, next);
    }
};

// A LINEAGENTGROUPLIST as TAPI hands it: the fixed part, the entries, then the names.
class GroupListBuilder {
public:
    // One group to place in a built list: the id goes into the GroupID, the name bytes into the
    // variable part.
    struct Group {
        DWORD id;
        std::vector<BYTE> name;  // as stored: narrow with its NUL, or wide with its NUL
    };
    // "Sales" becomes 6 bytes: five characters and one NUL.
    static std::vector<BYTE> Narrow(const std::string& text) {
        std::vector<BYTE> bytes(text.begin(), text.end());
        bytes.push_back(0);
        return bytes;
    }
    // Zero-filled to (size + 1) * 2 bytes and then only the characters copied, so the last two
    // bytes are the NUL; "Support" becomes 16 bytes.
    static std::vector<BYTE> Wide(const std::u16string& text) {
        std::vector<BYTE> bytes((text.size() + 1) * 2, 0);
        std::memcpy(bytes.data(), text.data(), text.size() * 2);
        return bytes;
    }
    // Lays out the header, then the entries back to back, then each name in group order; a name's
    // offset is counted from the start of the list, as TAPI's offsets are.
    static std::vector<BYTE> Build(const std::vector<Group>& groups) {
        const std::size_t entries = sizeof(LINEAGENTGROUPLIST);
        // Starts the buffer at the end of the entry array, so the first name is appended right
        // after the last entry.
        std::size_t names = entries + groups.size() * sizeof(LINEAGENTGROUPENTRY);
        std::vector<BYTE> bytes(names, 0);
        LINEAGENTGROUPLIST list{};
        list.dwNumEntries = static_cast<DWORD>(groups.size());
        list.dwListOffset = static_cast<DWORD>(entries);
        list.dwListSize = static_cast<DWORD>(groups.size() * sizeof(LINEAGENTGROUPENTRY));
        for (std::size_t i = 0; i < groups.size(); ++i) {
            LINEAGENTGROUPENTRY entry{};
            entry.GroupID = {groups[i].id, 0, 0, groups[i].id};
            // The vector's size before this name is appended is exactly where the name will begin.
            entry.dwNameOffset = static_cast<DWORD>(bytes.size());
            entry.dwNameSize = static_cast<DWORD>(groups[i].name.size());
            bytes.insert(bytes.end(), groups[i].name.begin(), groups[i].name.end());
            // The entry is copied in only after the insert, through a fresh data() pointer,
            // because the insert may reallocate the buffer and move it.
            std::memcpy(bytes.data() + entries + i * sizeof entry, &entry, sizeof entry);
        }
        // Total, used and needed are all the final size, so the list claims to be complete and
        // exactly as large as its memory.
        list.dwTotalSize = static_cast<DWORD>(bytes.size());
        list.dwUsedSize = list.dwTotalSize;
        list.dwNeededSize = list.dwTotalSize;
        // The header goes in last, once dwTotalSize is known.
        std::memcpy(bytes.data(), &list, sizeof list);
        return bytes;
    }
    // The pointer stays valid only until the vector reallocates, so callers take it after the last
    // change to the bytes.
    static LINEAGENTGROUPLIST* As(std::vector<BYTE>& bytes) {
        return reinterpret_cast<LINEAGENTGROUPLIST*>(bytes.data());
    }
};

// With no agent features enabled, every request and list gather is refused synchronously, while
// caps and status still answer with empty features and an unknown state.
TEST_F(AgentFunctionsTest, WithThisSystemsCapabilitiesOnlyCapsAndStatusAnswer) {
    CanaryBuffer caps(1024);
    CanaryBuffer status(1024);
    CanaryBuffer list(1024);
    DWORD data = 0;
    struct Row {
        const char* name;
        std::function<LONG()> call;
        LONG expected;
    };
    // Each row has its own request id, so a stray completion could be traced back to a single
    // call.
    const Row rows[] = {
        {"lineSetAgentState", [&] { return SetState(1, LINEAGENTSTATE_READY, 0); },
         LINEERR_OPERATIONUNAVAIL},
        {"lineSetAgentGroup", [&] { return TSPI_lineSetAgentGroup(2, kLineBase, 0, nullptr); },
         LINEERR_OPERATIONUNAVAIL},
        {"lineSetAgentActivity", [&] { return TSPI_lineSetAgentActivity(3, kLineBase, 0, 1); },
         LINEERR_OPERATIONUNAVAIL},
        {"lineAgentSpecific",
         [&] { return TSPI_lineAgentSpecific(4, kLineBase, 0, 0, &data, sizeof data); },
         LINEERR_OPERATIONUNAVAIL},
        {"lineGetAgentActivityList",
         [&] {
             return TSPI_lineGetAgentActivityList(5, kLineBase, 0,
                                                  list.As<LINEAGENTACTIVITYLIST>());
         },
         LINEERR_OPERATIONUNAVAIL},
        {"lineGetAgentGroupList",
         [&] { return TSPI_lineGetAgentGroupList(6, kLineBase, 0, list.As<LINEAGENTGROUPLIST>()); },
         LINEERR_OPERATIONUNAVAIL},
        {"lineGetAgentCaps",
         [&] { return TSPI_lineGetAgentCaps(7, kLineBase, 0, caps.As<LINEAGENTCAPS>()); }, 0},
        {"lineGetAgentStatus",
         [&] { return TSPI_lineGetAgentStatus(8, kLineBase, 0, status.As<LINEAGENTSTATUS>()); }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), row.expected);
    }
    // Both refused list gathers wrote into this one buffer, and it still holds its canary from
    // byte 4 on.
    EXPECT_TRUE(list.UntouchedFrom(4));
    EXPECT_EQ(caps.As<LINEAGENTCAPS>()->dwFeatures, 0u);
    EXPECT_EQ(caps.As<LINEAGENTCAPS>()->dwStates, 0u);
    EXPECT_EQ(status.As<LINEAGENTSTATUS>()->dwState, static_cast<DWORD>(LINEAGENTSTATE_UNKNOWN));
    EXPECT_EQ(status.As<LINEAGENTSTATUS>()->dwNextState,
              static_cast<DWORD>(LINEAGENTSTATE_UNKNOWN));
    EXPECT_EQ(status.As<LINEAGENTSTATUS>()->dwAgentFeatures, 0u);
    // Refused requests and synchronous gathers must not send TAPI any asynchronous completion.
    EXPECT_EQ(recorder_.Count(tapi::IsKind(tapi::CallbackKind::AsyncCompletion)), 0u);
}

TEST_F(AgentFunctionsTest, AgentCapsByVersionAndBufferSize) {
    // Two extension IDs of 16 bytes each make the 32-byte list that follows the handler name.
    device_->AddAgentSpecificExtensionID({1, 2, 3, 4});
    device_->AddAgentSpecificExtensionID({5, 6, 7, 8});
    const std::u16string handler = provider_.GetProviderName();
    const DWORD handlerBytes = static_cast<DWORD>((handler.size() + 1) * 2);
    struct Row {
        DWORD version;
        DWORD fixed;
        DWORD total;
        LONG result;
    };
    // The handler name in UTF-16 with its NUL, rounded up to a multiple of 4, then the 32-byte ID
    // list: a 5-character name takes 12 bytes, so 72 + 12 = 84 and 84 + 32 = 116.
    const DWORD full72 = ((72 + handlerBytes + 3) & ~3u) + 32;
    const Row rows[] = {
        {TAPI_VERSION3_1, 72, 12, LINEERR_STRUCTURETOOSMALL},
        {TAPI_VERSION3_1, 72, 68, LINEERR_STRUCTURETOOSMALL},
        {TAPI_VERSION3_1, 72, 72, 0},
        {TAPI_VERSION3_1, 72, full72, 0},
        {TAPI_VERSION2_1, 56, 52, LINEERR_STRUCTURETOOSMALL},
        {TAPI_VERSION2_1, 56, 56, 0},
        {TAPI_VERSION2_1, 56, 1024, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << row.version << std::dec << " in " << row.total);
        // The negotiated version decides the fixed size the provider requires: 72 bytes at 3.1, 56
        // at 2.1.
        Line()->SetNegotiatedVersion(row.version);
        CanaryBuffer buffer(row.total);
        auto* caps = buffer.As<LINEAGENTCAPS>();
        ASSERT_EQ(TSPI_lineGetAgentCaps(0, kLineBase, 0, caps), row.result);
        // A refused buffer still learns the fixed size it needs, but only when it can hold the
        // three size DWORDs (12 bytes); nothing is written past that point, or past a smaller
        // buffer's end.
        if (row.result != 0) {
            if (row.total >= 12) {
                EXPECT_EQ(caps->dwNeededSize, row.fixed);
            }
            EXPECT_TRUE(buffer.UntouchedFrom(std::min<DWORD>(row.total, 12)));
            continue;
        }
        // The same formula as full72, with the fixed size taken from the row's version.
        const DWORD needed = ((row.fixed + handlerBytes + 3) & ~3u) + 32;
        EXPECT_EQ(caps->dwNeededSize, needed);
        EXPECT_EQ(caps->dwCapsVersion, row.version);
        EXPECT_EQ(caps->dwNumAgentExtensionIDs, 2u);
        EXPECT_TRUE(buffer.UntouchedFrom(std::max(row.total, caps->dwUsedSize)));
        // At version 3.1 the fixed part includes ProxyGUID, and its first byte keeps the canary.
        if (row.fixed == 72) {
            // The ProxyGUID is not written.
            const BYTE* guid = reinterpret_cast<const BYTE*>(&caps->ProxyGUID);
            EXPECT_EQ(guid[0], CanaryBuffer::kCanary);
        }
        // The variable part is all or nothing: the handler name and the ID list are written only
        // when the whole needed size fits; otherwise dwUsedSize stays at the fixed size and no ID
        // list is reported.
        if (row.total >= needed) {
            EXPECT_EQ(caps->dwUsedSize, needed);
            EXPECT_EQ(buffer.Text(caps->dwAgentHandlerInfoOffset, caps->dwAgentHandlerInfoSize),
                      handler + u'\0');
            ASSERT_EQ(caps->dwAgentExtensionIDListSize, 32u);
            // The two IDs make eight DWORDs; the first starts with 1 and the second ends with 8,
            // so they stay in the order they were added.
            DWORD ids[8];
            std::memcpy(ids,
                        reinterpret_cast<const BYTE*>(caps) + caps->dwAgentExtensionIDListOffset,
                        sizeof ids);
            EXPECT_EQ(ids[0], 1u);
            EXPECT_EQ(ids[7], 8u);
        } else {
            EXPECT_EQ(caps->dwUsedSize, row.fixed);
            EXPECT_EQ(caps->dwAgentExtensionIDListSize, 0u);
        }
    }
}

TEST_F(AgentFunctionsTest, AgentStatusGivesEntriesBeforeNamesAndCountsWhatIsLeftOut) {
    device_->AddAgentActivity({7, u"Lunch"});
    EnableAgentFeatures();
    // The activity must be a known one, 7, and the request is accepted under its own id, 1, so the
    // status reports activity 7 and its name.
    ASSERT_EQ(TSPI_lineSetAgentActivity(1, kLineBase, 0, 7), 1);
    Address()->SetAgentGroupList(AgentGroupList{{{1, 2, 3, 4}, u"Sales"}, {{5, 6, 7, 8}, u"Help"}});
    // "Lunch" in UTF-16 is 5 characters plus a NUL, 2 bytes each: 12.
    const DWORD activityBytes = 12;  // "Lunch" and its NUL
    // 56 fixed + 12 for the activity name + 48 for two group entries = 116.
    const DWORD entriesEnd = 56 + activityBytes + 48;
    // 116 + 12 for "Sales" + 10 for "Help" = 138, the size every successful call reports as
    // needed.
    const DWORD allNeeded = entriesEnd + 12 + 10;  // "Sales", then "Help" (each with its NUL)
    struct Row {
        const char* name;
        DWORD total;
        bool activity;
        bool entries;
        bool names;
    };
    const Row rows[] = {
        {"too small", 52, false, false, false},
        {"the fixed part", 56, false, false, false},
        {"fixed part, activity and entries", entriesEnd, true, true, false},
        {"everything", allNeeded, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CanaryBuffer buffer(row.total);
        auto* status = buffer.As<LINEAGENTSTATUS>();
        const LONG result = TSPI_lineGetAgentStatus(0, kLineBase, 0, status);
        // A buffer below the fixed part is refused, and it is told the fixed size, not the full
        // size.
        if (row.total < 56) {
            EXPECT_EQ(result, LINEERR_STRUCTURETOOSMALL);
            EXPECT_EQ(status->dwNeededSize, 56u);
            continue;
        }
        ASSERT_EQ(result, 0);
        EXPECT_EQ(status->dwNeededSize, allNeeded);
        // Both groups are counted even when their entries do not fit, so the caller can see what
        // was left out.
        EXPECT_EQ(status->dwNumEntries, 2u);
        EXPECT_EQ(status->dwActivityID, 7u);
        EXPECT_TRUE(buffer.UntouchedFrom(status->dwUsedSize));
        EXPECT_LE(status->dwUsedSize, row.total);
        EXPECT_EQ(status->dwActivitySize != 0, row.activity);
        // A part that did not fit is left out with its offset or size at zero; the rows set the
        // buffer sizes so that the activity, then the entries, then the names fit in that order.
        EXPECT_EQ(status->dwGroupListOffset != 0, row.entries);
        if (!row.entries) continue;
        LINEAGENTGROUPENTRY entries[2];
        std::memcpy(entries, reinterpret_cast<const BYTE*>(status) + status->dwGroupListOffset,
                    sizeof entries);
        EXPECT_EQ(entries[1].GroupID.dwGroupID4, 8u);
        EXPECT_EQ(entries[0].dwNameSize != 0, row.names);
        if (row.names) {
            EXPECT_EQ(buffer.Text(entries[0].dwNameOffset, entries[0].dwNameSize), u"Sales\0"s);
            EXPECT_EQ(buffer.Text(entries[1].dwNameOffset, entries[1].dwNameSize), u"Help\0"s);
            // When the names fit they count toward the group list's size: 48 for the entries plus
            // 12 + 10 for the names.
            EXPECT_EQ(status->dwGroupListSize, 48u + 12u + 10u);
        } else {
            EXPECT_EQ(status->dwGroupListSize, 48u);
        }
    }
}

TEST_F(AgentFunctionsTest, SetAgentStateChecksItsStatesAndItsCompletionFollowsTheRules) {
    EnableAgentFeatures();
    struct Row {
        const char* name;
        DWORD state;
        DWORD next;
        LONG result;
    };
    // All four are refused synchronously under the same id 9, since a refused request is never
    // started.
    const Row refused[] = {
        {"two bits", LINEAGENTSTATE_NOTREADY | LINEAGENTSTATE_READY, 0, LINEERR_INVALAGENTSTATE},
        {"not a valid state", LINEAGENTSTATE_BUSYACD, 0, LINEERR_INVALAGENTSTATE},
        {"next state of two bits", 0, 0x6, LINEERR_INVALAGENTSTATE},
        {"next state not valid", 0, LINEAGENTSTATE_BUSYACD, LINEERR_INVALAGENTSTATE},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SetState(9, row.state, row.next), row.result);
    }

    // Ready (the device has no agent groups: setting groups goes), next not ready.
    ASSERT_EQ(SetState(10, LINEAGENTSTATE_READY, LINEAGENTSTATE_NOTREADY), 10);
    AddressAgentData agent = Address()->GetAgentData();
    EXPECT_EQ(agent.state, static_cast<DWORD>(LINEAGENTSTATE_READY));
    EXPECT_EQ(agent.nextState, static_cast<DWORD>(LINEAGENTSTATE_NOTREADY));
    // The device has no agent groups, so once the agent is ready the set-group feature is
    // withdrawn.
    EXPECT_EQ(agent.features, kAllAgentFeatures & ~LINEAGENTFEATURE_SETAGENTGROUP);
    // TAPI hears of its own agent requests.
    EXPECT_EQ(recorder_.CompletionResults(10), std::vector<LONG>{0});

    // State 0 passes and is stored; next state 0 leaves the next state alone.
    ASSERT_EQ(SetState(11, 0, 0), 11);
    // State 0 is stored as given, while a next state of 0 keeps the next state set by the previous
    // request.
    agent = Address()->GetAgentData();
    EXPECT_EQ(agent.state, 0u);
    EXPECT_EQ(agent.nextState, static_cast<DWORD>(LINEAGENTSTATE_NOTREADY));

    // Logged off with group setting supported: no state or activity setting.
    ASSERT_EQ(SetState(12, LINEAGENTSTATE_LOGGEDOFF, 0), 12);
    EXPECT_EQ(
        Address()->GetAgentData().features,
        kAllAgentFeatures & ~(LINEAGENTFEATURE_SETAGENTSTATE | LINEAGENTFEATURE_SETAGENTACTIVITY));
    // Without the set-state feature, a state request is refused at once rather than queued.
    EXPECT_EQ(SetState(13, LINEAGENTSTATE_READY, 0), LINEERR_OPERATIONUNAVAIL);
}

TEST_F(AgentFunctionsTest, ALoggedOffAgentSetsItsStateAgainOnceItIsInAGroup) {
    EnableAgentFeatures();
    ASSERT_EQ(SetState(1, LINEAGENTSTATE_LOGGEDOFF, 0), 1);
    EXPECT_EQ(SetState(2, LINEAGENTSTATE_READY, 0), LINEERR_OPERATIONUNAVAIL);
    // Joining no group changes nothing; joining one gives the state back.
    struct Row {
        const char* name;
        std::vector<GroupListBuilder::Group> groups;
        bool stateSettable;
    };
    const Row rows[] = {
        {"no group", {}, false},
        {"one group", {{1, GroupListBuilder::Narrow("Sales")}}, true},
    };
    // Incremented before each use, so the rows send requests 11 and 12.
    DRV_REQUESTID id = 10;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // With no groups the list is just its header, with zero entries.
        std::vector<BYTE> list = GroupListBuilder::Build(row.groups);
        ++id;
        ASSERT_EQ(TSPI_lineSetAgentGroup(id, kLineBase, 0, GroupListBuilder::As(list)),
                  static_cast<LONG>(id));
        EXPECT_EQ(recorder_.CompletionResults(id), std::vector<LONG>{0});
        EXPECT_EQ((Address()->GetAgentData().features & LINEAGENTFEATURE_SETAGENTSTATE) != 0,
                  row.stateSettable);
    }
    // Once the agent is in a group, the state can be set again and completes under its own id.
    ASSERT_EQ(SetState(20, LINEAGENTSTATE_READY, 0), 20);
    EXPECT_EQ(Address()->GetAgentData().state, static_cast<DWORD>(LINEAGENTSTATE_READY));
    // Logged on again: activities can be set too.
    EXPECT_NE(Address()->GetAgentData().features & LINEAGENTFEATURE_SETAGENTACTIVITY, 0u);
}

TEST_F(AgentFunctionsTest, ActivityAndAgentSpecificNeedWhatTheDeviceKnows) {
    device_->AddAgentActivity({3, u"Break"});
    device_->AddAgentSpecificExtensionID({9, 9, 9, 9});
    EnableAgentFeatures();
    BYTE params[4] = {1, 2, 3, 4};
    // Activity 4 is unknown to the device; only activity 3 was added.
    EXPECT_EQ(TSPI_lineSetAgentActivity(1, kLineBase, 0, 4), LINEERR_INVALAGENTACTIVITY);
    EXPECT_EQ(TSPI_lineAgentSpecific(2, kLineBase, 0, 1, params, sizeof params),
              LINEERR_INVALPARAM);  // index equal to the number of extension ids
    // Index 0 is the one extension ID the device has, so the request is accepted under id 3.
    EXPECT_EQ(TSPI_lineAgentSpecific(3, kLineBase, 0, 0, params, sizeof params), 3);
    EXPECT_EQ(TSPI_lineSetAgentActivity(4, kLineBase, 0, 3), 4);
    EXPECT_EQ(Address()->GetAgentData().activityId, 3u);
    EXPECT_EQ(TSPI_lineSetAgentActivity(5, kLineBase, 3, 3), LINEERR_INVALADDRESSID)
        << "address id 3 of a line with one address";
}

TEST_F(AgentFunctionsTest, SetAgentGroupReadsNarrowAndWideNamesWithinTheList) {
    EnableAgentFeatures();
    // A narrow and a wide name in the same list; both must come back as the same UTF-16 text.
    std::vector<BYTE> good = GroupListBuilder::Build(
        {{1, GroupListBuilder::Narrow("Sales")}, {2, GroupListBuilder::Wide(u"Support")}});
    ASSERT_EQ(TSPI_lineSetAgentGroup(1, kLineBase, 0, GroupListBuilder::As(good)), 1);
    const AgentGroupList groups = Address()->GetAgentData().groups;
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, u"Sales");
    // Build puts the id into both the first and the fourth word of the GroupID, and the stored
    // group keeps the fourth.
    EXPECT_EQ(groups[0].groupId[3], 1u);
    EXPECT_EQ(groups[1].name, u"Support");

    struct Row {
        const char* name;
        std::function<void(std::vector<BYTE>&)> spoil;
        LONG result;
    };
    // Finds entry i at the place Build put it: straight after the header, at a stride of one
    // entry.
    const auto entry = [](std::vector<BYTE>& bytes, std::size_t index) {
        return reinterpret_cast<LINEAGENTGROUPENTRY*>(bytes.data() + sizeof(LINEAGENTGROUPLIST) +
                                                      index * sizeof(LINEAGENTGROUPENTRY));
    };
    // Each row spoils one field of a freshly built valid list, so each refusal is caused by that
    // one field alone.
    const Row rows[] = {
        {"shorter than its fixed part",
         [](std::vector<BYTE>& b) { GroupListBuilder::As(b)->dwTotalSize = 20; },
         LINEERR_STRUCTURETOOSMALL},
        {"more entries than the address takes",
         [](std::vector<BYTE>& b) { GroupListBuilder::As(b)->dwNumEntries = 3; },
         LINEERR_INVALAGENTGROUP},
        {"entries past the list's end",
         [](std::vector<BYTE>& b) { GroupListBuilder::As(b)->dwListOffset = 0xFFFFFFF0; },
         LINEERR_INVALAGENTGROUP},
        {"list part smaller than its entries",
         [](std::vector<BYTE>& b) { GroupListBuilder::As(b)->dwListSize = 30; },
         LINEERR_INVALAGENTGROUP},
        {"a name past the list's end",
         [&](std::vector<BYTE>& b) { entry(b, 1)->dwNameOffset = static_cast<DWORD>(b.size()); },
         LINEERR_INVALAGENTGROUP},
        {"a name whose size wraps",
         [&](std::vector<BYTE>& b) { entry(b, 1)->dwNameSize = 0xFFFFFFFE; },
         LINEERR_INVALAGENTGROUP},
        {"a wide name without its NUL", [&](std::vector<BYTE>& b) { entry(b, 1)->dwNameSize -= 2; },
         LINEERR_INVALAGENTGROUP},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rebuilt for every row, so one row's damage never carries into the next.
        std::vector<BYTE> list = GroupListBuilder::Build(
            {{1, GroupListBuilder::Narrow("Sales")}, {2, GroupListBuilder::Wide(u"Support")}});
        row.spoil(list);
        // The list's memory ends at its real size, so AddressSanitizer sees any read past it.
        std::vector<BYTE> exact(list.begin(), list.end());
        EXPECT_EQ(TSPI_lineSetAgentGroup(2, kLineBase, 0, GroupListBuilder::As(exact)), row.result);
    }
    // No list clears the groups.
    ASSERT_EQ(TSPI_lineSetAgentGroup(3, kLineBase, 0, nullptr), 3);
    EXPECT_TRUE(Address()->GetAgentData().groups.empty());
}

TEST_F(AgentFunctionsTest, ActivityAndGroupListsByBufferSize) {
    EnableAgentFeatures();
    CanaryBuffer empty(64);
    // With no activities the list is just its fixed part: no entries and no offset.
    ASSERT_EQ(TSPI_lineGetAgentActivityList(0, kLineBase, 0, empty.As<LINEAGENTACTIVITYLIST>()), 0);
    EXPECT_EQ(empty.As<LINEAGENTACTIVITYLIST>()->dwListOffset, 0u);
    EXPECT_EQ(empty.As<LINEAGENTACTIVITYLIST>()->dwNumEntries, 0u);

    device_->AddAgentActivity({1, u"Ready"});
    // An activity with an empty name still gets an entry, but no name bytes.
    device_->AddAgentActivity({2, u""});
    device_->AddAgentGroup({{4, 3, 2, 1}, u"Team"});
    struct Row {
        DWORD total;
        bool entries;
        bool names;
    };
    // 24 fixed + two 12-byte entries + 12 for "Ready" and its NUL = 60; the empty name adds
    // nothing.
    const DWORD activityNeeded = 24 + 24 + 12;
    for (const Row& row : {Row{20, false, false}, Row{24, false, false}, Row{48, true, false},
                           Row{activityNeeded, true, true}}) {
        SCOPED_TRACE(row.total);
        CanaryBuffer buffer(row.total);
        auto* list = buffer.As<LINEAGENTACTIVITYLIST>();
        const LONG result = TSPI_lineGetAgentActivityList(0, kLineBase, 0, list);
        // 20 is below the 24-byte fixed part; 24 fits only the fixed part, 48 adds the entries, 60
        // adds the name.
        if (row.total < 24) {
            EXPECT_EQ(result, LINEERR_STRUCTURETOOSMALL);
            continue;
        }
        ASSERT_EQ(result, 0);
        EXPECT_EQ(list->dwNeededSize, activityNeeded);
        // The offset is 24 even in the row with no entries, while dwListSize alone shows whether
        // they were written.
        EXPECT_EQ(list->dwListOffset, 24u);
        EXPECT_TRUE(buffer.UntouchedFrom(list->dwUsedSize));
        EXPECT_EQ(list->dwListSize != 0, row.entries);
        if (!row.entries) continue;
        LINEAGENTACTIVITYENTRY entries[2];
        std::memcpy(entries, reinterpret_cast<const BYTE*>(list) + 24, sizeof entries);
        EXPECT_EQ(entries[0].dwID, 1u);
        EXPECT_EQ(entries[1].dwNameSize, 0u);  // an empty name is not appended
        EXPECT_EQ(entries[0].dwNameSize != 0, row.names);
        if (row.names) {
            // 12 bytes are "Ready" and its NUL in UTF-16.
            EXPECT_EQ(buffer.Text(entries[0].dwNameOffset, 12), u"Ready\0"s);
        }
    }

    CanaryBuffer groups(256);
    ASSERT_EQ(TSPI_lineGetAgentGroupList(0, kLineBase, 0, groups.As<LINEAGENTGROUPLIST>()), 0);
    const auto* list = groups.As<LINEAGENTGROUPLIST>();
    EXPECT_EQ(list->dwNumEntries, 1u);
    // 24 fixed + one 24-byte entry + 10 for "Team" and its NUL in UTF-16 = 58.
    EXPECT_EQ(list->dwNeededSize, 24u + 24u + 10u);
    LINEAGENTGROUPENTRY entry{};
    // The single entry comes straight after the 24-byte fixed part.
    std::memcpy(&entry, reinterpret_cast<const BYTE*>(list) + 24, sizeof entry);
    EXPECT_EQ(entry.GroupID.dwGroupID1, 4u);
    EXPECT_EQ(groups.Text(entry.dwNameOffset, entry.dwNameSize), u"Team\0"s);
}

}  // namespace
}  // namespace vxtest
