#include "protocol/wiki_draft.h"

#include <gtest/gtest.h>

#include "protocol/minimal_output.h"
#include "protocol/read_outcome.h"

namespace voro::protocol::wiki_draft {
namespace {

using testing::expect_minimal_outputs;
using testing::minimal_output;
using testing::OutcomeRow;
using testing::read_outcome;

TEST(WikiDraftRecords, MinimalObjectsWriteExactly) {
  expect_minimal_outputs({
      minimal_output<ThreadDraftReplyRequest>(R"({"thread_context":{"app_name":"","window_title":""}})"),
      minimal_output<WikiFactSuggestion>(R"({"fact_key":"","value":"","label":""})"),
      minimal_output<ThreadDraftReplyResponse>(R"({"body":"","delivery":"","sources":[]})"),
  });
}

TEST(WikiDraftRecords, RequestBody) {
  ThreadDraftReplyRequest request;
  request.thread_context = {"Mail", "Re: pricing", std::nullopt, std::nullopt};
  EXPECT_EQ(json::to_text(request), R"({"thread_context":{"app_name":"Mail","window_title":"Re: pricing"}})");
  request.context_history.emplace();
  request.partial_draft = "Hi";
  request.surface_hint = SurfaceHint::kLinkedin;
  EXPECT_EQ(json::to_text(request),
            R"({"thread_context":{"app_name":"Mail","window_title":"Re: pricing"},"context_history":[],)"
            R"("partial_draft":"Hi","surface_hint":"linkedin"})");
}

TEST(WikiDraftRecords, Response) {
  const OutcomeRow rows[] = {
      {R"({"body":"b","delivery":"paste","wiki_suggestions":null})", R"({"body":"b","delivery":"paste","sources":[]})"},
      {R"({"body":"b","delivery":"paste","wiki_suggestions":[]})",
       R"({"body":"b","delivery":"paste","sources":[],"wiki_suggestions":[]})"},
      {R"({"body":"b","delivery":"paste","sources":null})", "invalid type: null, expected a sequence"},
      {R"({"body":"b"})", "missing field `delivery`"},
      {R"({"body":"b","delivery":"paste","sources":[{"label":"CRM"}]})", "missing field `kind`"},
      {R"({"body":"b","delivery":"paste","wiki_suggestions":[{"fact_key":"k","value":"v"}]})",
       "missing field `label`"},
      {R"({"body":"b","delivery":"paste","contact_id":"c","deal_id":null,"refine_token":"r",)"
       R"("sources":[{"label":"CRM","kind":"crm"}],"wiki_suggestions":[["k","v","l"]]})",
       R"({"body":"b","delivery":"paste","contact_id":"c","sources":[{"label":"CRM","kind":"crm"}],)"
       R"("refine_token":"r","wiki_suggestions":[{"fact_key":"k","value":"v","label":"l"}]})"},
  };
  for (const OutcomeRow& row : rows) EXPECT_EQ(read_outcome<ThreadDraftReplyResponse>(row.input), row.expected);
}

}  // namespace
}  // namespace voro::protocol::wiki_draft
