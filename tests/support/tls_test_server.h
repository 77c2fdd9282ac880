#pragma once
// A TLS listener on 127.0.0.1 with a self-signed certificate made at start-up (CN and SAN "localhost" and
// 127.0.0.1), for checking that clients refuse a certificate no trusted authority signed. It performs the TLS
// handshake on every connection and counts the ones that completed.
//
//   voro::testing::TlsTestServer tls;
//   auto answer = http.send({.url = "https://127.0.0.1:" + std::to_string(tls.port()) + "/"});
//   EXPECT_EQ(answer.error().kind, voro::net::HttpErrorKind::Tls);
//   EXPECT_EQ(tls.completed_handshakes(), 0);

#include <cstdint>
#include <memory>

namespace voro::testing {

class TlsTestServer {
 public:
  TlsTestServer();
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  std::uint16_t port() const;
  int completed_handshakes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace voro::testing
