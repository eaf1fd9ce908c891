// The device's agent-proxy link: the announcements of its agent-capable lines, the reader thread
// that serves the proxy's requests through the TSPI exports, the answers and the agent events.
//
// Locks: the link's mutex guards the channel pointer, the reader thread, the stopping flag and
// the functions the requests run; the outstanding-records mutex guards the proxy's unanswered
// requests.
// Both are leaves: nothing else is taken while either is held, and the channel (whose named
// semaphores are waited for, bounded) is used on a copy of its pointer with neither held.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "framework/AgentProxyFunctions.h"
#include "framework/AgentProxyRecord.h"
#include "framework/CAgentProxyChannel.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"
#include "framework/Trace.h"
#include "platform/NamedObjects.h"
#include "platform/Thread.h"
#include "tapi/Tapi.h"
#include "tapi/Tspi.h"

using namespace agent_proxy;

namespace {

// A proxy request answered when its request completes. Its function runs on the reader thread
// while the completion may come on any thread, even before the function has returned: the
// record waits here once the function has filled it, and a completion that comes first waits
// for the record. Whichever comes second sends the answer.
struct OutstandingProxyRequest {
    // Moved in by FinishProxyRequest once the function returns pending, and moved out by
    // ProxyResponse, which takes it only when running is false.
    std::vector<BYTE> record;    // as the function left it; empty while it runs
    bool running = true;         // the function is still running
    // Set only by ProxyResponse, and at most once; FinishProxyRequest answers with it as soon as
    // the function returns pending.
    std::optional<LONG> result;  // a completion that came while the function ran
};

}  // namespace

// The whole link state sits behind a pointer with a custom deleter, so the header can name the
// type without defining it. NewAgentProxyLink makes it and AgentProxyLinkDeleter deletes it, both
// defined below where the type is complete.
struct CTSPIDevice::AgentProxyLink {
    std::mutex mutex;                             // a leaf
    std::shared_ptr<CAgentProxyChannel> channel;  // guarded by mutex
    platform::Thread thread;                      // started under mutex
    bool stopping = false;                        // guarded by mutex
    AgentProxyFunctions functions;                // guarded by mutex
    // Set by StopAgentProxy. The reader passes it to the channel's Read and to its pause, so both
    // return early once it is set.
    platform::StopSignal stop;

    std::mutex outstandingMutex;                           // a leaf
    std::map<DWORD, OutstandingProxyRequest> outstanding;  // guarded by outstandingMutex
    // The low 30 bits of the last id that ReserveProxyRequestId handed out. It wraps back past 0,
    // which is skipped.
    DWORD counter = 0;                                     // guarded by outstandingMutex

    // Returns a copy of the shared pointer. Callers then use the channel with no lock held, and it
    // stays alive for them even when StopAgentProxy or the reader resets the link's pointer
    // meanwhile.
    std::shared_ptr<CAgentProxyChannel> Channel() {
        const std::lock_guard lock(mutex);
        return channel;
    }
    // A copy for one request, so a concurrent SetAgentProxyFunctions cannot change the functions
    // under a request that is running.
    AgentProxyFunctions Functions() {
        const std::lock_guard lock(mutex);
        return functions;
    }
};

void CTSPIDevice::AgentProxyLinkDeleter::operator()(AgentProxyLink* link) const { delete link; }

CTSPIDevice::AgentProxyLink* CTSPIDevice::NewAgentProxyLink() { return new AgentProxyLink; }

