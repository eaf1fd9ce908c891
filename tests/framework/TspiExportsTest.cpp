// Every kind of handle and id the TSPI exports take: null, forged, stale, wrong-kind and
// removed ones are refused with their error code, without touching the memory they name.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/CTSPIDevice.h"
#include "framework/LiveObjectTable.h"
#include "framework/UIDataBlock.h"
#include "tapi/Tspi.h"
#include "tapi/TapiStructs.h"
#include "tests/framework/FrameworkTestObjects.h"
#include "tests/support/ScopedMachineRoot.h"

namespace {

using vxtest::TestCall;
using vxtest::TestConnection;

// The ids are distinct so each id case names exactly one object: the live line, a line flagged
// removed, a phone, and a line whose last reference is dropped in the fixture's constructor; 99 is
// used elsewhere as an id nothing was made with.
constexpr DWORD kLineId = 10;
constexpr DWORD kRemovedLineId = 11;
constexpr DWORD kPhoneId = 12;
constexpr DWORD kStaleLineId = 13;
// Passed to device_.Init; the dialog-data test expects it back as the line's provider id, and the
// shutdown test expects TSPI_providerShutdown to refuse it because TSPI_providerInit was never
// called with it.
constexpr DWORD kProviderId = 77;

// One device holding two lines, a phone and two calls that stay alive for each test, plus one line
// and one call already released, so every export can be tried against live, flagged, stale and
// wrong-kind objects.
class TspiExportsTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the scoped machine root and the test provider
    // already exist when device_.Init runs here.
    TspiExportsTest() {
        device_.Init(kProviderId, kLineId, 0, 2, 1, nullptr, nullptr);
        line_ = NewConnection(CTSPIConnection::Kind::kLine, kLineId);
        removedLine_ = NewConnection(CTSPIConnection::Kind::kLine, kRemovedLineId);
        // A removed line stays alive and keeps its id: the handle exports and the full id check
        // refuse it, while the lookup-only id exports still find it.
        removedLine_->SetFlags(CTSPIConnection::kRemoved);
        phone_ = NewConnection(CTSPIConnection::Kind::kPhone, kPhoneId);
        call_ = NewCall(1);
        deletedCall_ = NewCall(2);
        // The call is still referenced; only the deleted flag makes every call export refuse it.
        deletedCall_->SetFlags(CTSPICallAppearance::kDeleted);

        // Stale: the last reference is gone. The line's memory is freed; the call's waits on
        // the deleted-call list.
        TestConnection* stale = NewConnection(CTSPIConnection::Kind::kLine, kStaleLineId);
        // The handle was recorded in handles_ before the release and is never erased, so As still
        // yields the handle this line was given, which lets the tests present a handle whose
        // object is gone.
        staleLine_ = stale;
        stale->Release();
        // The released call is not freed at once but, per the note above, sits on the deleted-call
        // list; its handle is still refused.
        TestCall* released = NewCall(3);
        staleCall_ = released;
        released->Release();
    }

    // The driver handle TAPI was given for the object made at that address, or, for anything
    // else, the address itself as a forged handle.
    template <typename Handle>
    Handle As(const void* address) const {
        // nullptr, &notAnObject_ and 0x10 were never registered, so they miss the map and pass
        // through unchanged as forged handles.
        const auto known = handles_.find(address);
        const std::uintptr_t value =
            known != handles_.end() ? static_cast<std::uintptr_t>(known->second)
                                    : reinterpret_cast<std::uintptr_t>(address);
        // A registered object yields its table handle rather than its address, so the exports
        // resolve handles through LiveObjectTable and never receive a raw pointer they could
        // dereference.
        return reinterpret_cast<Handle>(value);
    }
    // Drops the reference each live object was created with. The stale line and call are left out
    // because their last references were released in the constructor.
    ~TspiExportsTest() override {
        for (CTSPIBaseObject* object : {static_cast<CTSPIBaseObject*>(line_),
                                        static_cast<CTSPIBaseObject*>(removedLine_),
                                        static_cast<CTSPIBaseObject*>(phone_),
                                        static_cast<CTSPIBaseObject*>(call_),
                                        static_cast<CTSPIBaseObject*>(deletedCall_)}) {
            object->Release();
        }
    }

