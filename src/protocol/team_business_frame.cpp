#include "protocol/team_business_frame.h"

#include "protocol/json/record.h"

namespace voro::protocol::team_business_frame {

const json::EnumDesc& describe(json::Tag<SalesMotion>) {
  static const json::EnumDesc desc =
      json::enumeration<SalesMotion>({"outbound_prospecting", "inbound_demos", "renewals_expansion", "mix"});
  return desc;
}

const json::RecordDesc& describe(json::Tag<TeamBusinessFrame>) {
  static const json::RecordDesc desc = json::record<TeamBusinessFrame>("TeamBusinessFrame", {
      json::optional<&TeamBusinessFrame::company_name>("company_name"),
      json::optional<&TeamBusinessFrame::product_icp>("product_icp"),
      json::optional<&TeamBusinessFrame::sales_motion>("sales_motion"),
      json::optional<&TeamBusinessFrame::act_boundaries>("act_boundaries"),
      json::optional<&TeamBusinessFrame::objection_handlers>("objection_handlers"),
      json::optional<&TeamBusinessFrame::pricing_notes>("pricing_notes"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<TeamBusinessFrameResponse>) {
  static const json::RecordDesc desc = json::record<TeamBusinessFrameResponse>("TeamBusinessFrameResponse", {
      json::required<&TeamBusinessFrameResponse::frame>("frame"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<UpdateTeamBusinessFrameRequest>) {
  static const json::RecordDesc desc =
      json::record<UpdateTeamBusinessFrameRequest>("UpdateTeamBusinessFrameRequest", {
          json::required<&UpdateTeamBusinessFrameRequest::frame>("frame"),
      });
  return desc;
}

}  // namespace voro::protocol::team_business_frame
