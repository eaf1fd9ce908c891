// Where the simulator's listener hands over a WebSocket upgrade. Includes Beast: only the
// listener's translation unit includes this header.
#pragma once

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <memory>

#include "tools/simsession/WebSocketSessions.h"

namespace vxsim {

using UpgradeRequest = boost::beast::http::request<boost::beast::http::string_body>;
using ServerTlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

// True when `request` asks for a WebSocket upgrade.
bool IsWebSocketUpgrade(const UpgradeRequest& request);

// Takes over a connection whose upgrade request has been read: refuses it with 401 when the
// token is wrong, otherwise accepts it and runs the session on the stream's executor (which must
// be one thread or a strand) until either side ends it.
void StartWebSocketSession(std::shared_ptr<WebSocketSessions> sessions, ServerTlsStream stream,
                           UpgradeRequest upgrade);

}  // namespace vxsim
