// The lines' way out: straight to the client in session, else the outgoing queue.
#include <deque>
#include <utility>
#include <vector>

#include "framework/CEnterCriticalSection.h"
#include "framework/CTSPIRequest.h"
#include "vxtsp/CvxtspDevice.h"
#include "vxtsp/ServerMessageTarget.h"

namespace {

// Tells the sender's word, and the index for the sender's line, the id a message goes out with;
// under the client's socket lock, before the bytes are handed to the socket.
class RecordSentId final : public korvex::SentNumberSink {
public:
    RecordSentId(SentMessageIndex& index, const AnswerRoute& route) : index_(index), route_(route) {}

    void OnNumbered(std::uint64_t number) override {
        route_.sentId->store(number);
        if (route_.line != nullptr) index_.Record(route_, number);
    }

private:
    SentMessageIndex& index_;
    const AnswerRoute& route_;
};

}  // namespace

std::uint64_t CvxtspDevice::SendNow(kx::proto::message::ClientMessage& envelope,
                                    const AnswerRoute& answerRoute) {
    if (!webSocketClient_) return 0;
    if (answerRoute.sentId == nullptr) return webSocketClient_->Send(envelope);
    RecordSentId numbered(sentIndex_, answerRoute);
    return webSocketClient_->Send(envelope, &numbered);
}

std::uint64_t CvxtspDevice::SendOrQueue(kx::proto::message::ClientMessage& envelope,
                                        CTSPIRequest* request, const AnswerRoute& answerRoute) {
    {
        const CEnterCriticalSection enter(sessionLock_);
        // Messages waiting for the channel list are not overtaken either.
        if (!inSession_ || awaitingChannelList_) {
            QueuedClientMessage record;
            record.envelope = envelope;
            record.envelope.clear_id();
            if (request != nullptr) record.request = RefPtr<CTSPIRequest>::Share(request);
            record.answerRoute = answerRoute;
            outgoingQueue_.push_back(std::move(record));
            return 0;
        }
    }
    return SendNow(envelope, answerRoute);
}

void CvxtspDevice::PurgeQueuedMessages(CTSPIRequest* request) {
    if (request == nullptr) return;
    CTSPICallAppearance* const call = request->GetCallInfo();
    // The request's own call only (by identity): calls that have no call id yet all share id 0.
    const auto belongs = [&](const QueuedClientMessage& record) {
        if (!record.request) return false;
        if (call != nullptr) return record.request->GetCallInfo() == call;
        return record.request.Get() == request;
    };
    std::vector<QueuedClientMessage> purged;
    {
        const CEnterCriticalSection enter(sessionLock_);
        for (auto it = outgoingQueue_.begin(); it != outgoingQueue_.end();) {
            if (!belongs(*it)) {
                ++it;
                continue;
            }
            purged.push_back(std::move(*it));
            it = outgoingQueue_.erase(it);
        }
    }
    purged.clear();  // the requests are released with no lock held
}

std::deque<QueuedClientMessage> CvxtspDevice::TakeQueue() {
    std::deque<QueuedClientMessage> taken;
    const CEnterCriticalSection enter(sessionLock_);
    taken.swap(outgoingQueue_);
    return taken;
}

void CvxtspDevice::ReportDropped(std::deque<QueuedClientMessage> dropped) {
    for (const QueuedClientMessage& record : dropped) {
        if (record.request && record.answerRoute.line != nullptr) {
            record.answerRoute.line->OnQueuedMessageDropped(*record.request);
        }
    }
}