namespace {

constexpr DWORD kLineAgentStatusMessage = 22;  // LINE_AGENTSTATUS
// Byte offsets in the event record of its message, address, status bits and value, one DWORD
// apart. The announcement record keeps its request mask at the same offset as the message.
constexpr std::size_t kEventMessageOffset = 100;
constexpr std::size_t kEventAddressOffset = 104;
constexpr std::size_t kEventBitsOffset = 108;
constexpr std::size_t kEventValueOffset = 112;
constexpr std::size_t kAnnouncementMaskOffset = 100;
// Agent caps and agent status requests are always accepted.
constexpr DWORD kAlwaysAcceptedRequests = 0x18;

// Given to each channel that EnableAgentProxy makes, so the channel's own problems appear in the
// problems trace.
void TraceQueueProblem(std::u16string_view problem) {
    Trace(trace_level::kProblems, u"AgentProxy: %s\n", problem);
}

// A record of the proxy as this provider reads it: fields only within its own bytes.
class ProxyRecord {
public:
    // Keeps a reference, not a copy. The vector must outlive the wrapper, and the pointers that At
    // and SizedStruct return stay valid only while the vector is neither resized nor moved from.
    explicit ProxyRecord(std::vector<BYTE>& bytes) : bytes_(bytes) {}

    std::size_t Size() const { return bytes_.size(); }
    // A field that does not fit in the record reads as 0, so a short record is never read past its
    // end. Branches that need real values check Holds first.
    DWORD Field(std::size_t offset) const { return FieldAt(bytes_, offset).value_or(0); }
    // The subtraction comes after the first test so that offset plus size cannot overflow. With
    // 100 bytes, offset 96 and size 8, 100 - 96 = 4 < 8 gives false. The 64-bit size takes any
    // DWORD total unchanged.
    bool Holds(std::size_t offset, std::uint64_t size) const {
        return offset <= bytes_.size() && bytes_.size() - offset >= size;
    }
    // The structure at `offset` whose first field is its dwTotalSize, when that size lies within
    // the record (so nothing filled or read through it passes the record's end) and holds at
    // least `fixedSize`.
    template <typename Struct>
    Struct* SizedStruct(std::size_t offset, std::size_t fixedSize) {
        if (!Holds(offset, sizeof(DWORD))) return nullptr;
        const DWORD total = Field(offset);
        // The size must at least cover its own field and the caller's fixed part, and the whole
        // structure must fit. With a 150-byte record and offset 132, a total of 20 fails because
        // only 18 bytes remain.
        if (total < std::max<std::size_t>(fixedSize, sizeof(DWORD)) || !Holds(offset, total)) {
            return nullptr;
        }
        return reinterpret_cast<Struct*>(bytes_.data() + offset);
    }
    // Unchecked: each caller first proves with Holds, holds or SizedStruct that the bytes it
    // touches lie in the record.
    BYTE* At(std::size_t offset) { return bytes_.data() + offset; }
    // A text of the LINEPROXYREQUEST by its size and offset fields (counted from the request's
    // start): empty when its size is 0; none when it lies outside the request or has no NUL.
    std::optional<std::u16string> RequestText(std::size_t sizeField) const {
        const DWORD size = Field(sizeField);
        const DWORD offset = Field(sizeField + sizeof(DWORD));
        // A size of 0 yields an empty text without its offset being looked at.
        // DispatchProxyRequest passes empty texts on as null pointers.
        if (size == 0) return std::u16string();
        // Both checks use 64-bit sums so a huge offset cannot wrap. The text must end within the
        // request's own dwTotalSize and also within the record.
        const std::uint64_t start = std::uint64_t{kProxyRequestOffset} + offset;
        const DWORD requestSize = Field(kProxyRequestOffset);
        if (std::uint64_t{offset} + size > requestSize || !Holds(start, size)) return std::nullopt;
        // An odd size drops its last byte, so size 1 gives no characters, finds no NUL and yields
        // none. With size 10, five characters are copied: "ab" followed by three NULs becomes
        // "ab".
        std::u16string text(size / sizeof(char16_t), u'\0');
        std::memcpy(text.data(), bytes_.data() + start, text.size() * sizeof(char16_t));
        const std::size_t end = text.find(u'\0');
        if (end == std::u16string::npos) return std::nullopt;
        text.resize(end);
        return text;
    }

private:
    std::vector<BYTE>& bytes_;
};

}  // namespace

// ---- The link
// -------------------------------------------------------------------------------------

