// A provider line whose sends are recorded instead of sent, for the provider's line tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "framework/CTSPIRequest.h"
#include "framework/DynamicCreate.h"
#include "message.pb.h"
#include "vxtsp/CvxtspLine.h"

namespace vxtest {

// A provider line whose messages are recorded: each gets the next id (from 100), or 0 while
// `queueing` is set, as the device gives when the session is down.
// Made by the device by class name and held by the framework's references, like any line.
// Thread-safe: `mutex_` guards the record.
class SendRecordingLine : public CvxtspLine {
public:
    static constexpr const char* kClassName = "SendRecordingLine";

    std::vector<kx::proto::message::ClientMessage> Sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    std::size_t SentCount() const {
        std::lock_guard lock(mutex_);
        return sent_.size();
    }
    int Purges() const {
        std::lock_guard lock(mutex_);
        return purges_;
    }

    std::atomic<bool> queueing{false};

protected:
    // Interface
    std::uint64_t SendOrQueue(kx::proto::message::ClientMessage& envelope,
                              CTSPIRequest* /*request*/, SentMessageId* sentId) override {
        std::lock_guard lock(mutex_);
        const std::uint64_t id = queueing.load() ? 0 : nextId_++;
        envelope.set_id(id);
        if (id != 0 && sentId != nullptr) sentId->store(id);
        sent_.push_back(envelope);
        return id;
    }
    void PurgeQueuedMessages(CTSPIRequest* /*request*/) override {
        std::lock_guard lock(mutex_);
        ++purges_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<kx::proto::message::ClientMessage> sent_;  // guarded by mutex_
    std::uint64_t nextId_ = 100;                           // guarded by mutex_
    int purges_ = 0;                                       // guarded by mutex_
};

inline const TDynamicCreate::TFactory<SendRecordingLine> sendRecordingLineFactory(
    SendRecordingLine::kClassName);

}  // namespace vxtest
