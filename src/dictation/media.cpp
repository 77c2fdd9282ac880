#include "dictation/media.h"

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "actions/typing.h"
#include "base/text.h"
#include "dictation/focus.h"
#include "net/curl_library.h"
#include "platform/text_targets.h"

namespace voro::dictation {
namespace {

constexpr std::string_view kRefusedUrl = "Voro refused a media URL outside GIPHY";
constexpr std::string_view kDownloadFailed = "Could not download this GIPHY result";
constexpr std::string_view kUnusable = "GIPHY did not return a usable media asset";
constexpr std::string_view kTooLarge = "This GIPHY result is too large to paste";
constexpr std::string_view kUnsupported = "GIPHY returned an unsupported media format";
constexpr std::string_view kDownloadInterrupted = "The GIPHY download was interrupted";
constexpr std::string_view kEmpty = "GIPHY returned an empty media asset";
constexpr std::string_view kClipboardRefused = "Could not place GIPHY media on the clipboard";

// URLs exist only once libcurl is loaded.
struct UrlDeleter {
  void operator()(CURLU* url) const { net::curl_library()->url_cleanup(url); }
};
struct CurlText {
  char* text = nullptr;
  ~CurlText() { net::curl_library()->free(text); }
};

// A URL as libcurl reads it; `base` resolves a relative reference (a redirect's Location). Without libcurl no URL
// is readable.
std::unique_ptr<CURLU, UrlDeleter> read_url(std::string_view text, CURLU* base = nullptr) {
  const auto& curl = net::curl_library();
  if (!curl) return nullptr;
  std::unique_ptr<CURLU, UrlDeleter> url(base != nullptr ? curl->url_dup(base) : curl->url());
  if (!url) return nullptr;
  const std::string copy(text);
  if (curl->url_set(url.get(), CURLUPART_URL, copy.c_str(), base != nullptr ? 0U : CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK) {
    return nullptr;
  }
  return url;
}

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  CurlText value;
  if (net::curl_library()->url_get(url, part, &value.text, 0) != CURLUE_OK || value.text == nullptr) {
    return std::nullopt;
  }
  return std::string(value.text);
}

bool is_redirect(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool visible_text(std::string_view value) {
  for (const char c : value) {
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return false;
  }
  return true;
}

// The media type of the answer; missing or unreadable counts as GIF.
std::string media_type(const net::Headers& headers) {
  const auto header = net::find_header(headers, "content-type");
  if (!header || !visible_text(*header)) return "image/gif";
  const std::string_view value = *header;
  return ascii_lower(trim(value.substr(0, value.find(';'))));
}

std::string_view image_target(std::string_view content_type) {
  if (content_type == "image/png") return "image/png";
  if (content_type == "image/webp") return "image/webp";
  return "image/gif";
}

std::string_view download_error(const net::HttpError& error) {
  if (error.kind == net::HttpErrorKind::TooLarge) return kTooLarge;
  return error.answered ? kDownloadInterrupted : kDownloadFailed;
}

}  // namespace

bool is_giphy_asset_url(std::string_view text) {
  if (text.size() > kMaxGiphyUrlBytes) return false;
  const auto url = read_url(text);
  if (!url) return false;
  const auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  const auto host = url_part(url.get(), CURLUPART_HOST);
  if (scheme != "https" || !host || host->empty()) return false;
  const std::string lowered = ascii_lower(*host);
  return lowered == kGiphyDomain ||
         (lowered.size() > kGiphyDomain.size() && lowered.ends_with(kGiphyDomain) &&
          lowered[lowered.size() - kGiphyDomain.size() - 1] == '.');
}

std::string escape_html(std::string_view text) {
  std::string escaped = replace_all(text, "&", "&amp;");
  escaped = replace_all(escaped, "<", "&lt;");
  escaped = replace_all(escaped, ">", "&gt;");
  escaped = replace_all(escaped, "\"", "&quot;");
  return replace_all(escaped, "'", "&#39;");
}

net::Task<Result<MediaAsset, std::string>> download_giphy_asset(net::Runtime& runtime, const net::HttpClient& http,
                                                                std::string url, UrlTest allowed,
                                                                std::chrono::steady_clock::duration limit) {
  const auto started = runtime.clock().now();
  for (int requested = 1;; ++requested) {
    const auto spent = runtime.clock().now() - started;
    net::HttpRequest request{.method = net::HttpMethod::Get, .url = url};
    request.timeout = spent < limit ? limit - spent : std::chrono::steady_clock::duration::zero();
    request.follow_redirects = false;
    request.max_body_bytes = kMaxMediaBytes;
    auto answer = co_await http.send_async(std::move(request));
    if (!answer) co_return err(std::string(download_error(answer.error())));
    if (is_redirect(answer->status) && requested <= kMaxMediaRedirects) {
      const auto location = net::find_header(answer->headers, "location");
      const auto base = read_url(url);
      const auto next = location && base ? read_url(*location, base.get()) : nullptr;
      const auto target = next ? url_part(next.get(), CURLUPART_URL) : std::nullopt;
      if (target && allowed(*target)) {
        url = *target;
        continue;
      }
    }
    if (answer->status < 200 || answer->status > 299 || !allowed(url)) co_return err(std::string(kUnusable));
    std::string type = media_type(answer->headers);
    if (type != "image/gif" && type != "image/png" && type != "image/webp") {
      co_return err(std::string(kUnsupported));
    }
    if (answer->body.empty()) co_return err(std::string(kEmpty));
    co_return MediaAsset{std::move(answer->body), std::move(type)};
  }
}

Result<void, std::string> write_media_clipboard(platform::Pasteboard& pasteboard, const MediaClipboard& media) {
  const std::string_view leading = trim(media.leading_text);
  const std::string_view link = trim(media.source_url).empty() ? trim(media.content_url) : trim(media.source_url);
  const std::string plain = leading.empty() ? std::string(link) : fmt::format("{}\n{}", leading, link);
  std::string html = leading.empty() ? std::string() : fmt::format("<p>{}</p>", escape_html(leading));
  html += fmt::format("<img src=\"{}\" alt=\"{}\">", escape_html(media.content_url), escape_html(media.alt_text));

  platform::PasteboardItem item;
  item.entries.push_back({std::string(image_target(media.content_type)), std::string(media.bytes)});
  item.entries.push_back({"text/html", std::move(html)});
  for (auto& entry : platform::text_targets(plain)) item.entries.push_back(std::move(entry));
  if (!pasteboard.write_items({std::move(item)})) return err(std::string(kClipboardRefused));
  return {};
}

Result<DictationDelivery, std::string> deliver_downloaded_media(DictationPorts& ports, DictationSession& session,
                                                               const MediaRequest& request, const MediaAsset& asset) {
  auto planned = plan_delivery(ports, session, request.session_id, true);
  if (!planned) return err(std::move(planned.error()));
  if (!session.take_active(request.session_id)) return err(std::string(kCancelledSession));
  const MediaClipboard media{asset.bytes,         asset.content_type, request.leading_text,
                             request.content_url, request.source_url, request.alt_text};
  const auto prepare = [&media](platform::Pasteboard& pasteboard) { return write_media_clipboard(pasteboard, media); };
  if (planned->plan.inline_allowed()) {
    const auto pasted = actions::paste_prepared_preserving_clipboard(ports.input, prepare);
    if (pasted) return DictationDelivery{"inline", std::nullopt, planned->plan.app_kind, planned->plan.paste_key};
    if (auto kept = clipboard_kept(pasted.error(), *planned)) return err(std::move(*kept));
  }
  if (auto written = write_media_clipboard(ports.input.pasteboard, media); !written) return err(written.error());
  if (auto pastable = actions::make_pastable_with(ports.input.pasteboard, planned->plan.paste_key); !pastable) {
    return err(pastable.error().text());
  }
  return DictationDelivery{"clipboard", planned->plan.clipboard_reason(), planned->plan.app_kind,
                           planned->plan.paste_key};
}

net::Task<Result<DictationDelivery, std::string>> deliver_media(DictationPorts& ports, DictationSession& session,
                                                               net::Runtime& runtime, const net::HttpClient& http,
                                                               MediaRequest request) {
  if (!request.source_url.empty() && !is_giphy_asset_url(request.source_url)) request.source_url.clear();
  request.alt_text = std::string(first_characters(request.alt_text, kMaxAltTextChars));
  if (!session.active(request.session_id)) co_return err(std::string(kCancelledSession));
  if (!is_giphy_asset_url(request.content_url)) co_return err(std::string(kRefusedUrl));
  auto asset = co_await download_giphy_asset(runtime, http, request.content_url, is_giphy_asset_url,
                                             kMediaDownloadLimit);
  if (!asset) co_return err(std::move(asset.error()));
  // The delivery blocks this worker (the probe wait, a reactivation, the paste), as text delivery does.
  co_return deliver_downloaded_media(ports, session, request, *asset);
}

}  // namespace voro::dictation
