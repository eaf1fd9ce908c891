// Private to platform/net: an executor that serialises a stream's work with one mutex instead of
// a strand, so that a thread other than the I/O thread can start an operation itself (a write
// handed to the socket on the calling thread) while the I/O thread runs the completions.
//
// Work that may run at once (asio's dispatch, a completion the I/O thread delivers) runs on the
// current thread under the mutex; work that must not (asio's post) is queued on the io_context
// and runs there under the mutex (a StreamLock, recursive: a completion starts the next
// operation under the lock it already holds).
#pragma once

#include <boost/asio/execution.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <mutex>
#include <utility>

#include "platform/net/StreamLock.h"

namespace platform::net::detail {

// Copyable and cheap, like every executor: it refers to the io_context and the mutex, which the
// owner keeps alive for as long as any work of the executor may run.
class SerialExecutor {
public:
    SerialExecutor(boost::asio::io_context& context, StreamLock& mutex)
        : context_(&context), mutex_(&mutex) {}

    boost::asio::execution_context& query(boost::asio::execution::context_t) const noexcept {
        return *context_;
    }
    boost::asio::execution::blocking_t query(boost::asio::execution::blocking_t) const noexcept {
        return never_
                   ? boost::asio::execution::blocking_t(boost::asio::execution::blocking.never)
                   : boost::asio::execution::blocking_t(boost::asio::execution::blocking.possibly);
    }
    SerialExecutor require(boost::asio::execution::blocking_t::never_t) const {
        SerialExecutor copy = *this;
        copy.never_ = true;
        return copy;
    }
    SerialExecutor require(boost::asio::execution::blocking_t::possibly_t) const {
        SerialExecutor copy = *this;
        copy.never_ = false;
        return copy;
    }

    template <typename Function>
    void execute(Function&& function) const {
        if (!never_) {
            const std::lock_guard lock(*mutex_);
            std::forward<Function>(function)();
            return;
        }
        boost::asio::post(*context_,
                          [mutex = mutex_, function = std::forward<Function>(function)]() mutable {
                              const std::lock_guard lock(*mutex);
                              std::move(function)();
                          });
    }

    friend bool operator==(const SerialExecutor& a, const SerialExecutor& b) noexcept {
        return a.context_ == b.context_ && a.mutex_ == b.mutex_ && a.never_ == b.never_;
    }
    friend bool operator!=(const SerialExecutor& a, const SerialExecutor& b) noexcept {
        return !(a == b);
    }

private:
    boost::asio::io_context* context_;
    StreamLock* mutex_;
    bool never_ = false;
};

}  // namespace platform::net::detail