    // The connection is attached to device_ under deviceId, which is how the id-taking exports
    // find it; its handle is stored before the caller can release it, so it survives for As.
    TestConnection* NewConnection(CTSPIConnection::Kind kind, DWORD deviceId) {
        auto* connection = new TestConnection(kind);
        connection->Init(&device_, deviceId);
        handles_[connection] = LiveObjectTable::Instance().HandleOf(connection);
        return connection;
    }
    // The call is initialised with only an id and is put on no line or address; the call tests
    // rely on that for its live answers.
    TestCall* NewCall(DWORD callId) {
        auto* call = new TestCall;
        call->Init(callId);
        handles_[call] = LiveObjectTable::Instance().HandleOf(call);
        return call;
    }

    vxtest::ScopedMachineRoot root_;
    vxtest::TestProvider provider_;
    CTSPIDevice device_;
    TestConnection* line_;
    TestConnection* removedLine_;
    TestConnection* phone_;
    TestCall* call_;
    TestCall* deletedCall_;
    // Must never be dereferenced or released; it only feeds As and the handle cases.
    const void* staleLine_;  // freed: only its address is used
    const void* staleCall_;
    // Readable memory that was never registered with LiveObjectTable, so its address is a forged
    // handle the exports could read without crashing if they skipped the check.
    int notAnObject_ = 0;
    // Entries are never removed, so freed objects keep their handles here.
    std::map<const void*, LiveObjectTable::Handle> handles_;  // of every object made here
};

using LineExport = std::function<LONG(HDRVLINE)>;
using CallExport = std::function<LONG(HDRVCALL)>;
using DeviceIdExport = std::function<LONG(DWORD)>;

// One export under test: its name for SCOPED_TRACE, a wrapper that takes only the handle or id
// under test, and its answer once the check passes.
template <typename Export>
struct NamedExport {
    const char* name;
    Export call;
    LONG liveResult;  // for a live object of the right kind, with no addresses
};

// Those naming an address refuse its id: the test lines have no addresses.
std::vector<NamedExport<LineExport>> LineHandleExports() {
    // Each wrapper fills the other arguments with nulls or small constants, so a live line gets
    // past the handle check and then stops at a later check; the third field records which check
    // that is.
    return {
        {"lineClose", [](HDRVLINE h) { return TSPI_lineClose(h); }, LINEERR_OPERATIONUNAVAIL},
        {"lineConditionalMediaDetection",
         [](HDRVLINE h) { return TSPI_lineConditionalMediaDetection(h, 4, nullptr); },
         LINEERR_OPERATIONUNAVAIL},
        {"lineGetAddressID",
         [](HDRVLINE h) {
             DWORD id = 0;
             return TSPI_lineGetAddressID(h, &id, 1, u"100", 8);
         },
         LINEERR_OPERATIONUNAVAIL},
        {"lineGetAddressStatus", [](HDRVLINE h) { return TSPI_lineGetAddressStatus(h, 0, nullptr); },
         LINEERR_INVALADDRESSID},
        {"lineGetLineDevStatus", [](HDRVLINE h) { return TSPI_lineGetLineDevStatus(h, nullptr); },
         LINEERR_OPERATIONUNAVAIL},
        {"lineGetNumAddressIDs",
         [](HDRVLINE h) {
             // Starts at 99 so a success that leaves count unwritten fails; count is checked only
             // on success because a refusal need not touch it.
             DWORD count = 99;
             const LONG result = TSPI_lineGetNumAddressIDs(h, &count);
             if (result == 0) {
                 EXPECT_EQ(count, 0u);
             }
             return result;
         },
         0},
        {"lineMakeCall",
         [](HDRVLINE h) {
             // Null so the export has a place for a new call handle; only the returned code is
             // compared.
             HDRVCALL call = nullptr;
             return TSPI_lineMakeCall(1, h, nullptr, &call, u"200", 0, nullptr);
         },
         LINEERR_OPERATIONUNAVAIL},
        {"linePickup",
         [](HDRVLINE h) {
             HDRVCALL call = nullptr;
             return TSPI_linePickup(1, h, 0, nullptr, &call, nullptr, nullptr);
         },
         LINEERR_INVALADDRESSID},
        {"lineSetDefaultMediaDetection",
         [](HDRVLINE h) { return TSPI_lineSetDefaultMediaDetection(h, 4); },
         LINEERR_OPERATIONUNAVAIL},
        {"lineSetStatusMessages", [](HDRVLINE h) { return TSPI_lineSetStatusMessages(h, 0, 0); },
         LINEERR_OPERATIONUNAVAIL},
        {"lineGetID (address)",
         [](HDRVLINE h) { return TSPI_lineGetID(h, 0, nullptr, 2, nullptr, u"tapi/line", nullptr); },
         LINEERR_INVALADDRESSID},
    };
}

