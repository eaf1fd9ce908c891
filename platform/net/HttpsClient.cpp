/*
 * Performs one HTTPS request per call on its own io_context: a verifying TLS connection, an
 * HTTP/1.1 request sent with "Connection: close", and one size-limited response. Each stage starts
 * an asynchronous operation whose handler sets a flag, and RunStage runs the context for that
 * stage, returning false when its time-out passes first. Time-outs, send errors and read errors
 * map to HttpsError values with a reason text. A cancellation posts a socket close onto the
 * context, which ends the stage that is running, and a failure that follows a cancellation is
 * reported as cancelled.
 */
#include "platform/net/HttpsClient.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "platform/net/HttpsSend.h"
#include "platform/net/TlsClient.h"

namespace platform::net {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

http::request<http::string_body> MakeMessage(const HttpsRequest& request) {
    http::request<http::string_body> message;
    message.method_string(request.method);
    message.target(request.target);
    // HTTP/1.1 is encoded as 11.
    message.version(11);
    message.set(http::field::host, request.host);
    message.set(http::field::user_agent, request.userAgent);
    // insert, not set, so repeated header names all go out. Connection is set afterwards,
    // replacing any Connection header the caller gave, so the server closes after its one answer.
    for (const HttpHeader& header : request.headers) message.insert(header.name, header.value);
    message.set(http::field::connection, "close");
    message.body() = request.body;
    // Sets Content-Length from the body.
    message.prepare_payload();
    return message;
}

// A read that ended early is a broken connection; anything the parser refused is a bad answer.
HttpsError ClassifyReadError(const boost::system::error_code& ec) {
    // The size limits set on the parser count as a bad answer, not as a broken connection.
    if (ec == http::error::body_limit || ec == http::error::header_limit ||
        ec == http::error::buffer_overflow) {
        return HttpsError::kBadResponse;
    }
    if (ec == http::error::end_of_stream || ec == http::error::partial_message ||
        ec == asio::ssl::error::stream_truncated) {
        return HttpsError::kReceive;
    }
    // Any other error in Beast's HTTP category is a parse failure. Errors from other categories
    // count as receive failures.
    if (ec.category() == http::make_error_code(http::error::bad_version).category()) {
        return HttpsError::kBadResponse;
    }
    return HttpsError::kReceive;
}

// The exchange on `stream`: connection, request, answer.
HttpsResult Exchange(asio::io_context& io, detail::TlsStream& stream, const HttpsRequest& request) {
    HttpsResult result;
    result.error =
        detail::ConnectTls(io, stream, request.host, request.port, request.timeouts.connect,
                           request.timeouts.handshake, result.verifyResult, result.reason);
    if (result.error != HttpsError::kNone) return result;

    beast::tcp_stream& tcpStream = beast::get_lowest_layer(stream);
    const auto message = MakeMessage(request);
    // done and ec serve both stages and are reset before the read. The handlers capture them by
    // reference, so they must outlive each run of io.
    bool done = false;
    boost::system::error_code ec;
    http::async_write(stream, message, [&](const boost::system::error_code& e, std::size_t) {
        done = true;
        ec = e;
    });
    if (!detail::RunStage(io, tcpStream, done, request.timeouts.send)) {
        result.error = HttpsError::kTimeout;
        result.reason = detail::TimeoutReason(request.timeouts.send);
        return result;
    }
    if (ec) {
        result.error = HttpsError::kSend;
        result.reason = ec.message();
        return result;
    }

    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Caps the header and body sizes, so an oversized answer ends as body_limit or header_limit
    // rather than growing the buffer.
    parser.header_limit(static_cast<std::uint32_t>(kMaxResponseHeaderBytes));
    parser.body_limit(kMaxResponseBodyBytes);
    done = false;
    http::async_read(stream, buffer, parser, [&](const boost::system::error_code& e, std::size_t) {
        done = true;
        ec = e;
    });
    if (!detail::RunStage(io, tcpStream, done, request.timeouts.receive)) {
        result.error = HttpsError::kTimeout;
        result.reason = detail::TimeoutReason(request.timeouts.receive);
        return result;
    }
    if (ec) {
        result.error = ClassifyReadError(ec);
        result.reason = ec.message();
        return result;
    }
    const auto& answer = parser.get();
    result.response.status = answer.result_int();
    for (const auto& field : answer) {
        result.response.headers.push_back(
            HttpHeader{std::string(field.name_string()), std::string(field.value())});
    }
    result.response.body = answer.body();
    // The close's own error is ignored, because the answer has already been read in full.
    boost::system::error_code ignored;
    tcpStream.socket().close(ignored);
    return result;
}

}  // namespace

HttpsResult detail::SendCheckedHttpsRequest(const HttpsRequest& request) {
    asio::io_context io;
    asio::ssl::context context = detail::MakeVerifyingClientContext();
    detail::TlsStream stream(io, context);
    // A cancellation closes the socket on this thread, inside the stage that runs: the stage
    // ends at once, as at its time-out.
    const detail::CancellationScope cancellation(request.cancellation, [&io, &stream] {
        asio::post(io, [&stream] {
            boost::system::error_code ignored;
            beast::get_lowest_layer(stream).socket().close(ignored);
        });
    });
    // A request that is already cancelled makes no connection.
    if (cancellation.Cancelled()) return detail::CancelledResult();
    HttpsResult result = Exchange(io, stream, request);
    // Only a failure becomes the cancelled result; a success that races a cancellation is kept.
    if (result.error != HttpsError::kNone && cancellation.Cancelled()) {
        return detail::CancelledResult();
    }
    return result;
}

}  // namespace platform::net
