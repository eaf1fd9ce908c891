// A connection of the line kind made by class name, whose request-handler table the request
// queue tests drive.
#pragma once

#include <atomic>

#include "framework/CTSPIConnection.h"
#include "framework/CTSPIRequest.h"
#include "framework/DynamicCreate.h"

namespace vxtest {

// Handlers: kHold and kDropCall wait (each pass is counted; data is consumed), kAnswer
// completes its request at once with success, kUnhold has a row without a handler, and every
// other type has no row. Counts every completion hook and cancellation it is told of.
// Made by class name; the test that made it releases it. Thread-safe: the counters are atomic;
// `useHandlerMap` is set only while no other thread queues.
class QueueTestLine : public CTSPIConnection {
public:
    static constexpr const char* kClassName = "QueueTestLine";

    QueueTestLine() : CTSPIConnection(Kind::kLine) {}

    bool OnWait(CTSPIRequest* /*request*/, const void* data) {
        passes.fetch_add(1);
        return data != nullptr;
    }
    bool OnCompleteAtOnce(CTSPIRequest* request, const void* /*data*/) {
        CompleteRequest(request, 0);
        return true;
    }

    // Interface
    void OnRequestComplete(CTSPIRequest* /*request*/, LONG /*result*/) override {
        completionHooks.fetch_add(1);
    }
    void OnRequestCanceled(CTSPIRequest* request) override {
        cancellations.fetch_add(1);
        CTSPIConnection::OnRequestCanceled(request);
    }
    bool OnUnsolicitedMessage(const void* /*data*/) override {
        unsolicited.fetch_add(1);
        return false;
    }
    const RequestMapEntry* GetRequestMap() const override { return kRequests; }
    const RequestHandlerMap* GetRequestHandlerMap() const override {
        if (!useHandlerMap) return nullptr;
        static const RequestHandlerMap map = BuildRequestHandlerMap(kRequests);
        return &map;
    }

    bool useHandlerMap = true;

    std::atomic<int> passes{0};
    std::atomic<int> completionHooks{0};
    std::atomic<int> cancellations{0};
    std::atomic<int> unsolicited{0};

private:
    static constexpr RequestMapEntry kRequests[] = {
        {RequestType::kHold, &Handler<QueueTestLine, &QueueTestLine::OnWait>},
        {RequestType::kDropCall, &Handler<QueueTestLine, &QueueTestLine::OnWait>},
        {RequestType::kAnswer, &Handler<QueueTestLine, &QueueTestLine::OnCompleteAtOnce>},
        {RequestType::kUnhold, nullptr},
        {kEndOfRequestMap, nullptr},
    };
};

inline const TDynamicCreate::TFactory<QueueTestLine> queueTestLineFactory(
    QueueTestLine::kClassName);

}  // namespace vxtest