// Each call export with its answer for the live test call, a call on no address whose
// features are none.
std::vector<NamedExport<CallExport>> CallHandleExports() {
    // Most call operations fail past the handle check; lineCloseCall, lineGetCallAddressID and
    // lineSetAppSpecific succeed, the two null-pointer reads give LINEERR_INVALPOINTER, and media
    // mode 4 gives LINEERR_INVALMEDIAMODE.
    constexpr LONG kUnavail = LINEERR_OPERATIONUNAVAIL;
    return {
        {"lineAnswer", [](HDRVCALL h) { return TSPI_lineAnswer(1, h, nullptr, 0); }, kUnavail},
        {"lineCloseCall", [](HDRVCALL h) { return TSPI_lineCloseCall(h); }, 0},
        {"lineDrop", [](HDRVCALL h) { return TSPI_lineDrop(1, h, nullptr, 0); }, kUnavail},
        {"lineGetCallAddressID",
         [](HDRVCALL h) {
             DWORD id = 0;
             return TSPI_lineGetCallAddressID(h, &id);
         },
         0},
        {"lineGetCallInfo", [](HDRVCALL h) { return TSPI_lineGetCallInfo(h, nullptr); },
         LINEERR_INVALPOINTER},
        {"lineGetCallStatus", [](HDRVCALL h) { return TSPI_lineGetCallStatus(h, nullptr); },
         LINEERR_INVALPOINTER},
        {"lineHold", [](HDRVCALL h) { return TSPI_lineHold(1, h); }, kUnavail},
        {"lineMonitorMedia", [](HDRVCALL h) { return TSPI_lineMonitorMedia(h, 4); }, kUnavail},
        {"lineSetAppSpecific", [](HDRVCALL h) { return TSPI_lineSetAppSpecific(h, 5); }, 0},
        {"lineSetCallData", [](HDRVCALL h) { return TSPI_lineSetCallData(1, h, nullptr, 0); },
         kUnavail},
        {"lineSetCallParams",
         [](HDRVCALL h) { return TSPI_lineSetCallParams(1, h, 1, 0, 0, nullptr); }, kUnavail},
        {"lineSetMediaMode", [](HDRVCALL h) { return TSPI_lineSetMediaMode(h, 4); },
         LINEERR_INVALMEDIAMODE},
        {"lineUnhold", [](HDRVCALL h) { return TSPI_lineUnhold(1, h); }, kUnavail},
    };
}

TEST_F(TspiExportsTest, LineHandlesAreCheckedByEveryLineExport) {
    // A sentinel, not a result: the loop replaces it with the export's own liveResult, so it must
    // differ from every error code in the table.
    constexpr LONG kLiveResult = 1;  // stands for the export's own answer to a live line
    struct Case {
        const char* name;
        const void* handle;
        LONG result;
    };
    // Besides the bad-address cases, "removed" is live but flagged, and "phone" and "call" are
    // live objects of the wrong kind, so the kind check and the removed flag are each tested apart
    // from the table lookup.
    const Case cases[] = {
        {"live line", line_, kLiveResult},
        {"null", nullptr, LINEERR_INVALLINEHANDLE},
        {"forged (stack)", &notAnObject_, LINEERR_INVALLINEHANDLE},
        {"forged (unmapped)", reinterpret_cast<const void*>(0x10), LINEERR_INVALLINEHANDLE},
        {"stale", staleLine_, LINEERR_INVALLINEHANDLE},
        {"removed", removedLine_, LINEERR_INVALLINEHANDLE},
        {"phone", phone_, LINEERR_INVALLINEHANDLE},
        {"call", call_, LINEERR_INVALLINEHANDLE},
    };
    // Every export meets every case: 11 exports by 8 handles gives 88 checks, each traced with the
    // pair that produced it.
    for (const auto& [name, call, liveResult] : LineHandleExports()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << name << " with " << c.name);
            EXPECT_EQ(call(As<HDRVLINE>(c.handle)), c.result == kLiveResult ? liveResult : c.result);
        }
    }
}

