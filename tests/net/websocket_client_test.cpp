#include "net/websocket_client.h"

#include <gtest/gtest.h>

#include <future>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>

#include "net/loopback_server.h"
#include "net/url.h"
#include "support/fake_voro_service.h"
#include "support/tls_test_server.h"

namespace voro::net {
namespace {

using namespace std::chrono_literals;
using testing::FakeVoroService;
using testing::FrameKind;
using testing::has_frame;

using Connected = Result<WebSocket, WsError>;

struct WebSocketTest : ::testing::Test {
  ManualClock clock;
  Runtime runtime{{.clock = &clock}};
  FakeVoroService service;

  WsRequest dictation_request() const {
    return {.url = *websocket_base_from_api_base(service.base_url()) + std::string(testing::kDictationPath),
            .headers = {{"authorization", "Bearer token-1"}, {"x-voro-audio-sample-rate", "16000"}}};
  }

  // Runs `body` with a connected socket on the runtime and hands back what it returns.
  template <class T>
  T with_socket(WsRequest request, std::function<Task<T>(WebSocket&)> body) {
    return runtime.block_on([&]() -> Task<T> {
      auto socket = co_await WebSocket::connect(runtime, request);
      if (!socket) throw std::runtime_error("connect failed: " + socket.error().message);
      co_return co_await body(*socket);
    });
  }
};

TEST_F(WebSocketTest, TextAndBinaryFramesTravelBothWays) {
  const auto messages =
      with_socket<std::vector<WsMessage>>(dictation_request(), [](WebSocket& socket) -> Task<std::vector<WsMessage>> {
        std::vector<WsMessage> seen;
        seen.push_back((co_await socket.read()).value());  // "ready" on open
        // (gtest's assertion macros cannot hold a co_await, and GCC 12 refuses braced lists in co_await operands.)
        std::vector<std::uint8_t> audio = {0x01, 0x00, 0xff, 0x7f};
        const auto sent_audio = co_await socket.send_binary(std::move(audio));
        const auto sent_finish = co_await socket.send_text(R"({"type":"finish"})");
        EXPECT_TRUE(sent_audio && sent_finish);
        seen.push_back((co_await socket.read()).value());  // "final"
        co_return seen;
      });
  ASSERT_EQ(messages.size(), 2U);
  EXPECT_EQ(messages[0].kind, WsMessageKind::Text);
  EXPECT_EQ(nlohmann::json::parse(messages[0].data)["type"], "ready");
  EXPECT_EQ(nlohmann::json::parse(messages[1].data)["type"], "final");

  const auto socket = service.wait_for_socket();
  ASSERT_NE(socket, nullptr);
  EXPECT_EQ(socket->request().header("authorization"), "Bearer token-1");
  EXPECT_EQ(socket->request().header("x-voro-audio-sample-rate"), "16000");
  const auto frames = socket->received();
  ASSERT_GE(frames.size(), 2U);
  EXPECT_EQ(frames[0].kind, FrameKind::Binary);
  EXPECT_EQ(frames[0].data, std::string("\x01\x00\xff\x7f", 4));
  EXPECT_EQ(frames[1].data, R"({"type":"finish"})");
}

TEST_F(WebSocketTest, PingsAreAnsweredWithTheirPayloadWhileReading) {
  service.on_socket(std::string(testing::kDictationPath), {[&](testing::FakeSocket& socket) {
                                                             socket.send_ping("keep-1");
                                                             socket.send_binary("after-ping");
                                                           },
                                                           nullptr});
  const auto message = with_socket<WsMessage>(
      dictation_request(), [](WebSocket& socket) -> Task<WsMessage> { co_return (co_await socket.read()).value(); });
  EXPECT_EQ(message.kind, WsMessageKind::Binary);
  EXPECT_EQ(message.data, "after-ping");
  const auto socket = service.wait_for_socket();
  EXPECT_TRUE(socket->wait_until([](const auto& frames) { return has_frame(frames, FrameKind::Pong, "keep-1"); }));
}

TEST_F(WebSocketTest, CloseCarriesCodeAndReasonBothWaysOrNoPayload) {
  const auto closed = with_socket<bool>(dictation_request(), [](WebSocket& socket) -> Task<bool> {
    (void)co_await socket.read();
    co_return static_cast<bool>(co_await socket.close(4001, "user stopped"));
  });
  EXPECT_TRUE(closed);
  const auto socket = service.wait_for_socket();
  ASSERT_TRUE(socket->wait_ended());
  const auto frames = socket->received();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().kind, FrameKind::Close);
  EXPECT_EQ(frames.back().close_code, 4001);
  EXPECT_EQ(frames.back().data, "user stopped");

