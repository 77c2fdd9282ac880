#pragma once
// GIPHY images delivered by a dictation session: the web interface names the image, the native side downloads it
// from GIPHY only (https, GIPHY's hosts, bounded in size, time and redirects) and pastes it into the session's
// field with an HTML and a plain-text form beside it, or leaves all three on the clipboard.
//
//   auto asset = co_await download_giphy_asset(http, url, is_giphy_asset_url);      // bytes and content type
//   write_media_clipboard(pasteboard, {asset->bytes, asset->content_type, "Congrats!", url, "", "Party parrot"});

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "dictation/delivery.h"
#include "net/http_client.h"
#include "platform/pasteboard.h"

namespace voro::dictation {

inline constexpr std::size_t kMaxMediaBytes = 8'388'608;
inline constexpr std::size_t kMaxGiphyUrlBytes = 2'048;
inline constexpr std::size_t kMaxAltTextChars = 512;
inline constexpr int kMaxMediaRedirects = 2;
inline constexpr std::chrono::seconds kMediaDownloadLimit{15};
// GIPHY's registered domain; its media hosts are subdomains of it.
inline constexpr std::string_view kGiphyDomain = "giphy.com";

// An https URL of at most 2,048 bytes whose host is GIPHY's domain or one of its subdomains (ASCII case ignored).
bool is_giphy_asset_url(std::string_view url);

// "&" first, then "<", ">", the double and the single quote.
std::string escape_html(std::string_view text);

struct MediaAsset {
  std::string bytes;
  std::string content_type;  // "image/gif", "image/png" or "image/webp"
};

using UrlTest = std::function<bool(std::string_view)>;

// GET with redirects followed by hand: at most two of them, each only to a URL that passes `allowed`; any other
// redirect answer is final (and so refused). The body is cut off past 8,388,608 bytes, by header or while reading.
// `limit` is the whole download's time on the runtime's clock (15 s in the program); the client's own connect limit
// applies. A failure before an answer is "Could not download this GIPHY result", one while reading it "The GIPHY
// download was interrupted".
net::Task<Result<MediaAsset, std::string>> download_giphy_asset(net::Runtime& runtime, const net::HttpClient& http,
                                                                std::string url, UrlTest allowed,
                                                                std::chrono::steady_clock::duration limit);

struct MediaClipboard {
  std::string_view bytes;
  std::string_view content_type;
  std::string_view leading_text;
  std::string_view content_url;
  std::string_view source_url;  // empty, or a GIPHY URL
  std::string_view alt_text;
};

// One item: the image, "text/html", then the text forms. A refused write is
// "Could not place GIPHY media on the clipboard".
Result<void, std::string> write_media_clipboard(platform::Pasteboard& pasteboard, const MediaClipboard& media);

struct MediaRequest {
  std::string session_id;
  std::string leading_text;
  std::string content_url;
  std::string source_url;
  std::string alt_text;
};

// The delivery after the download (blocks: the probe wait, a reactivation, the paste). The session must still run.
Result<DictationDelivery, std::string> deliver_downloaded_media(DictationPorts& ports, DictationSession& session,
                                                               const MediaRequest& request, const MediaAsset& asset);

// The whole command: the URL test, the download (the session keeps running meanwhile), then the delivery.
net::Task<Result<DictationDelivery, std::string>> deliver_media(DictationPorts& ports, DictationSession& session,
                                                               net::Runtime& runtime, const net::HttpClient& http,
                                                               MediaRequest request);

}  // namespace voro::dictation
