#pragma once
// The page the browser shows when a flow that ran there (sign-in, connecting an integration) comes back to the
// program through its loopback listener: a small branded page saying what happened, so the user knows to return
// to the application. No script, no image besides the favicon.
//
//   std::string page = services::status_page_html("Voro — Signed in", "Signed in.",
//                                                  "Return to notch — you can close this tab.");

#include <string>
#include <string_view>

namespace voro::services {

// Used when VORO_PUBLIC_WEB_ORIGIN is unset or empty.
inline constexpr std::string_view kBuiltInPublicWebOrigin = "https://voro.so";

// "&", "<", ">", the double quote and the apostrophe as character references; everything else unchanged.
std::string escape_html(std::string_view text);

// The public web site's origin without trailing "/": VORO_PUBLIC_WEB_ORIGIN when set, valid UTF-8 and not
// empty (taken as it is), else the built-in one. Read afresh at every call.
std::string public_web_origin();

// The whole page; the three texts are escaped, the origin is placed as it is.
std::string status_page_html(std::string_view title, std::string_view heading, std::string_view message);

// The HTTP answer that shows `page` and closes the connection: the status ("200 OK"), then the type, length and
// connection headers.
std::string status_page_response(std::string_view status, std::string_view page);

}  // namespace voro::services
