#pragma once
// A release feed and package host answered from memory, recording every request.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "services/self_updater.h"

namespace voro::testing {}  // namespace voro::testing

namespace voro::services::testing {

// `testing::` written inside voro::services finds this namespace first: let it reach the shared helpers too.
using namespace ::voro::testing;

inline constexpr const char* kFeedUrl = "https://updates.invalid/updates/latest.json";
inline constexpr const char* kPackageUrl = "https://updates.invalid/voro-0.1.60.tar.gz";

struct FeedRequest {
  std::string url;
  std::vector<HttpHeader> headers;
  GetLimit limit = GetLimit::Whole;
};

class FakeReleaseFeed {
 public:
  void answer(const std::string& url, std::uint16_t status, std::string body) {
    std::lock_guard lock(mutex_);
    answers_[url] = HttpAnswer{status, std::move(body)};
  }
  void unreachable(const std::string& url) {
    std::lock_guard lock(mutex_);
    answers_.erase(url);
  }
  // The feed offering `version` for this platform with the package at kPackageUrl.
  void offer(const std::string& version, const std::string& signature_base64, const std::string& target) {
    answer(kFeedUrl, 200,
           fmt::format(R"({{"version":"{}","notes":"Fixes","pub_date":"2026-03-02T09:15:00Z",)"
                       R"("platforms":{{"{}":{{"url":"{}","signature":"{}"}}}}}})",
                       version, target, kPackageUrl, signature_base64));
  }

  HttpGet get() {
    return [this](const std::string& url, const std::vector<HttpHeader>& headers,
                  GetLimit limit) -> Result<HttpAnswer, std::string> {
      std::lock_guard lock(mutex_);
      requests_.push_back({url, headers, limit});
      const auto found = answers_.find(url);
      if (found == answers_.end()) return err(fmt::format("error sending request for url ({})", url));
      return found->second;
    };
  }
  std::vector<FeedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, HttpAnswer> answers_;
  std::vector<FeedRequest> requests_;
};

}  // namespace voro::services::testing
