#include "browser_status/browser_status.h"

#include <cstdlib>

#include <fmt/format.h>

#include "base/text.h"

namespace voro::services {
namespace {

// {0} title, {1} origin, {2} heading, {3} message. Braces of the style sheet are doubled for fmt.
constexpr std::string_view kPage = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{0}</title>
<meta name="robots" content="noindex">
<meta name="theme-color" content="#f2f0ea">
<link rel="icon" href="{1}/favicon.svg" type="image/svg+xml">
<link rel="preconnect" href="https://fonts.googleapis.com">
<link rel="preconnect" href="https://fonts.gstatic.com" crossorigin>
<link rel="stylesheet"
      href="https://fonts.googleapis.com/css2?family=Inter:wght@400;500;600&amp;family=Tinos:ital@0;1&amp;display=swap">
<style>
:root {{
  --ink: #1b2940; --muted: #5c6678; --paper: #f2f0ea;
  --serif: "Tinos", "Times New Roman", Times, Georgia, serif; --sans: "Inter", system-ui, sans-serif;
}}
* {{ box-sizing: border-box; }}
html, body {{ margin: 0; min-height: 100vh; background: var(--paper); color: var(--ink); }}
body {{ display: flex; flex-direction: column; min-height: 100vh; font-family: var(--sans); }}
.wordmark {{
  position: fixed; top: 22px; left: 28px; z-index: 2; color: var(--ink); font-family: var(--serif);
  font-size: 28px; font-style: normal; letter-spacing: -0.03em; text-decoration: none;
}}
main {{
  display: flex; flex: 1 1 auto; flex-direction: column; align-items: center; justify-content: center;
  width: 100%; max-width: 540px; margin: 0 auto; padding: 120px 24px 48px; text-align: center;
}}
h1 {{
  margin: 0 0 12px; font-family: var(--serif); font-size: clamp(34px, 4vw, 48px); font-style: italic;
  font-weight: 400; letter-spacing: -0.02em; line-height: 1.1;
}}
p {{ margin: 0; color: var(--muted); font-size: 16px; line-height: 1.6; }}
</style>
</head>
<body>
<a class="wordmark" href="{1}/" aria-label="Voro home">Voro</a>
<main>
<h1>{2}</h1>
<p>{3}</p>
</main>
</body>
</html>
)";

}  // namespace

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string public_web_origin() {
  const char* value = std::getenv("VORO_PUBLIC_WEB_ORIGIN");
  std::string_view origin = kBuiltInPublicWebOrigin;
  if (value != nullptr && *value != '\0' && is_valid_utf8(value)) origin = value;
  const auto end = origin.find_last_not_of('/');
  return std::string(end == std::string_view::npos ? std::string_view{} : origin.substr(0, end + 1));
}

std::string status_page_html(std::string_view title, std::string_view heading, std::string_view message) {
  return fmt::format(kPage, escape_html(title), public_web_origin(), escape_html(heading), escape_html(message));
}

std::string status_page_response(std::string_view status, std::string_view page) {
  return fmt::format(
      "HTTP/1.1 {}\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
      status, page.size(), page);
}

}  // namespace voro::services
