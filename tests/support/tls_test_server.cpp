#include "support/tls_test_server.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>  // before Asio: its awaitable header uses std::exchange without including it

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "net/with_error.h"

namespace voro::testing {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct Pem {
  std::string certificate;
  std::string key;
};

std::string bio_text(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(length));
}

Pem make_self_signed() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* certificate = X509_new();
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(certificate, name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  if (X509_EXTENSION* san =
          X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1")) {
    X509_add_ext(certificate, san, -1);
    X509_EXTENSION_free(san);
  }
  X509_sign(certificate, key, EVP_sha256());

  BIO* certificate_bio = BIO_new(BIO_s_mem());
  BIO* key_bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(certificate_bio, certificate);
  PEM_write_bio_PrivateKey(key_bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  Pem pem{bio_text(certificate_bio), bio_text(key_bio)};
  BIO_free(certificate_bio);
  BIO_free(key_bio);
  X509_free(certificate);
  EVP_PKEY_free(key);
  return pem;
}

}  // namespace

struct TlsTestServer::Impl {
  Impl() : tls(asio::ssl::context::tls_server), acceptor(io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)) {
    const Pem pem = make_self_signed();
    tls.use_certificate_chain(asio::buffer(pem.certificate));
    tls.use_private_key(asio::buffer(pem.key), asio::ssl::context::pem);
    asio::co_spawn(io, accept_loop(), asio::detached);
    thread = std::thread([this] { io.run(); });
  }

  ~Impl() {
    io.stop();
    thread.join();
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      boost::system::error_code error;
      tcp::socket socket = co_await acceptor.async_accept(net::with_error(error));
      if (error) co_return;
      asio::co_spawn(io, handshake(std::move(socket)), asio::detached);
    }
  }

  asio::awaitable<void> handshake(tcp::socket socket) {
    asio::ssl::stream<tcp::socket> stream(std::move(socket), tls);
    boost::system::error_code error;
    co_await stream.async_handshake(asio::ssl::stream_base::server, net::with_error(error));
    if (!error) ++completed;
  }

  asio::io_context io;
  asio::ssl::context tls;
  tcp::acceptor acceptor;
  std::atomic<int> completed{0};
  std::thread thread;
};

TlsTestServer::TlsTestServer() : impl_(std::make_unique<Impl>()) {}
TlsTestServer::~TlsTestServer() = default;
std::uint16_t TlsTestServer::port() const { return impl_->acceptor.local_endpoint().port(); }
int TlsTestServer::completed_handshakes() const { return impl_->completed.load(); }

}  // namespace voro::testing
