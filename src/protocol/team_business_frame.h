#pragma once
// The team's business frame: one set of company, product, sales-motion, boundary, objection and pricing notes
// for the whole team, edited in the playbook settings.
//
//   GET   /v1/team/business-frame                                   TeamBusinessFrameResponse
//   PATCH /v1/team/business-frame with UpdateTeamBusinessFrameRequest  TeamBusinessFrameResponse
// The web interface sends the whole request as the command's `frame` argument, so the key `frame` is nested
// twice; the commands return the answer as a generic value (keys in byte order).

#include <cstdint>
#include <optional>
#include <string>

#include "protocol/json/descriptor.h"

namespace voro::protocol::team_business_frame {

enum class SalesMotion : std::uint8_t { kOutboundProspecting, kInboundDemos, kRenewalsExpansion, kMix };
const json::EnumDesc& describe(json::Tag<SalesMotion>);

// Every field is optional and left out when none, so an empty frame is written as {}. Texts pass through
// untrimmed; the web interface trims them and sends an empty one as null.
struct TeamBusinessFrame {
  std::optional<std::string> company_name;
  std::optional<std::string> product_icp;  // what the company sells, and to whom
  std::optional<SalesMotion> sales_motion;
  std::optional<std::string> act_boundaries;  // what must always be asked before acting
  std::optional<std::string> objection_handlers;
  std::optional<std::string> pricing_notes;
};
const json::RecordDesc& describe(json::Tag<TeamBusinessFrame>);

struct TeamBusinessFrameResponse {
  TeamBusinessFrame frame;
};
const json::RecordDesc& describe(json::Tag<TeamBusinessFrameResponse>);

struct UpdateTeamBusinessFrameRequest {
  TeamBusinessFrame frame;
};
const json::RecordDesc& describe(json::Tag<UpdateTeamBusinessFrameRequest>);

}  // namespace voro::protocol::team_business_frame
