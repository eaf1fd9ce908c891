// Server envelopes are untrusted: any sequence of them, routed to the provider's lines as the
// device routes them (with interval ticks between), never crashes a line or a call, whatever
// state words, directions, identifiers and numbers the channel events carry.
//
// One device and its lines serve every input; after each input the lines' requests are
// completed, their calls removed and the released calls deleted, so inputs do not pile up.
//
// Input: records of a 2-byte little-endian length and that many bytes of one envelope; a
// length of 0 stands for an interval tick.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "client/IncomingMessages.h"
#include "client/MessageFactory.h"
#include "client/RegistryPaths.h"
#include "framework/CServiceProvider.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPIDevice.h"
#include "framework/DynamicCreate.h"
#include "platform/Registry.h"
#include "tapi/Tspi.h"
#include "tests/support/ScopedMachineRoot.h"
#include "tests/support/TestUserSettings.h"
#include "vxtsp/CvxtspCall.h"
#include "vxtsp/CvxtspLine.h"
#include "vxtsp/Shared/protobuf/Envelope.h"

namespace {

constexpr std::size_t kLines = 3;
constexpr std::size_t kMaxRecords = 64;

// A provider line whose messages go nowhere (each gets an id, so failures can answer them).
class FuzzLine : public CvxtspLine {
public:
    static constexpr const char* kClassName = "FuzzLine";

protected:
    std::uint64_t SendOrQueue(kx::proto::message::ClientMessage& /*envelope*/,
                              CTSPIRequest* /*request*/, SentMessageId* sentId) override {
        ++nextId_;
        if (sentId != nullptr) sentId->store(nextId_);
        return nextId_;
    }
    void PurgeQueuedMessages(CTSPIRequest* /*request*/) override {}

public:
    // Back to the state of a new line: no request, no call, ids counting from 1.
    void Clear() {
        CompleteAllRequestsOnClose();
        for (DWORD id = 0; id < GetAddressCount(); ++id) {
            CTSPIAddressInfo* address = GetAddress(id);
            while (address->GetCallCount() > 0) {
                address->RemoveCallAppearance(address->GetCallAppearance(0));
            }
        }
        nextId_ = 0;
    }

private:
    std::uint64_t nextId_ = 0;
};

const TDynamicCreate::TFactory<FuzzLine> fuzzLineFactory(FuzzLine::kClassName);

class FuzzProvider : public CServiceProvider {
public:
    FuzzProvider() : CServiceProvider(u"FuzzProvider", u"vxtapiui.dll") {
        SetLineClassName(FuzzLine::kClassName);
        SetCallClassName(CvxtspCall::kClassName);
    }
    ~FuzzProvider() override { Shutdown(); }
};

void IgnoreCompletion(DRV_REQUESTID /*requestId*/, LONG /*result*/) {}

// The users alice, bob and carol, written once into the fuzzer's own machine root.
struct Machine {
    Machine() {
        // A fixed trace level: the registry is not read for every trace line.
        SetTraceLevel(0);
        const char16_t* names[kLines] = {u"alice", u"bob", u"carol"};
        for (std::size_t index = 0; index < kLines; ++index) {
            (void)vxtest::WriteTestUser(u"FuzzProvider", index, names[index], u"200");
        }
        korvex::RegisterProviderMessageClasses(korvex::MessageFactory::Instance());
        device = new CTSPIDevice;
        device->Init(1, 0, 0, kLines, 0, nullptr, &IgnoreCompletion);
    }
    FuzzLine* Line(std::size_t index) {
        return static_cast<FuzzLine*>(device->GetLineByIndex(index));
    }
    vxtest::ScopedMachineRoot root;
    FuzzProvider provider;
    CTSPIDevice* device = nullptr;  // one reference, kept for the fuzzer's run
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Machine machine;
    std::span<const std::uint8_t> input(data, size);
    for (std::size_t record = 0; record < kMaxRecords && input.size() >= 2; ++record) {
        const std::size_t length = input[0] | (std::size_t{input[1]} << 8);
        input = input.subspan(2);
        if (length == 0) {
            for (std::size_t index = 0; index < kLines; ++index) {
                machine.Line(index)->OnTimer();
            }
            continue;
        }
        if (length > input.size()) break;
        const auto envelope = korvex::DecodeServerMessage(input.first(length));
        input = input.subspan(length);
        if (!envelope) continue;
        // As the device makes them: a channel event, or a failure with its envelope's id.
        std::shared_ptr<korvex::ChannelEvent> event;
        vxtsp::LineMessage message = vxtsp::LineMessage::FailureAnswering(envelope->id());
        if (envelope->has_channelevent()) {
            event = korvex::ChannelEvent::From(envelope->channelevent());
            message = vxtsp::LineMessage::Of(*event);
        } else if (!envelope->has_failure()) {
            continue;
        }
        for (std::size_t index = 0; index < kLines; ++index) {
            if (machine.Line(index)->OnServerMessage(message)) break;
        }
    }
    for (std::size_t index = 0; index < kLines; ++index) machine.Line(index)->Clear();
    machine.provider.GetLibraryTimer().Shutdown();
    return 0;
}
