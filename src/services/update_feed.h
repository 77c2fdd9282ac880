#pragma once
// The release feed ("<public web origin>/updates/latest.json"): the latest version and, for each platform target,
// the package to download and its signature.
//
//   {
//     "version": "0.1.60",
//     "notes": "What changed",                      (optional)
//     "pub_date": "2026-03-02T09:15:00Z",           (optional)
//     "platforms": {
//       "linux-x86_64": {
//         "url": "https://example.invalid/voro-0.1.60-linux-x86_64.tar.gz",
//         "signature": "<base64 of the package's minisign signature file>"
//       }
//     }
//   }

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/json/descriptor.h"

namespace voro::services {

struct FeedPackage {
  std::string url;
  std::string signature;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<FeedPackage>);

struct UpdateFeed {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::map<std::string, FeedPackage> platforms;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<UpdateFeed>);

// This build's key in `platforms`: "linux-" followed by the processor architecture.
std::string_view platform_target();

}  // namespace voro::services
