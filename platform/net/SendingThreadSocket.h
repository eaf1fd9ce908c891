// Private to platform/net: the TCP stream under the WebSocket's TLS layer. A write the socket
// takes at once is sent and completed on the thread that starts it, with no hand-off to the I/O
// thread; a write the socket cannot take whole goes on through the stream's own asynchronous
// path. Reads, connection and time-outs are the wrapped stream's.
#pragma once

#include <sys/socket.h>
#include <sys/uio.h>

#include <array>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <cerrno>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace platform::net::detail {

// Threading: as the wrapped stream, every call is made under the owner's serialising lock (the
// TLS layer above keeps one write in flight). A write completed on the starting thread runs its
// handler there, under that lock; a write started from inside such a handler takes the
// asynchronous path, so a queue of writes never deepens the stack.
class SendingThreadSocket {
public:
    using next_layer_type = boost::beast::tcp_stream;
    // Asio's TLS stream asks its next layer for these; the wrapped stream keeps its own private.
    using lowest_layer_type = next_layer_type::socket_type;
    using executor_type = next_layer_type::executor_type;

    template <typename Argument>
    explicit SendingThreadSocket(Argument&& argument) : stream_(std::forward<Argument>(argument)) {}

    executor_type get_executor() noexcept { return stream_.get_executor(); }
    next_layer_type& next_layer() noexcept { return stream_; }
    const next_layer_type& next_layer() const noexcept { return stream_; }
    lowest_layer_type& lowest_layer() noexcept { return stream_.socket(); }
    const lowest_layer_type& lowest_layer() const noexcept { return stream_.socket(); }

    template <typename MutableBuffers, typename ReadHandler>
    decltype(auto) async_read_some(const MutableBuffers& buffers, ReadHandler&& handler) {
        return stream_.async_read_some(buffers, std::forward<ReadHandler>(handler));
    }

    template <typename ConstBuffers, typename WriteHandler>
    void async_write_some(const ConstBuffers& buffers, WriteHandler&& handler) {
        if (!completingInline_) {
            if (const std::size_t sent = TrySend(buffers); sent > 0) {
                // The handler is moved out, as an asynchronous start would: the caller's frame
                // returns without touching it again.
                std::decay_t<WriteHandler> completion(std::forward<WriteHandler>(handler));
                completingInline_ = true;
                completion(boost::system::error_code{}, sent);
                completingInline_ = false;
                return;
            }
        }
        stream_.async_write_some(buffers, std::forward<WriteHandler>(handler));
    }

private:
    // One non-blocking send of as much as the socket takes; 0 when it takes nothing or fails
    // (the asynchronous path then waits for room or meets the failure itself).
    template <typename ConstBuffers>
    std::size_t TrySend(const ConstBuffers& buffers) {
        std::array<iovec, 16> pieces{};
        std::size_t count = 0;
        for (auto it = boost::asio::buffer_sequence_begin(buffers);
             it != boost::asio::buffer_sequence_end(buffers) && count < pieces.size(); ++it) {
            const boost::asio::const_buffer piece(*it);
            if (piece.size() == 0) continue;
            pieces[count].iov_base = const_cast<void*>(piece.data());
            pieces[count].iov_len = piece.size();
            ++count;
        }
        if (count == 0 || !stream_.socket().is_open()) return 0;
        msghdr message{};
        message.msg_iov = pieces.data();
        message.msg_iovlen = count;
        ssize_t sent = 0;
        do {
            sent =
                ::sendmsg(stream_.socket().native_handle(), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        return sent > 0 ? static_cast<std::size_t>(sent) : 0;
    }

    next_layer_type stream_;
    bool completingInline_ = false;
};

// A WebSocket's closing handshake ends by closing the wrapped stream (found by argument-dependent
// lookup, as Beast's own are for its streams).
inline void teardown(boost::beast::role_type role, SendingThreadSocket& socket,
                     boost::system::error_code& error) {
    teardown(role, socket.next_layer(), error);
}

template <typename TeardownHandler>
void async_teardown(boost::beast::role_type role, SendingThreadSocket& socket,
                    TeardownHandler&& handler) {
    async_teardown(role, socket.next_layer(), std::forward<TeardownHandler>(handler));
}

}  // namespace platform::net::detail
