// The record kit against the generic route (nlohmann::json::parse, then picking the fields out by hand) on a
// large inbox-like response: 2,000 rows of texts, numbers, flags, lists and optional fields.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/json/record.h"

namespace bench {

namespace json = voro::protocol::json;

struct InboxRow {
  std::string id;
  std::string thread_id;
  std::string subject;
  std::string snippet;
  std::string from_name;
  std::string from_email;
  std::int64_t received_at_ms = 0;
  bool unread = false;
  std::vector<std::string> labels;
  std::optional<std::string> priority;
  double score = 0;
  std::uint32_t attachment_count = 0;
};
const json::RecordDesc& describe(json::Tag<InboxRow>) {
  static const json::RecordDesc desc = json::record<InboxRow>("InboxRow", {
      json::required<&InboxRow::id>("id"),
      json::required<&InboxRow::thread_id>("thread_id"),
      json::required<&InboxRow::subject>("subject"),
      json::required<&InboxRow::snippet>("snippet"),
      json::required<&InboxRow::from_name>("from_name"),
      json::required<&InboxRow::from_email>("from_email"),
      json::required<&InboxRow::received_at_ms>("received_at_ms"),
      json::defaulted<&InboxRow::unread>("unread"),
      json::defaulted<&InboxRow::labels>("labels"),
      json::optional<&InboxRow::priority>("priority"),
      json::required<&InboxRow::score>("score"),
      json::defaulted<&InboxRow::attachment_count>("attachment_count"),
  });
  return desc;
}

struct InboxResponse {
  std::vector<InboxRow> rows;
  std::optional<std::string> next_cursor;
  std::uint64_t total = 0;
};
const json::RecordDesc& describe(json::Tag<InboxResponse>) {
  static const json::RecordDesc desc = json::record<InboxResponse>("InboxResponse", {
      json::defaulted<&InboxResponse::rows>("rows"),
      json::optional<&InboxResponse::next_cursor>("next_cursor"),
      json::required<&InboxResponse::total>("total"),
  });
  return desc;
}

InboxResponse sample_response() {
  InboxResponse response;
  for (int i = 0; i < 2000; ++i) {
    InboxRow row;
    row.id = "loop_" + std::to_string(100000 + i);
    row.thread_id = "thr_" + std::to_string(7 * i);
    row.subject = "Re: Q" + std::to_string(i % 4 + 1) + " renewal \xE2\x80\x94 \"pricing\" follow-up #" + std::to_string(i);
    row.snippet = "Hi team,\nthanks for the call. Attached is the revised proposal for the caf\xC3\xA9 chain; "
                  "let us know by Friday whether the 12% discount works.";
    row.from_name = "Contact " + std::to_string(i);
    row.from_email = "contact" + std::to_string(i) + "@example.com";
    row.received_at_ms = 1'700'000'000'000 + i * 60'000LL;
    row.unread = i % 3 == 0;
    row.labels = {"inbox", i % 2 ? "deal" : "support"};
    if (i % 5 == 0) row.priority = "high";
    row.score = 0.5 + i * 0.001;
    row.attachment_count = static_cast<std::uint32_t>(i % 4);
    response.rows.push_back(std::move(row));
  }
  response.next_cursor = "cursor_2000";
  response.total = 12345;
  return response;
}

const std::string& sample_text() {
  static const std::string text = json::to_text(sample_response());
  return text;
}

// The generic route: a parsed tree, then each field picked out by key with the same presence rules.
InboxResponse extract(const nlohmann::json& body) {
  InboxResponse response;
  if (const auto rows = body.find("rows"); rows != body.end()) {
    for (const auto& item : *rows) {
      InboxRow row;
      row.id = item.at("id").get<std::string>();
      row.thread_id = item.at("thread_id").get<std::string>();
      row.subject = item.at("subject").get<std::string>();
      row.snippet = item.at("snippet").get<std::string>();
      row.from_name = item.at("from_name").get<std::string>();
      row.from_email = item.at("from_email").get<std::string>();
      row.received_at_ms = item.at("received_at_ms").get<std::int64_t>();
      if (const auto it = item.find("unread"); it != item.end()) row.unread = it->get<bool>();
      if (const auto it = item.find("labels"); it != item.end()) row.labels = it->get<std::vector<std::string>>();
      if (const auto it = item.find("priority"); it != item.end() && !it->is_null()) row.priority = it->get<std::string>();
      row.score = item.at("score").get<double>();
      if (const auto it = item.find("attachment_count"); it != item.end()) {
        row.attachment_count = it->get<std::uint32_t>();
      }
      response.rows.push_back(std::move(row));
    }
  }
  if (const auto it = body.find("next_cursor"); it != body.end() && !it->is_null()) {
    response.next_cursor = it->get<std::string>();
  }
  response.total = body.at("total").get<std::uint64_t>();
  return response;
}

nlohmann::json build(const InboxResponse& response) {
  nlohmann::json rows = nlohmann::json::array();
  for (const InboxRow& row : response.rows) {
    nlohmann::json item = {{"id", row.id},
                           {"thread_id", row.thread_id},
                           {"subject", row.subject},
                           {"snippet", row.snippet},
                           {"from_name", row.from_name},
                           {"from_email", row.from_email},
                           {"received_at_ms", row.received_at_ms},
                           {"unread", row.unread},
                           {"labels", row.labels},
                           {"score", row.score},
                           {"attachment_count", row.attachment_count}};
    if (row.priority) item["priority"] = *row.priority;
    rows.push_back(std::move(item));
  }
  nlohmann::json body = {{"rows", std::move(rows)}, {"total", response.total}};
  if (response.next_cursor) body["next_cursor"] = *response.next_cursor;
  return body;
}

void BM_DecodeInbox_Kit(benchmark::State& state) {
  const std::string& text = sample_text();
  for (auto _ : state) {
    auto response = json::parse<InboxResponse>(text);
    if (!response) state.SkipWithError("kit failed to read the sample");
    benchmark::DoNotOptimize(response);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeInbox_Kit)->Unit(benchmark::kMicrosecond);

void BM_DecodeInbox_NlohmannAndExtract(benchmark::State& state) {
  const std::string& text = sample_text();
  for (auto _ : state) {
    auto response = extract(nlohmann::json::parse(text));
    benchmark::DoNotOptimize(response);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeInbox_NlohmannAndExtract)->Unit(benchmark::kMicrosecond);

void BM_EncodeInbox_Kit(benchmark::State& state) {
  const InboxResponse response = sample_response();
  for (auto _ : state) benchmark::DoNotOptimize(json::to_text(response));
}
BENCHMARK(BM_EncodeInbox_Kit)->Unit(benchmark::kMicrosecond);

void BM_EncodeInbox_NlohmannBuildAndDump(benchmark::State& state) {
  const InboxResponse response = sample_response();
  for (auto _ : state) benchmark::DoNotOptimize(build(response).dump());
}
BENCHMARK(BM_EncodeInbox_NlohmannBuildAndDump)->Unit(benchmark::kMicrosecond);

}  // namespace bench
