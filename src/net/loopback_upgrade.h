#pragma once
// The part of the loopback server that only WebSocket-speaking servers (the local Voro service) need: an upgrade
// request handed over with its connection. The handler takes ownership of `stream` and must not block; the
// stream's executor is the server's own thread, which stop() ends (closing the connection with it).
//
//   options.upgrade = [](voro::net::UpgradeRequest&& upgrade) {
//     auto socket = std::make_shared<boost::beast::websocket::stream<boost::beast::tcp_stream>>(
//         std::move(upgrade.stream));
//     socket->async_accept(upgrade.raw, [socket](boost::system::error_code) { /* read, write ... */ });
//   };

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "net/loopback_server.h"

namespace voro::net {

struct UpgradeRequest {
  ServerRequest request;
  boost::beast::http::request<boost::beast::http::string_body> raw;
  boost::beast::tcp_stream stream;
};

}  // namespace voro::net
