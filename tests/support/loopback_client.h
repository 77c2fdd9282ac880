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

// A connection to a port in the ephemeral range where nothing listens can still succeed: the kernel may hand the
// client that same port as its own, and the socket then connects to itself. That is no listener.
inline bool loopback_port_accepts(std::uint16_t port) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  boost::system::error_code error;
  socket.connect({boost::asio::ip::make_address_v4("127.0.0.1"), port}, error);
  if (error) return false;
  const auto local = socket.local_endpoint(error);
  return error || local != socket.remote_endpoint(error);
}

}  // namespace voro::testing