bool CTSPIDevice::IsAgentProxyConnected() { return agentProxy_->Channel() != nullptr; }

// Replaces the functions for later requests; a request already dispatched keeps the copy it took.
void CTSPIDevice::SetAgentProxyFunctions(const AgentProxyFunctions& functions) {
    const std::lock_guard lock(agentProxy_->mutex);
    agentProxy_->functions = functions;
}

void CTSPIDevice::EnableAgentProxy(CTSPILineConnection* line) {
    if (line == nullptr) return;
    // A null line was ignored above. The announcement record is built before any lock is taken.
    std::vector<BYTE> record =
        MakeRecord(kAnnouncementRecordSize, providerId_, kTypeOpen, line->GetDeviceID());
    // Each address prepares itself for the proxy and reports the requests it supports; missing
    // addresses add nothing.
    DWORD mask = 0;
    for (DWORD id = 0; id < line->GetAddressCount(); ++id) {
        if (CTSPIAddressInfo* address = line->GetAddress(id)) mask |= address->PrepareAgentProxy();
    }
    // Checked before the always-accepted bits are added, so those bits alone never announce a line
    // or make a link.
    if (mask == 0) return;
    PutField(record, kAnnouncementMaskOffset, mask | kAlwaysAcceptedRequests);
    Trace(trace_level::kAgentProxy, u"Enabling AgentProxy for line %ld\n", line->GetDeviceID());

    std::shared_ptr<CAgentProxyChannel> channel;
    {
        const std::lock_guard lock(agentProxy_->mutex);
        // Once StopAgentProxy has run, no link or reader thread is made again.
        if (agentProxy_->stopping) return;
        // The channel is made and the reader started under the link's mutex, so two lines
        // announced at once share one channel and one reader. A channel that fails to open is not
        // kept, so the next announcement tries again.
        if (!agentProxy_->channel) {
            auto made = std::make_shared<CAgentProxyChannel>(&TraceQueueProblem);
            if (!made->Open()) {
                Trace(trace_level::kAgentProxy,
                      u"Unable to connect to the AgentProxy application. Agent services have "
                      u"been disabled.\n");
                return;
            }
            agentProxy_->channel = made;
            // Started only after the channel is stored, so the reader's first Channel() finds it.
            // The reader ends once that pointer is reset.
            agentProxy_->thread = platform::Thread([this] { RunAgentProxy(); }, "AgentProxy");
        }
        channel = agentProxy_->channel;
    }
    channel->Write(record);
}

void CTSPIDevice::StopAgentProxy() {
    // The thread is moved out under the mutex and joined outside it, because the reader takes this
    // mutex in Channel() and again as it ends. Joining under the mutex would wait forever.
    platform::Thread reader;
    {
        const std::lock_guard lock(agentProxy_->mutex);
        // Set before the join so that an EnableAgentProxy racing with the stop cannot start a
        // second reader.
        agentProxy_->stopping = true;
        reader = std::move(agentProxy_->thread);
    }
    agentProxy_->stop.Set();
    reader.Join();
    // After the join the channel is dropped here too. Later Channel() calls find no link, so
    // events and answers are dropped from then on.
    const std::lock_guard lock(agentProxy_->mutex);
    agentProxy_->channel.reset();
}

void CTSPIDevice::SendAgentProxyEvent(DWORD lineDeviceId, DWORD addressId, DWORD statusBits,
                                      DWORD value) {
    // Without a link the event is dropped before a record is built.
    const std::shared_ptr<CAgentProxyChannel> channel = agentProxy_->Channel();
    if (!channel) return;
    std::vector<BYTE> record = MakeRecord(kEventRecordSize, providerId_, kTypeEvent, lineDeviceId);
    PutField(record, kEventMessageOffset, kLineAgentStatusMessage);
    PutField(record, kEventAddressOffset, addressId);
    PutField(record, kEventBitsOffset, statusBits);
    PutField(record, kEventValueOffset, value);
    channel->Write(record);
}