TEST_F(TspiExportsTest, CallHandlesAreCheckedByEveryCallExport) {
    struct Case {
        const char* name;
        const void* handle;
        LONG result;
    };
    // Same sentinel as in the line test, replaced by each call export's liveResult.
    constexpr LONG kLiveResult = 1;  // stands for the export's own answer to a live call
    const Case cases[] = {
        {"live call", call_, kLiveResult},
        {"null", nullptr, LINEERR_INVALCALLHANDLE},
        {"forged (stack)", &notAnObject_, LINEERR_INVALCALLHANDLE},
        {"forged (unmapped)", reinterpret_cast<const void*>(0x10), LINEERR_INVALCALLHANDLE},
        {"released, waiting for deletion", staleCall_, LINEERR_INVALCALLHANDLE},
        {"marked deleted", deletedCall_, LINEERR_INVALCALLHANDLE},
        {"line", line_, LINEERR_INVALCALLHANDLE},
        {"phone", phone_, LINEERR_INVALCALLHANDLE},
    };
    // 13 call exports by 8 handles gives 104 checks; the call test does not include a removed
    // line, but does include live line and phone handles in the call slot.
    for (const auto& [name, call, liveResult] : CallHandleExports()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << name << " with " << c.name);
            EXPECT_EQ(call(As<HDRVCALL>(c.handle)), c.result == kLiveResult ? liveResult : c.result);
        }
    }
}

