#include "net/http_client.h"

#include <curl/curl.h>

#include <array>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "net/curl_library.h"
#include "net/redact.h"
#include "net/url.h"

namespace voro::net {
namespace {

constexpr std::string_view kHttpClientLogTarget = "voro_desktop_lib::http";
constexpr int kIdlePollMillis = 1000;  // cancellation wakes the poll at once; this only bounds a lost wake-up
constexpr long kMaxRedirects = 10;

// Handles exist only once libcurl is loaded.
struct EasyDeleter {
  void operator()(CURL* easy) const { curl_library()->easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_library()->multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_library()->slist_free_all(list); }
};

struct Transfer {
  HttpResponse response;
  std::size_t received = 0;  // header and body bytes, for the stall limit
  std::optional<std::size_t> max_body;
  bool answered = false;   // a status line arrived
  bool too_large = false;  // the body passed max_body: the transfer was ended here
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->max_body && size * count > *transfer->max_body - transfer->response.body.size()) {
    transfer->too_large = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  transfer->response.body.append(data, size * count);
  transfer->received += size * count;
  return size * count;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->received += size * count;
  std::string_view line(data, size * count);
  // A new status line starts a new response (an interim 1xx or a redirect): only the last one's headers count.
  if (line.starts_with("HTTP/")) {
    transfer->answered = true;
    transfer->response.headers.clear();
    return size * count;
  }
  const auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    transfer->response.headers.push_back(
        {std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
  }
  return size * count;
}

// The sending failure names the request's address (secret query values hidden), as the user's error texts do;
// libcurl's own detail only says which of the kinds below it was.
HttpError classify(const CurlLibrary& curl, CURLcode code, std::string_view url, bool connected) {
  std::string message = fmt::format("error sending request for url ({})", redact_url(url));
  switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return {HttpErrorKind::InvalidRequest, "invalid request: " + std::string(curl.easy_strerror(code)), false};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return {HttpErrorKind::Connect, std::move(message), true};
    case CURLE_OPERATION_TIMEDOUT:
      return {HttpErrorKind::Timeout, "operation timed out: " + message, !connected};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return {HttpErrorKind::Tls, std::move(message), true};
    default:
      return {HttpErrorKind::Transport, std::move(message), !connected};
  }
}

}  // namespace

std::string_view method_name(HttpMethod method) {
  static constexpr std::array<std::string_view, 6> kNames = {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD"};
  return kNames[static_cast<std::size_t>(method)];
}

void HttpRequest::set_json_body(std::string json_text) {
  headers.push_back({"content-type", "application/json"});
  body = std::move(json_text);
}

void HttpRequest::set_json_body(const nlohmann::json& value) { set_json_body(value.dump()); }

// Resolved names and TLS sessions are shared between all transfers of one client. Connections are not: libcurl
// does not support sharing its connection cache between concurrent threads. The share is made by the first
// transfer, so that making a client does not load libcurl.
struct HttpClient::Shared {
  ~Shared() {
    if (share != nullptr) curl_library()->share_cleanup(share);
  }

  CURLSH* get(const CurlLibrary& curl) {
    std::call_once(made, [&] {
      share = curl.share_init();
      curl.share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
      curl.share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
      curl.share_setopt(share, CURLSHOPT_USERDATA, this);
      curl.share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      curl.share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    });
    return share;
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Shared*>(user)->mutexes[static_cast<std::size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Shared*>(user)->mutexes[static_cast<std::size_t>(data)].unlock();
  }

  std::once_flag made;
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes;
};

HttpClient::HttpClient(Runtime& runtime, HttpClientOptions options)
    : runtime_(runtime), options_(options), shared_(std::make_unique<Shared>()) {}

HttpClient::~HttpClient() = default;

Result<HttpResponse, HttpError> HttpClient::send(const HttpRequest& request, const CancelToken& cancel) const {
  const auto url = parse_url(request.url);
  if (!url) return err(HttpError{HttpErrorKind::InvalidRequest, "invalid request: " + url.error()});
  if (url->scheme != "http" && url->scheme != "https") {
    return err(HttpError{HttpErrorKind::InvalidRequest, "invalid request: unsupported URL scheme: " + url->scheme});
  }
  for (const auto& header : request.headers) {
    if (!is_valid_header_name(header.name) || !is_valid_header_value(header.value)) {
      return err(HttpError{HttpErrorKind::InvalidRequest, "invalid request: invalid header " + header.name});
    }
  }
  if (cancel.cancelled()) return err(HttpError{HttpErrorKind::Cancelled, "request cancelled", true});

  std::optional<Deadline> deadline;
  if (request.timeout) deadline.emplace(runtime_.deadline_after(*request.timeout, cancel));
  // The stall limit is a deadline moved on whenever bytes arrive; it fires through its own source, a child of the
  // caller's cancellation and the total deadline.
  const auto stalled = std::make_shared<CancelSource>(deadline ? deadline->token() : cancel);
  const CancelToken stop = stalled->token();
  TimerHandle stall_timer;
  const auto arm_stall_timer = [&] {
    if (!request.stall_timeout) return;
    stall_timer = runtime_.call_after(*request.stall_timeout,
                                      [stalled] { stalled->cancel(CancelReason::DeadlineExceeded); });
  };
  arm_stall_timer();

  log_request(kHttpClientLogTarget, method_name(request.method), request.url, request.headers);

  const auto& library = curl_library();
  if (!library) return err(HttpError{HttpErrorKind::Transport, "error sending request: " + library.error(), true});
  const CurlLibrary& curl = *library;
  std::unique_ptr<CURL, EasyDeleter> easy(curl.easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl.multi_init());
  if (!easy || !multi) return err(HttpError{HttpErrorKind::Transport, "error sending request: out of memory", true});

  const bool sends_body = request.body || request.method == HttpMethod::Post || request.method == HttpMethod::Put ||
                          request.method == HttpMethod::Patch;
  std::unique_ptr<curl_slist, ListDeleter> header_list;
  auto append_header = [&](const std::string& line) {
    header_list.reset(curl.slist_append(header_list.release(), line.c_str()));
  };
  for (const auto& header : request.headers) {
    // "Name;" is libcurl's way of sending a header with an empty value.
    append_header(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
  }
  // libcurl would otherwise add a form content type to bodies and an Expect handshake to large ones.
  if (sends_body && !find_header(request.headers, "content-type")) append_header("Content-Type:");
  append_header("Expect:");

  Transfer transfer;
  CURL* handle = easy.get();
  curl.easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  // The path goes out exactly as the caller built it: collapsing "/../" would let an id choose another route.
  curl.easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
  curl.easy_setopt(handle, CURLOPT_SHARE, shared_->get(curl));
  curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
  curl.easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl.easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  curl.easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  if (request.max_body_bytes) {
    // Refuses a larger Content-Length before any of the body is read; the write callback checks what arrives.
    curl.easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*request.max_body_bytes));
    transfer.max_body = request.max_body_bytes;
  }
  curl.easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
  curl.easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get());
  curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body);
  curl.easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl.easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header);
  curl.easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  switch (request.method) {
    case HttpMethod::Get:
      // A GET with a body is still a GET: libcurl would turn it into a POST when the body is attached.
      if (sends_body) curl.easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "GET");
      else curl.easy_setopt(handle, CURLOPT_HTTPGET, 1L);
      break;
    case HttpMethod::Head:
      curl.easy_setopt(handle, CURLOPT_NOBODY, 1L);
      break;
    default:
      curl.easy_setopt(handle, CURLOPT_CUSTOMREQUEST, std::string(method_name(request.method)).c_str());
      break;
  }
  if (sends_body) {
    // An empty body is still announced (content-length: 0), as servers expect on POST, PUT and PATCH.
    const std::string_view body = request.body ? std::string_view(*request.body) : std::string_view("");
    curl.easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl.easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
  }

  curl.multi_add_handle(multi.get(), handle);
  {
    const CancelRegistration wake = stop.on_cancel([&multi, &curl] { curl.multi_wakeup(multi.get()); });
    int running = 1;
    std::size_t received = 0;
    while (running > 0 && !stop.cancelled()) {
      if (curl.multi_perform(multi.get(), &running) != CURLM_OK) break;
      if (transfer.received != received) {
        received = transfer.received;
        arm_stall_timer();
      }
      if (running > 0) curl.multi_poll(multi.get(), nullptr, 0, kIdlePollMillis, nullptr);
    }
  }

  CURLcode code = CURLE_OK;
  bool finished = false;
  int queued = 0;
  while (CURLMsg* message = curl.multi_info_read(multi.get(), &queued)) {
    if (message->msg == CURLMSG_DONE) {
      code = message->data.result;
      finished = true;
    }
  }
  curl_off_t connect_time = 0;
  curl.easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connect_time);
  curl.multi_remove_handle(multi.get(), handle);

  if (!finished) {
    if (stop.reason() == CancelReason::DeadlineExceeded) {
      return err(HttpError{HttpErrorKind::Timeout, "operation timed out", connect_time == 0, transfer.answered});
    }
    return err(HttpError{HttpErrorKind::Cancelled, "request cancelled", connect_time == 0, transfer.answered});
  }
  if (code == CURLE_FILESIZE_EXCEEDED || transfer.too_large) {
    return err(HttpError{HttpErrorKind::TooLarge, "response body too large", false, true});
  }
  if (code != CURLE_OK) {
    HttpError error = classify(curl, code, request.url, connect_time != 0);
    error.answered = transfer.answered;
    return err(std::move(error));
  }

  long status = 0;
  curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  transfer.response.status = static_cast<std::uint16_t>(status);
  return std::move(transfer.response);
}

Task<Result<HttpResponse, HttpError>> HttpClient::send_async(HttpRequest request, CancelToken cancel) const {
  auto transfer = [this, request = std::move(request), cancel = std::move(cancel)] { return send(request, cancel); };
  co_return co_await runtime_.run_blocking(std::move(transfer));
}

}  // namespace voro::net