// ---- The reader thread
// ----------------------------------------------------------------------------

void CTSPIDevice::RunAgentProxy() {
    Trace(trace_level::kThreads, u"AgentProxyThread(0x%lx) starting\n",
          platform::CurrentThreadId());
    // The channel is fetched again on each pass, so a reset by StopAgentProxy ends the loop.
    while (true) {
        const std::shared_ptr<CAgentProxyChannel> channel = agentProxy_->Channel();
        if (!channel) break;
        bool stopped = false;
        std::optional<std::vector<BYTE>> record =
            channel->Read(providerId_, agentProxy_->stop, &stopped);
        // Read returns once a record for this provider arrives or the stop signal is set. Either
        // stop indication ends the loop without handling what was read.
        if (stopped || agentProxy_->stop.IsSet()) break;
        if (!record) {
            // The queue holds records for other providers only (its event stays set until their
            // readers take them): pause instead of walking it again at once.
            agentProxy_->stop.Wait(kForeignRecordsPauseMs);
            continue;
        }
        // A record that throws while being handled is traced and skipped, and the reader goes on
        // with the next.
        try {
            HandleAgentProxyRecord(std::move(*record));
        } catch (...) {
            Trace(trace_level::kProblems, u"AgentProxy: a record could not be handled\n");
        }
    }
    {
        // The reader drops the link itself as it ends, so IsAgentProxyConnected reports false from
        // then on.
        const std::lock_guard lock(agentProxy_->mutex);
        agentProxy_->channel.reset();
    }
    Trace(trace_level::kThreads, u"AgentProxyThread(0x%lx) ending\n", platform::CurrentThreadId());
}

void CTSPIDevice::HandleAgentProxyRecord(std::vector<BYTE> record) {
    // A record too short for its type field reads type 0, which matches neither branch. Responses,
    // events and any other type are ignored.
    const DWORD type = FieldAt(record, offsetof(ACDREQUEST, dwType)).value_or(0);
    if (type == kTypeOpen) {
        Trace(trace_level::kAgentProxy, u"Received PROXY_open\n");
        // On PROXY_open, every live line with at least one address whose agent caps list any
        // feature announces itself again through its own EnableAgentProxy. The inner loop stops at
        // the first such address.
        for (CTSPILineConnection* line : LinesSnapshot()) {
            if (line == nullptr || line->IsDeleted()) continue;
            bool agentCapable = false;
            for (DWORD id = 0; id < line->GetAddressCount() && !agentCapable; ++id) {
                CTSPIAddressInfo* address = line->GetAddress(id);
                agentCapable = address != nullptr && address->GetAgentData().caps.features != 0;
            }
            if (agentCapable) line->EnableAgentProxy();
        }
        return;
    }
    if (type == kTypeRequest) DispatchProxyRequest(std::move(record));
}

// ---- Requests and answers
// -------------------------------------------------------------------------