TEST_F(TspiExportsTest, LineDeviceIdsAreCheckedByCapabilityOpenAndAgentExports) {
    constexpr LONG kUnavail = LINEERR_OPERATIONUNAVAIL;
    constexpr LONG kNoAddress = LINEERR_INVALADDRESSID;  // the test lines have no addresses
    // Capability and open exports make the full check, which refuses a removed line as well as
    // unknown, stale and phone ids.
    const std::vector<NamedExport<DeviceIdExport>> fullCheck = {
        {"lineGetDevCaps", [](DWORD id) { return TSPI_lineGetDevCaps(id, 0x00030001, 0, nullptr); },
         kUnavail},
        {"lineGetAddressCaps",
         [](DWORD id) { return TSPI_lineGetAddressCaps(id, 0, 0x00030001, 0, nullptr); },
         kNoAddress},
        {"lineOpen",
         [](DWORD id) {
             // Preset to a non-null value so an export that refuses without writing the handle
             // fails the check below; since lineOpen fails even for the live line, the check runs
             // for every case.
             auto handle = reinterpret_cast<HDRVLINE>(0x1);
             const LONG result = TSPI_lineOpen(id, nullptr, &handle, 0x00030001, nullptr);
             EXPECT_EQ(handle, nullptr) << "a refused open leaves the handle null";
             return result;
         },
         kUnavail},
    };
    // These 20 agent exports only look the id up, so a removed line still gets through to their
    // later checks. Those taking address 0 answer LINEERR_INVALADDRESSID because the fixture's
    // lines have no addresses: 0 is not below a count of 0.
    const std::vector<NamedExport<DeviceIdExport>> lookupOnly = {
        {"lineAgentSpecific", [](DWORD id) { return TSPI_lineAgentSpecific(1, id, 0, 0, nullptr, 0); },
         kNoAddress},
        {"lineCreateAgent",
         [](DWORD id) { return TSPI_lineCreateAgent(1, id, nullptr, nullptr, nullptr, nullptr, nullptr); },
         kUnavail},
        {"lineCreateAgentSession",
         [](DWORD id) { return TSPI_lineCreateAgentSession(1, id, nullptr, nullptr, nullptr, nullptr, 0); },
         kUnavail},
        {"lineGetAgentActivityList",
         [](DWORD id) { return TSPI_lineGetAgentActivityList(1, id, 0, nullptr); }, kNoAddress},
        {"lineGetAgentCaps", [](DWORD id) { return TSPI_lineGetAgentCaps(1, id, 0, nullptr); },
         kNoAddress},
        {"lineGetAgentGroupList", [](DWORD id) { return TSPI_lineGetAgentGroupList(1, id, 0, nullptr); },
         kNoAddress},
        {"lineGetAgentInfo", [](DWORD id) { return TSPI_lineGetAgentInfo(1, id, nullptr, nullptr); },
         kUnavail},
        {"lineGetAgentSessionInfo",
         [](DWORD id) { return TSPI_lineGetAgentSessionInfo(1, id, nullptr, nullptr); }, kUnavail},
        {"lineGetAgentSessionList",
         [](DWORD id) { return TSPI_lineGetAgentSessionList(1, id, nullptr, nullptr); }, kUnavail},
        {"lineGetAgentStatus", [](DWORD id) { return TSPI_lineGetAgentStatus(1, id, 0, nullptr); },
         kNoAddress},
        {"lineGetGroupList", [](DWORD id) { return TSPI_lineGetGroupList(1, id, nullptr); }, kUnavail},
        {"lineGetQueueInfo", [](DWORD id) { return TSPI_lineGetQueueInfo(1, id, 0, nullptr); },
         kUnavail},
        {"lineGetQueueList", [](DWORD id) { return TSPI_lineGetQueueList(1, id, nullptr, nullptr); },
         kUnavail},
        {"lineSetAgentActivity", [](DWORD id) { return TSPI_lineSetAgentActivity(1, id, 0, 0); },
         kNoAddress},
        {"lineSetAgentGroup", [](DWORD id) { return TSPI_lineSetAgentGroup(1, id, 0, nullptr); },
         kNoAddress},
        {"lineSetAgentMeasurementPeriod",
         [](DWORD id) { return TSPI_lineSetAgentMeasurementPeriod(1, id, nullptr, 0); }, kUnavail},
        {"lineSetAgentSessionState",
         [](DWORD id) { return TSPI_lineSetAgentSessionState(1, id, nullptr, 0, 0); }, kUnavail},
        {"lineSetAgentState", [](DWORD id) { return TSPI_lineSetAgentState(1, id, 0, 0, 0); },
         kNoAddress},
        {"lineSetAgentStateEx", [](DWORD id) { return TSPI_lineSetAgentStateEx(1, id, nullptr, 0, 0); },
         kUnavail},
        {"lineSetQueueMeasurementPeriod",
         [](DWORD id) { return TSPI_lineSetQueueMeasurementPeriod(1, id, 0, 0); }, kUnavail},
    };
    struct Case {
        const char* name;
        DWORD deviceId;
        bool passesFullCheck;
        bool passesLookup;
    };
    const Case cases[] = {
        {"line", kLineId, true, true},
        {"unknown", 99, false, false},
        {"stale", kStaleLineId, false, false},
        {"phone", kPhoneId, false, false},
        {"removed line", kRemovedLineId, false, true},
    };
    // Each of the 5 cases runs through all 23 exports, 115 checks, with the expected code picked
    // by which kind of check the export makes.
    for (const Case& c : cases) {
        for (const auto& [name, call, liveResult] : fullCheck) {
            SCOPED_TRACE(testing::Message() << name << " with " << c.name);
            EXPECT_EQ(call(c.deviceId), c.passesFullCheck ? liveResult : LINEERR_BADDEVICEID);
        }
        for (const auto& [name, call, liveResult] : lookupOnly) {
            SCOPED_TRACE(testing::Message() << name << " with " << c.name);
            EXPECT_EQ(call(c.deviceId), c.passesLookup ? liveResult : LINEERR_BADDEVICEID);
        }
    }
}