  // Without a status the close frame carries no payload at all (the server reads no code, not 1005).
  ASSERT_TRUE(with_socket<bool>(dictation_request(), [](WebSocket& client) -> Task<bool> {
    (void)co_await client.read();
    co_return static_cast<bool>(co_await client.close(kNoCloseCode, "ignored"));
  }));
  const auto silent = service.wait_for_socket(1);
  ASSERT_TRUE(silent->wait_ended());
  ASSERT_FALSE(silent->received().empty());
  EXPECT_EQ(silent->received().back().kind, FrameKind::Close);
  EXPECT_EQ(silent->received().back().close_code, 0);
  EXPECT_EQ(silent->received().back().data, "");

  // The service closing (here on "cancel") reaches the client as a Close message.
  const auto message = with_socket<WsMessage>(dictation_request(), [](WebSocket& client) -> Task<WsMessage> {
    (void)co_await client.read();
    (void)co_await client.send_text(R"({"type":"cancel"})");
    co_return (co_await client.read()).value();
  });
  EXPECT_EQ(message.kind, WsMessageKind::Close);
  EXPECT_EQ(message.close_code, 1000);
  EXPECT_EQ(message.data, "cancelled");
}

TEST_F(WebSocketTest, PeerClosingMidFrameIsAReadError) {
  service.on_socket(std::string(testing::kDictationPath),
                    {[](testing::FakeSocket& socket) { socket.drop_mid_frame(); }, nullptr});
  const auto error = with_socket<WsError>(dictation_request(), [](WebSocket& socket) -> Task<WsError> {
    auto message = co_await socket.read();
    EXPECT_FALSE(message);
    co_return message ? WsError{} : message.error();
  });
  EXPECT_EQ(error.kind, WsErrorKind::Io);
  EXPECT_FALSE(error.message.empty());
}

TEST_F(WebSocketTest, RefusedUpgradeReportsItsStatus) {
  WsRequest request = dictation_request();
  request.headers.clear();
  const auto connected =
      runtime.block_on([&]() -> Task<Connected> { co_return co_await WebSocket::connect(runtime, request); });
  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error().kind, WsErrorKind::Handshake);
  EXPECT_EQ(connected.error().status, 401);
}

TEST_F(WebSocketTest, ConnectFailuresAreClear) {
  boost::asio::io_context io;
  std::uint16_t closed_port = 0;
  {
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
    closed_port = acceptor.local_endpoint().port();
  }
  testing::TlsTestServer tls;
  struct Case {
    std::string url;
    WsErrorKind kind;
  };
  const Case cases[] = {
      {"http://127.0.0.1:1/", WsErrorKind::InvalidRequest},
      {"ws://", WsErrorKind::InvalidRequest},
      {"ws://127.0.0.1:" + std::to_string(closed_port) + "/", WsErrorKind::Connect},
      {"wss://127.0.0.1:" + std::to_string(tls.port()) + "/v1/dictation/stream", WsErrorKind::Tls},
  };
  for (const auto& c : cases) {
    const WsRequest request{.url = c.url, .headers = {{"authorization", "Bearer t"}}};
    const auto connected =
        runtime.block_on([&]() -> Task<Connected> { co_return co_await WebSocket::connect(runtime, request); });
    ASSERT_FALSE(connected) << c.url;
    EXPECT_EQ(connected.error().kind, c.kind) << c.url << ": " << connected.error().message;
  }
  EXPECT_EQ(tls.completed_handshakes(), 0);
}

TEST_F(WebSocketTest, ConnectTimeoutAbandonsAServerThatNeverUpgrades) {
  std::atomic<int> seen{0};
  auto silent = LoopbackServer::start([&](const ServerRequest&) {
    ++seen;
    seen.notify_all();
    return ServerResponse{.action = ReplyAction::Silence};
  });
  ASSERT_TRUE(silent);
  auto pending = std::async(std::launch::async, [&] {
    const WsRequest request{.url = "ws://127.0.0.1:" + std::to_string((*silent)->port()) + "/"};
    const WsOptions options{.connect_timeout = 10s};
    return runtime.block_on(
        [&]() -> Task<Connected> { co_return co_await WebSocket::connect(runtime, request, options); });
  });
  seen.wait(0);
  clock.advance(10s);
  runtime.check_timers();
  const auto connected = pending.get();
  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error().kind, WsErrorKind::Timeout);
}

TEST_F(WebSocketTest, CancellationFromAnotherThreadEndsAPendingRead) {
  CancelSource stop;
  auto pending = std::async(std::launch::async, [&] {
    return runtime.block_on([&]() -> Task<WsErrorKind> {
      auto socket = co_await WebSocket::connect(runtime, dictation_request(), {}, stop.token());
      if (!socket) co_return socket.error().kind;
      (void)co_await socket->read();        // "ready"
      auto next = co_await socket->read();  // nothing more comes
      co_return next ? WsErrorKind::Io : next.error().kind;
    });
  });
  const auto socket = service.wait_for_socket();
  ASSERT_NE(socket, nullptr);
  stop.cancel();
  EXPECT_EQ(pending.get(), WsErrorKind::Cancelled);
  EXPECT_TRUE(socket->wait_ended());
}

}  // namespace
}  // namespace voro::net