void CTSPIDevice::DispatchProxyRequest(std::vector<BYTE> bytes) {
    ProxyRecord record(bytes);
    // The record must hold the header up to the parameters. The LINEPROXYREQUEST at
    // kProxyRequestOffset must state a size of at least its fixed size and lie wholly within the
    // record. Any other record is traced and dropped without an answer.
    if (!record.Holds(0, kParamsOffset) ||
        record.Field(kProxyRequestOffset) < kProxyRequestFixedSize ||
        !record.Holds(kProxyRequestOffset, record.Field(kProxyRequestOffset))) {
        Trace(trace_level::kProblems, u"AgentProxy: request record of %lu bytes dropped\n",
              static_cast<unsigned long>(record.Size()));
        return;
    }
    // The numeric offsets below (128 and up) count from the record's start, and holds(n) checks
    // that the record's first n bytes exist. Each branch checks the bytes it reads before its
    // function runs.
    const DWORD requestType = record.Field(kRequestTypeOffset);
    const DWORD lineId = record.Field(offsetof(ACDREQUEST, dwLineDeviceID));
    ACDREQUEST header{};
    std::memcpy(&header, record.At(0), sizeof header);

    // The request's id, under which an asynchronous request waits for its completion. The
    // functions read and fill the record itself.
    const bool asynchronous = IsAsynchronousProxyRequest(requestType);
    // Reserved before the function runs, so a completion that arrives through ProxyResponse while
    // the function is still running already finds the request's entry. A synchronous request gets
    // a unique id but no entry.
    const DWORD id = ReserveProxyRequestId(asynchronous);
    const AgentProxyFunctions functions = agentProxy_->Functions();
    ProxyRecord& request = record;
    const auto field = [&](std::size_t offset) { return request.Field(offset); };
    const auto holds = [&](std::size_t end) { return request.Holds(0, end); };
    const DRV_REQUESTID requestId = id;
    // An asynchronous function that queued its request returns the request id it was given. Any
    // other value means it failed or finished at once.
    const LONG pending = static_cast<LONG>(id);

    // kNow is answered below with the function's result and the structure it filled. kAtCompletion
    // means the function ran and is answered later only if it queued. kDropped means no function
    // ran, because the parameters failed their checks or the type is unknown.
    enum class Answer { kNow, kAtCompletion, kDropped };
    Answer answer = Answer::kDropped;
    LONG result = LINEERR_OPERATIONUNAVAIL;
    switch (requestType) {
        case LINEPROXYREQUEST_SETAGENTGROUP:
            // Here the list need only hold its own size field; the other branches that take a
            // structure require 12 bytes.
            if (auto* list = request.SizedStruct<LINEAGENTGROUPLIST>(132, sizeof(DWORD))) {
                result = functions.setAgentGroup(requestId, lineId, field(128), list);
                answer = Answer::kAtCompletion;
            }
            break;
        case LINEPROXYREQUEST_SETAGENTSTATE:
            if (holds(140)) {
                result =
                    functions.setAgentState(requestId, lineId, field(128), field(132), field(136));
                answer = Answer::kAtCompletion;
            }
            break;
        case LINEPROXYREQUEST_SETAGENTACTIVITY:
            if (holds(136)) {
                result = functions.setAgentActivity(requestId, lineId, field(128), field(132));
                answer = Answer::kAtCompletion;
            }
            break;
        case LINEPROXYREQUEST_GETAGENTCAPS:
            if (auto* caps = request.SizedStruct<LINEAGENTCAPS>(132, 12)) {
                result = functions.getAgentCaps(requestId, lineId, field(128), caps);
                answer = Answer::kNow;
            }
            break;
        case LINEPROXYREQUEST_GETAGENTSTATUS:
            if (auto* status = request.SizedStruct<LINEAGENTSTATUS>(132, 12)) {
                result = functions.getAgentStatus(requestId, lineId, field(128), status);
                answer = Answer::kNow;
            }
            break;
        case LINEPROXYREQUEST_AGENTSPECIFIC:
            // field(136) is the byte count of the buffer at 140, which must lie in the record. A
            // count of 0 passes a null buffer.
            if (holds(140) && request.Holds(140, field(136))) {
                result = functions.agentSpecific(requestId, lineId, field(128), field(132),
                                                 field(136) != 0 ? request.At(140) : nullptr,
                                                 field(136));
                answer = Answer::kAtCompletion;
            }
            break;
        case LINEPROXYREQUEST_GETAGENTACTIVITYLIST:
            if (auto* list = request.SizedStruct<LINEAGENTACTIVITYLIST>(132, 12)) {
                result = functions.getAgentActivityList(requestId, lineId, field(128), list);
                answer = Answer::kNow;
            }
            break;
        case LINEPROXYREQUEST_GETAGENTGROUPLIST:
            if (auto* list = request.SizedStruct<LINEAGENTGROUPLIST>(132, 12)) {
                result = functions.getAgentGroupList(requestId, lineId, field(128), list);
                answer = Answer::kNow;
            }
            break;
        case LINEPROXYREQUEST_CREATEAGENT: {
            // Two texts are found by their size-offset pairs at 132 and 140. holds(148) covers
            // both pairs, and an empty text reaches the function as null.
            const auto agentId = request.RequestText(132);
            const auto pin = request.RequestText(140);
            if (holds(148) && agentId && pin) {
                HAGENT agent{};
                const std::u16string machine = FixedName(header.szMachineName);
                const std::u16string user = FixedName(header.szUserName);
                result = functions.createAgent(
                    requestId, lineId, &agent, reinterpret_cast<LPCWSTR>(machine.c_str()),
                    reinterpret_cast<LPCWSTR>(user.c_str()),
                    agentId->empty() ? nullptr : reinterpret_cast<LPCWSTR>(agentId->c_str()),
                    pin->empty() ? nullptr : reinterpret_cast<LPCWSTR>(pin->c_str()));
                // The agent handle the function filled goes into the record's parameters, so the
                // answer at completion carries it.
                PutField(bytes, kParamsOffset, static_cast<DWORD>(agent));
                answer = Answer::kAtCompletion;
            }
            break;
        }
        case LINEPROXYREQUEST_SETAGENTMEASUREMENTPERIOD:
            if (holds(136)) {
                result = functions.setAgentMeasurementPeriod(
                    requestId, lineId, static_cast<HAGENT>(field(128)), field(132));
                answer = Answer::kAtCompletion;
            }
            break;
        case LINEPROXYREQUEST_GETAGENTINFO:
            if (auto* info = request.SizedStruct<LINEAGENTINFO>(132, 12)) {
                result = functions.getAgentInfo(requestId, lineId, static_cast<HAGENT>(field(128)),
                                                info);
                answer = Answer::kNow;
            }
            break;
        case LINEPROXYREQUEST_CREATEAGENTSESSION: {
            // The PIN's pair is at 132 and 136, the agent at 140, the group GUID at 144 through
            // 159 and the last parameter at 160. holds(164) covers them all.
            const auto pin = request.RequestText(132);
            if (holds(164) && pin) {
                HAGENTSESSION session{};
                GUID group{};
                std::memcpy(&group, request.At(144), sizeof group);
                result = functions.createAgentSession(
                    requestId, lineId, &session, static_cast<HAGENT>(field(140)),
                    pin->empty() ? nullptr : reinterpret_cast<LPCWSTR>(pin->c_str()), &group,
                    field(160));
                PutField(bytes, kParamsOffset, static_cast<DWORD>(session));
                answer = Answer::kAtCompletion;
            }
            break;
        }
        case LINEPROXYREQUEST_GETAGENTSESSIONLIST:
            if (auto* list = request.SizedStruct<LINEAGENTSESSIONLIST>(132, 12)) {
                result = functions.getAgentSessionList(requestId, lineId,
                                                       static_cast<HAGENT>(field(128)), list);
                answer = Answer::kNow;
            }
            break;
        case LINEPROXYREQUEST_SETAGENTSESSIONSTATE:
            if (holds(140)) {
                result = functions.setAgentSessionState(requestId, lineId,
                                                        static_cast<HAGENTSESSION>(field(128)),
                                                        field(132), field(136));
                answer = Answer::kAtCompletion;
            }
            break;
        case LINEPROXYREQUEST_GETAGENTSESSIONINFO:
            if (auto* info = request.SizedStruct<LINEAGENTSESSIONINFO>(132, 12)) {
                result = functions.getAgentSessionInfo(
                    requestId, lineId, static_cast<HAGENTSESSION>(field(128)), info);
                answer = Answer::kNow;
            }
            break;
        case LINEPROXYREQUEST_GETQUEUELIST:
            // The group GUID takes bytes 128 to 143, so the list starts at 144. The list's check
            // runs first and also proves that the GUID lies in the record.
            if (auto* list = request.SizedStruct<LINEQUEUELIST>(144, 12)) {
                GUID group{};
                std::memcpy(&group, request.At(128), sizeof group);
                result = functions.getQueueList(requestId, lineId, &group, list);
                answer = Answer::kNow;
            }
            break;
        case LINEPROXYREQUEST_SETQUEUEMEASUREMENTPERIOD:
            if (holds(136)) {
                result =
                    functions.setQueueMeasurementPeriod(requestId, lineId, field(128), field(132));
                answer = Answer::kAtCompletion;
            }
            break;
        case LINEPROXYREQUEST_GETQUEUEINFO:
            if (auto* info = request.SizedStruct<LINEQUEUEINFO>(132, 12)) {
                result = functions.getQueueInfo(requestId, lineId, field(128), info);
                answer = Answer::kNow;
            }
            break;
        case LINEPROXYREQUEST_GETGROUPLIST:
            // The only request with no parameter before its structure, which therefore starts at
            // 128.
            if (auto* list = request.SizedStruct<LINEAGENTGROUPLIST>(128, 12)) {
                result = functions.getGroupList(requestId, lineId, list);
                answer = Answer::kNow;
            }
            break;
        case LINEPROXYREQUEST_SETAGENTSTATEEX:
            if (holds(140)) {
                result = functions.setAgentStateEx(
                    requestId, lineId, static_cast<HAGENT>(field(128)), field(132), field(136));
                answer = Answer::kAtCompletion;
            }
            break;
        // Unknown types are traced with the sender's machine and user names. Nothing is answered,
        // and since no entry was reserved, nothing is left waiting.
        default: {
            const std::u16string machine = FixedName(header.szMachineName);
            const std::u16string user = FixedName(header.szUserName);
            Trace(trace_level::kProblems,
                  u"PROBLEM: Unknown agent proxy request type: 0x%lx from %s\\%s", requestType,
                  machine, user);
            break;
        }
    }
    // A known type dropped by its checks is traced too. The range test counts every type from
    // SETAGENTGROUP to SETAGENTSTATEEX as known.
    if (answer == Answer::kDropped && requestType >= LINEPROXYREQUEST_SETAGENTGROUP &&
        requestType <= LINEPROXYREQUEST_SETAGENTSTATEEX) {
        Trace(trace_level::kProblems,
              u"AgentProxy: request type 0x%lx dropped: its parameters lie outside the record\n",
              requestType);
    }
    if (answer == Answer::kNow) {
        AnswerProxyRequest(std::move(bytes), result);
        return;
    }
    // Queued: answered at completion with the record as the function filled it. Failed at
    // once, or dropped: no answer; the record goes.
    if (asynchronous) {
        // Every asynchronous request reaches FinishProxyRequest, dropped or not, so its reserved
        // entry is either parked for the completion or removed.
        FinishProxyRequest(id, std::move(bytes),
                           answer == Answer::kAtCompletion && result == pending);
    }
}