TEST_F(TspiExportsTest, AddressIdsAreIndexesBelowTheLinesAddressCount) {
    // With two addresses, valid ids are 0 and 1: id 2 equals the count and is refused, and
    // 0xFFFFFFFF checks the top of the range is refused rather than wrapped.
    line_->addressCount = 2;
    const HDRVLINE hdLine = As<HDRVLINE>(line_);
    // lineGetAddressCaps and the agent exports reach the line through kLineId, the others through
    // hdLine, so both routes apply the same bound.
    const std::vector<std::pair<const char*, DeviceIdExport>> exports = {
        {"lineGetAddressCaps",
         [](DWORD address) { return TSPI_lineGetAddressCaps(kLineId, address, 0x00030001, 0, nullptr); }},
        {"lineGetAddressStatus",
         [&](DWORD address) { return TSPI_lineGetAddressStatus(hdLine, address, nullptr); }},
        {"linePickup",
         [&](DWORD address) {
             HDRVCALL call = nullptr;
             return TSPI_linePickup(1, hdLine, address, nullptr, &call, nullptr, nullptr);
         }},
        {"lineGetID (address)",
         [&](DWORD address) {
             return TSPI_lineGetID(hdLine, address, nullptr, LINECALLSELECT_ADDRESS, nullptr,
                                   u"tapi/line", nullptr);
         }},
        {"lineSetAgentState",
         [](DWORD address) { return TSPI_lineSetAgentState(1, kLineId, address, 0, 0); }},
        {"lineGetAgentCaps",
         [](DWORD address) { return TSPI_lineGetAgentCaps(1, kLineId, address, nullptr); }},
    };
    struct Case {
        DWORD addressId;
        LONG result;
    };
    // Past the checks, the address operations answer LINEERR_OPERATIONUNAVAIL.
    const Case cases[] = {{0, LINEERR_OPERATIONUNAVAIL},
                          {1, LINEERR_OPERATIONUNAVAIL},
                          {2, LINEERR_INVALADDRESSID},
                          {0xFFFFFFFF, LINEERR_INVALADDRESSID}};
    for (const auto& [name, call] : exports) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << name << " with address " << c.addressId);
            EXPECT_EQ(call(c.addressId), c.result);
        }
    }
    // The count written is the addressCount set above, 2; a null out pointer is refused with
    // LINEERR_INVALPOINTER.
    DWORD count = 0;
    EXPECT_EQ(TSPI_lineGetNumAddressIDs(hdLine, &count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(TSPI_lineGetNumAddressIDs(hdLine, nullptr), LINEERR_INVALPOINTER);
}

TEST_F(TspiExportsTest, CreatedDevicesMoveToTheirNewIds) {
    struct Refusal {
        const char* name;
        bool phone;
        DWORD temporaryId;
        LONG result;
    };
    // A temporary id must name a live device of the requested kind: unknown, stale and wrong-kind
    // ids are all refused with the error of the kind asked for.
    const Refusal refusals[] = {
        {"unknown line", false, 99, LINEERR_BADDEVICEID},
        {"stale line", false, kStaleLineId, LINEERR_BADDEVICEID},
        {"phone as line", false, kPhoneId, LINEERR_BADDEVICEID},
        {"line as phone", true, kLineId, PHONEERR_BADDEVICEID},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.phone ? provider_.providerCreatePhoneDevice(r.temporaryId, 30)
                          : provider_.providerCreateLineDevice(r.temporaryId, 30),
                  r.result);
    }
    // No refusal may leave the new id 30 registered for either kind.
    EXPECT_EQ(provider_.GetLineByDeviceID(30), nullptr);
    EXPECT_EQ(provider_.GetPhoneByDeviceID(30), nullptr);

    // Moving the line to 20 frees its old id: lookups and id exports at kLineId fail, while
    // lineGetDevCaps at 20 gets past the id check to LINEERR_OPERATIONUNAVAIL.
    ASSERT_EQ(provider_.providerCreateLineDevice(kLineId, 20), 0);
    EXPECT_EQ(line_->GetDeviceID(), 20u);
    EXPECT_EQ(provider_.GetLineByDeviceID(20), line_);
    EXPECT_EQ(provider_.GetLineByDeviceID(kLineId), nullptr);
    EXPECT_EQ(TSPI_lineGetDevCaps(20, 0x00030001, 0, nullptr), LINEERR_OPERATIONUNAVAIL);
    EXPECT_EQ(TSPI_lineGetDevCaps(kLineId, 0x00030001, 0, nullptr), LINEERR_BADDEVICEID);

    ASSERT_EQ(provider_.providerCreatePhoneDevice(kPhoneId, 21), 0);
    EXPECT_EQ(provider_.GetPhoneByDeviceID(21), phone_);
    EXPECT_EQ(provider_.GetPhoneByDeviceID(kPhoneId), nullptr);
}

