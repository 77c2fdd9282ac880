#pragma once
// A browser's side of a loopback callback, reduced to what the tests need: one request sent whole, and everything
// the listener wrote back before it closed.
//
//   EXPECT_TRUE(testing::loopback_exchange(port, "GET /callback?x=1 HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 200"));
//   EXPECT_FALSE(testing::loopback_port_accepts(port));   // the listener is closed

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace voro::testing {

inline std::string loopback_exchange(std::uint16_t port, std::string_view request) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  socket.connect({boost::asio::ip::make_address_v4("127.0.0.1"), port});
  boost::asio::write(socket, boost::asio::buffer(request));
  std::string received;
  boost::system::error_code ended;
  boost::asio::read(socket, boost::asio::dynamic_buffer(received), ended);
  return received;
}

// Whether a listener still holds the port, asked by binding it ourselves with address reuse on, as our listeners
// bind: only a listening socket then refuses, not the closed listener's connections that linger. Connecting would
// ask the wrong question twice: a connection to a free port in the ephemeral range can connect to itself, and a
// parallel test's listener that took the freed port number would be handed a stray connection.
inline bool loopback_port_accepts(std::uint16_t port) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor probe(io);
  boost::system::error_code error;
  probe.open(boost::asio::ip::tcp::v4(), error);
  if (!error) probe.set_option(boost::asio::socket_base::reuse_address(true), error);
  if (!error) probe.bind({boost::asio::ip::make_address_v4("127.0.0.1"), port}, error);
  return error == boost::asio::error::address_in_use;
}

}  // namespace voro::testing