// The types whose answer waits for the request's completion; every other handled type is answered
// as soon as its function returns.
bool CTSPIDevice::IsAsynchronousProxyRequest(DWORD requestType) {
    switch (requestType) {
        case LINEPROXYREQUEST_SETAGENTGROUP:
        case LINEPROXYREQUEST_SETAGENTSTATE:
        case LINEPROXYREQUEST_SETAGENTACTIVITY:
        case LINEPROXYREQUEST_AGENTSPECIFIC:
        case LINEPROXYREQUEST_CREATEAGENT:
        case LINEPROXYREQUEST_SETAGENTMEASUREMENTPERIOD:
        case LINEPROXYREQUEST_CREATEAGENTSESSION:
        case LINEPROXYREQUEST_SETAGENTSESSIONSTATE:
        case LINEPROXYREQUEST_SETQUEUEMEASUREMENTPERIOD:
        case LINEPROXYREQUEST_SETAGENTSTATEEX:
            return true;
        default:
            return false;
    }
}

DWORD CTSPIDevice::ReserveProxyRequestId(bool answeredAtCompletion) {
    const std::lock_guard lock(agentProxy_->outstandingMutex);
    DWORD id = 0;
    do {
        // Masking keeps the counter below the mark, so it wraps from 0x3FFFFFFF to 0, which the
        // loop skips. The next id is then 0xC0000001.
        agentProxy_->counter = (agentProxy_->counter + 1) & ~kProxyRequestIdMark;
        id = kProxyRequestIdMark | agentProxy_->counter;
    } while (agentProxy_->counter == 0 || agentProxy_->outstanding.count(id) != 0);
    // A synchronous request's id is not entered, since its answer is sent before the reader takes
    // the next record.
    if (answeredAtCompletion) agentProxy_->outstanding.emplace(id, OutstandingProxyRequest{});
    return id;
}