TEST_F(TspiExportsTest, LineGetIdSelectsTheObjectAndLowersTheClass) {
    // Four bytes whose first is kLineId (10); after a success the same byte must appear at the
    // start of the returned string.
    const BYTE data[] = {kLineId, 0, 0, 0};
    ASSERT_TRUE(provider_.AddDeviceClass(line_->DeviceClasses(), u"tapi/line", data));
    ASSERT_TRUE(provider_.AddDeviceClass(call_->DeviceClasses(), u"tapi/line", data));
    // A 64-byte VARSTRING with dwTotalSize set, reused by every case.
    std::vector<BYTE> memory(64, 0);
    auto* target = reinterpret_cast<VARSTRING*>(memory.data());
    target->dwTotalSize = static_cast<DWORD>(memory.size());

    struct Case {
        const char* name;
        const void* line;
        const void* call;
        DWORD select;
        const char16_t* deviceClass;
        LONG result;
    };
    // "TAPI/Line" and "tapi/LINE" both match the class registered as "tapi/line", so the class
    // name is compared without regard to case; a null or unregistered class is refused.
    const Case cases[] = {
        {"line", line_, nullptr, LINECALLSELECT_LINE, u"TAPI/Line", 0},
        {"call", nullptr, call_, LINECALLSELECT_CALL, u"tapi/LINE", 0},
        {"unknown class", line_, nullptr, LINECALLSELECT_LINE, u"comm", LINEERR_INVALDEVICECLASS},
        {"null class", line_, nullptr, LINECALLSELECT_LINE, nullptr, LINEERR_INVALDEVICECLASS},
        {"stale line", staleLine_, nullptr, LINECALLSELECT_LINE, u"tapi/line",
         LINEERR_INVALLINEHANDLE},
        {"stale call", nullptr, staleCall_, LINECALLSELECT_CALL, u"tapi/line",
         LINEERR_INVALCALLHANDLE},
        {"line as call", nullptr, line_, LINECALLSELECT_CALL, u"tapi/line",
         LINEERR_INVALCALLHANDLE},
        {"select device id", line_, call_, LINECALLSELECT_DEVICEID, u"tapi/line",
         LINEERR_INVALPARAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before every call so the success check reads this case's output and not a
        // previous case's.
        target->dwNeededSize = target->dwUsedSize = target->dwStringSize = 0;
        EXPECT_EQ(TSPI_lineGetID(As<HDRVLINE>(c.line), 0, As<HDRVCALL>(c.call), c.select, target,
                                 c.deviceClass, nullptr),
                  c.result);
        if (c.result == 0) {
            EXPECT_EQ(target->dwStringSize, 4u);
            EXPECT_EQ(memory[target->dwStringOffset], kLineId);
        }
    }
}

TEST_F(TspiExportsTest, GenericDialogDataAnswersTheUserInterfaceRequests) {
    struct Case {
        const char* name;
        DWORD_PTR objectId;
        DWORD objectType;
        DWORD size;
        DWORD code;
        LONG result;
        UIDataBlock answer;
    };
    // For the get codes with size 8 the handler rewrites the block with the answer code and value;
    // unknown or wrong-kind ids leave it as sent, and the "other size" and "other code" cases show
    // those requests reach the line or phone unchanged.
    const Case cases[] = {
        {"permanent line id", kLineId, TUISPIDLL_OBJECT_LINEID, 8, UIDATA_GET_PERMANENT_ID, 0,
         {UIDATA_PERMANENT_ID, TestConnection::kPermanentId}},
        {"provider id of a line", kLineId, TUISPIDLL_OBJECT_LINEID, 8, UIDATA_GET_PROVIDER_ID, 0,
         {UIDATA_PROVIDER_ID, kProviderId}},
        {"permanent phone id", kPhoneId, TUISPIDLL_OBJECT_PHONEID, 8, UIDATA_GET_PERMANENT_ID, 0,
         {UIDATA_PERMANENT_ID, TestConnection::kPermanentId}},
        {"unknown line id", 99, TUISPIDLL_OBJECT_LINEID, 8, UIDATA_GET_PERMANENT_ID,
         LINEERR_BADDEVICEID, {UIDATA_GET_PERMANENT_ID, 0}},
        {"removed line id", kRemovedLineId, TUISPIDLL_OBJECT_LINEID, 8, UIDATA_GET_PERMANENT_ID,
         LINEERR_BADDEVICEID, {UIDATA_GET_PERMANENT_ID, 0}},
        {"phone id as line id", kPhoneId, TUISPIDLL_OBJECT_LINEID, 8, UIDATA_GET_PERMANENT_ID,
         LINEERR_BADDEVICEID, {UIDATA_GET_PERMANENT_ID, 0}},
        {"unknown phone id", kLineId, TUISPIDLL_OBJECT_PHONEID, 8, UIDATA_GET_PERMANENT_ID,
         PHONEERR_BADDEVICEID, {UIDATA_GET_PERMANENT_ID, 0}},
        {"other size goes to the line, which accepts it", kLineId, TUISPIDLL_OBJECT_LINEID, 4,
         UIDATA_GET_PERMANENT_ID, 0, {UIDATA_GET_PERMANENT_ID, 0}},
        {"other code goes to the line, which accepts it", kLineId, TUISPIDLL_OBJECT_LINEID, 8,
         0x1234, 0, {0x1234, 0}},
        {"other code goes to the phone, which accepts it", kPhoneId, TUISPIDLL_OBJECT_PHONEID, 8,
         0x1234, 0, {0x1234, 0}},
        {"a dialog instance that is not open", 0x1234, TUISPIDLL_OBJECT_DIALOGINSTANCE, 8, 0,
         LINEERR_INVALPARAM, {0, 0}},
        {"unknown provider id", 78, TUISPIDLL_OBJECT_PROVIDERID, 8, 0, -7, {0, 0}},
        {"unknown object type", kLineId, 9, 8, UIDATA_GET_PERMANENT_ID, LINEERR_INVALPARAM,
         {UIDATA_GET_PERMANENT_ID, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The block starts as {code, 0}, so an expected answer equal to that means the block was
        // left as the request.
        UIDataBlock block{c.code, 0};
        EXPECT_EQ(TSPI_providerGenericDialogData(c.objectId, c.objectType, &block, c.size),
                  c.result);
        EXPECT_EQ(block.dwCode, c.answer.dwCode);
        EXPECT_EQ(block.dwValue, c.answer.dwValue);
    }
}

TEST_F(TspiExportsTest, ProviderInitAndShutdownKeepToTheirProviderIds) {
    // device_.Init does not count as TSPI_providerInit, so kProviderId has no started device to
    // shut down.
    EXPECT_EQ(TSPI_providerShutdown(0x00030001, kProviderId), LINEERR_NODEVICE)
        << "a device TAPI never started is not the provider's to shut down";
    // Provider id 1 is started here so the dialog-data and shutdown calls below have a device to
    // act on.
    ASSERT_EQ(TSPI_providerInit(0x00030001, 1, 0, 0, 0, 0, nullptr, nullptr), 0);
    UIDataBlock block{0, 0};
    EXPECT_EQ(TSPI_providerGenericDialogData(1, TUISPIDLL_OBJECT_PROVIDERID, &block, 8), 0)
        << "the device's own dialog data is accepted";
    EXPECT_EQ(TSPI_providerShutdown(0x00030001, 1), 0);
    // The first shutdown removed the device, so a second one for the same id finds nothing.
    EXPECT_EQ(TSPI_providerShutdown(0x00030001, 1), LINEERR_NODEVICE);
}

// Configure, install and remove are refused whatever the window.
TEST_F(TspiExportsTest, ProviderDialogsAreUnavailable) {
    EXPECT_EQ(TSPI_providerConfig(nullptr, 1), LINEERR_OPERATIONUNAVAIL);
    EXPECT_EQ(TSPI_providerInstall(nullptr, 1), LINEERR_OPERATIONUNAVAIL);
    EXPECT_EQ(TSPI_providerRemove(nullptr, 1), LINEERR_OPERATIONUNAVAIL);
}

TEST_F(TspiExportsTest, LineNegotiationGoesToTheLine) {
    DWORD version = 0;
    // Both ends of 0x00020000 to 0x00020002 are accepted and the highest, 0x00020002, is agreed,
    // returned and kept on the line.
    EXPECT_EQ(TSPI_lineNegotiateTSPIVersion(kLineId, 0x00020000, 0x00020002, &version), 0);
    EXPECT_EQ(version, 0x00020002u);
    EXPECT_EQ(line_->GetNegotiatedVersion(), 0x00020002u);
    // No version in 0x00030002 to 0x00040000 is agreed, so negotiation fails with
    // LINEERR_INCOMPATIBLEAPIVERSION.
    EXPECT_EQ(TSPI_lineNegotiateTSPIVersion(kLineId, 0x00030002, 0x00040000, &version),
              LINEERR_INCOMPATIBLEAPIVERSION);
    // A stale line id and a phone id are refused before any version is looked at.
    EXPECT_EQ(TSPI_lineNegotiateTSPIVersion(kStaleLineId, 0x00020000, 0x00030001, &version),
              LINEERR_BADDEVICEID);
    EXPECT_EQ(TSPI_lineNegotiateTSPIVersion(kPhoneId, 0x00020000, 0x00030001, &version),
              LINEERR_BADDEVICEID);
}

}  // namespace
