#include <gtest/gtest.h>

#include "protocol/minimal_output.h"
#include "protocol/read_outcome.h"
#include "protocol/team_autopilot.h"
#include "protocol/team_business_frame.h"

namespace voro::protocol {
namespace {

using team_autopilot::AutopilotLevel;
using team_autopilot::TeamAutopilotResponse;
using team_autopilot::UpdateTeamAutopilotRequest;
using team_business_frame::TeamBusinessFrame;
using team_business_frame::TeamBusinessFrameResponse;
using team_business_frame::UpdateTeamBusinessFrameRequest;
using testing::expect_minimal_outputs;
using testing::minimal_output;
using testing::OutcomeRow;
using testing::read_outcome;
using testing::value_outcome;

TEST(TeamPolicyRecords, MinimalObjectsWriteExactly) {
  expect_minimal_outputs({
      minimal_output<TeamBusinessFrame>("{}"),
      minimal_output<TeamBusinessFrameResponse>(R"({"frame":{}})"),
      minimal_output<UpdateTeamBusinessFrameRequest>(R"({"frame":{}})"),
      minimal_output<TeamAutopilotResponse>(R"({"autopilot":"off"})"),
      minimal_output<UpdateTeamAutopilotRequest>(R"({"autopilot":"off"})"),
  });
}

TEST(TeamPolicyRecords, AutopilotAnswer) {
  const OutcomeRow rows[] = {
      {R"({"autopilot":"auto_file"})", R"({"autopilot":"auto_file"})"},
      {R"({"autopilot":{"off":null},"x":[1]})", R"({"autopilot":"off"})"},
      {R"({"autopilot":"Auto_file"})", "unknown variant `Auto_file`, expected one of `off`, `suggest`, `auto_file`"},
      {R"({"autopilot":"auto-file"})", "unknown variant `auto-file`, expected one of `off`, `suggest`, `auto_file`"},
      {R"({"autopilot":null})", "expected value"},
      {R"({"autopilot":2})", "expected value"},
      {R"({"autopilot":{}})", "expected value"},
      {R"({"autopilot":{"off":{}}})", "invalid type: map, expected unit"},
      {"{}", "missing field `autopilot`"},
  };
  for (const OutcomeRow& row : rows) EXPECT_EQ(read_outcome<TeamAutopilotResponse>(row.input), row.expected);
}

TEST(TeamPolicyRecords, BusinessFrameAnswer) {
  const OutcomeRow rows[] = {
      {R"({"frame":{}})", R"({"frame":{}})"},
      {R"({"frame":null})", "invalid type: null, expected struct TeamBusinessFrame"},
      {"{}", "missing field `frame`"},
      {R"({"frame":{"sales_motion":"Mix"}})",
       "unknown variant `Mix`, expected one of `outbound_prospecting`, `inbound_demos`, `renewals_expansion`, `mix`"},
      {R"({"frame":{"pricing_notes":"p","company_name":"Acme","company_name":"B"}})", "duplicate field `company_name`"},
      {R"({"frame":["Acme",null,"inbound_demos"]})",
       R"({"frame":{"company_name":"Acme","sales_motion":"inbound_demos"}})"},
  };
  for (const OutcomeRow& row : rows) EXPECT_EQ(read_outcome<TeamBusinessFrameResponse>(row.input), row.expected);

  // The commands return the answer as a generic value, whose keys come in byte order.
  const auto read = json::parse<TeamBusinessFrameResponse>(
      R"({"frame":{"company_name":"Acme","sales_motion":"mix","act_boundaries":"ask first"}})");
  ASSERT_TRUE(read);
  EXPECT_EQ(json::to_value(*read).dump(),
            R"({"frame":{"act_boundaries":"ask first","company_name":"Acme","sales_motion":"mix"}})");
}

// The web interface nests the request's key inside the argument of the same name; the body sent is the request.
TEST(TeamPolicyRecords, FrameArgument) {
  const OutcomeRow rows[] = {
      {R"({"frame":{}})", R"({"frame":{}})"},
      {R"({"frame":{"company_name":null,"sales_motion":null}})", R"({"frame":{}})"},
      {R"({"frame":{"pricing_notes":"firm","company_name":"Acme"}})",
       R"({"frame":{"company_name":"Acme","pricing_notes":"firm"}})"},
      {R"({"frame":{"sales_motion":{"mix":null}}})", R"({"frame":{"sales_motion":"mix"}})"},
      {R"({"frame":["Acme",null,"inbound_demos"]})",
       R"({"frame":{"company_name":"Acme","sales_motion":"inbound_demos"}})"},
      {R"([[]])", R"({"frame":{}})"},
      {R"({"company_name":"Acme"})", "missing field `frame`"},
      {R"({"frame":{"sales_motion":""}})",
       "unknown variant ``, expected one of `outbound_prospecting`, `inbound_demos`, `renewals_expansion`, `mix`"},
      {R"({"frame":null})", "invalid type: null, expected struct TeamBusinessFrame"},
      {R"({"frame":[null,null,null,null,null,null,null]})", "invalid length 7, expected fewer elements in array"},
      {"[]", "invalid length 0, expected struct UpdateTeamBusinessFrameRequest with 1 element"},
      {R"([{},{}])", "invalid length 2, expected fewer elements in array"},
  };
  for (const OutcomeRow& row : rows) {
    EXPECT_EQ(value_outcome<UpdateTeamBusinessFrameRequest>(row.input), row.expected) << row.input;
  }
}

TEST(TeamPolicyRecords, AutopilotArgument) {
  const OutcomeRow rows[] = {
      {R"({"autopilot":"auto_file"})", R"({"autopilot":"auto_file"})"},
      {R"(["suggest"])", R"({"autopilot":"suggest"})"},
      {R"("auto_file")", R"(invalid type: string "auto_file", expected struct UpdateTeamAutopilotRequest)"},
      {R"({"autopilot":null})", "invalid type: null, expected string or map"},
      {R"({"autopilot":"Suggest"})", "unknown variant `Suggest`, expected one of `off`, `suggest`, `auto_file`"},
      {"[]", "invalid length 0, expected struct UpdateTeamAutopilotRequest with 1 element"},
      {R"(["suggest","off"])", "invalid length 2, expected fewer elements in array"},
  };
  for (const OutcomeRow& row : rows) {
    EXPECT_EQ(value_outcome<UpdateTeamAutopilotRequest>(row.input), row.expected) << row.input;
  }
}

}  // namespace
}  // namespace voro::protocol