void CTSPIDevice::FinishProxyRequest(DWORD id, std::vector<BYTE> record, bool pending) {
    LONG result = 0;
    {
        const std::lock_guard lock(agentProxy_->outstandingMutex);
        const auto found = agentProxy_->outstanding.find(id);
        if (found == agentProxy_->outstanding.end()) return;
        OutstandingProxyRequest& request = found->second;
        // Queued and not yet completed: the record is parked, and ProxyResponse answers it when
        // the completion comes.
        if (pending && !request.result) {
            request.record = std::move(record);
            request.running = false;
            return;
        }
        // Otherwise the entry goes. A request that did not queue gets no answer, even if a
        // completion result was stored. A queued request that has already completed is answered
        // below, after the lock is released.
        const std::optional<LONG> completed = request.result;
        agentProxy_->outstanding.erase(found);
        if (!pending) return;
        result = *completed;
    }
    // The request completed before its function returned.
    AnswerProxyRequest(std::move(record), result);
}

// Turns the request record into its response in place: the result, the response type and this
// provider's id overwrite the header. The rest, with whatever the function filled, goes back as it
// is, and without a link the answer is dropped.
void CTSPIDevice::AnswerProxyRequest(std::vector<BYTE> record, LONG result) {
    PutField(record, offsetof(ACDREQUEST, dwResult), static_cast<DWORD>(result));
    PutField(record, offsetof(ACDREQUEST, dwType), kTypeResponse);
    PutField(record, offsetof(ACDREQUEST, dwProviderID), providerId_);
    if (const std::shared_ptr<CAgentProxyChannel> channel = agentProxy_->Channel()) {
        channel->Write(record);
    }
}

