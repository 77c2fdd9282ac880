#include "services/update_feed.h"

#include "protocol/json/record.h"

namespace voro::services {

namespace json = protocol::json;

const json::RecordDesc& describe(json::Tag<FeedPackage>) {
  static const json::RecordDesc desc = json::record<FeedPackage>("FeedPackage", {
      json::required<&FeedPackage::url>("url"),
      json::required<&FeedPackage::signature>("signature"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<UpdateFeed>) {
  static const json::RecordDesc desc = json::record<UpdateFeed>("UpdateFeed", {
      json::required<&UpdateFeed::version>("version"),
      json::optional<&UpdateFeed::notes>("notes"),
      json::optional<&UpdateFeed::pub_date>("pub_date"),
      json::required<&UpdateFeed::platforms>("platforms"),
  });
  return desc;
}

std::string_view platform_target() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
#error "no release feed target for this processor"
#endif
}

}  // namespace voro::services