bool CTSPIDevice::ProxyResponse(DRV_REQUESTID requestId, LONG result) {
    const DWORD id = static_cast<DWORD>(requestId);
    // Ids without both mark bits are TAPI's, and the caller handles them.
    if ((id & kProxyRequestIdMark) != kProxyRequestIdMark) return false;
    std::vector<BYTE> record;
    {
        const std::lock_guard lock(agentProxy_->outstandingMutex);
        const auto found = agentProxy_->outstanding.find(id);
        if (found != agentProxy_->outstanding.end()) {
            OutstandingProxyRequest& request = found->second;
            // The completion came while the function is still running: the result is stored and
            // FinishProxyRequest answers.
            if (request.running && !request.result) {
                // Answered once its function has returned and filled the record.
                request.result = result;
                return true;
            }
            // The function has returned and parked the record, so the entry is removed here and
            // answered below, outside the lock.
            if (!request.running) {
                record = std::move(request.record);
                agentProxy_->outstanding.erase(found);
            }
        }
    }
    // Nothing to answer: the id is not waiting, or a second completion came while the function
    // ran. The case is traced, and the id is still claimed as the proxy's.
    if (record.empty()) {
        Trace(trace_level::kGeneral,
              u"ProxyResponse: bad ACDREQUEST 0x%lx, type=%ld, (possibly completed request "
              u"twice?)\n",
              id, 0L);
        return true;
    }
    AnswerProxyRequest(std::move(record), result);
    return true;
}
