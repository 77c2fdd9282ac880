// The demo's assistant: answers, plans and drafts about the demo customer, the inbox's actions, scheduling, the
// account memory, Drive, attachments and the actions run through the connected services. Every action succeeds
// and nothing leaves the machine.

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/random.h"
#include "base/rfc3339.h"
#include "crm/demo_crm.h"
#include "protocol/action_plan.h"
#include "protocol/attachment_upload.h"
#include "protocol/composio.h"
#include "protocol/drive.h"
#include "protocol/inbox_action.h"
#include "protocol/inbox_thread.h"
#include "protocol/json/record.h"
#include "protocol/memory_activity.h"
#include "protocol/memory_profile.h"
#include "protocol/memory_timeline.h"
#include "protocol/product_event.h"
#include "protocol/profile_changes.h"
#include "protocol/scheduling_proposal.h"
#include "protocol/scheduling_reply.h"
#include "support/demo_answers.h"
#include "support/demo_call_data.h"
#include "support/demo_routes.h"
#include "support/demo_service.h"

namespace voro::testing::demo {
namespace {

namespace json = protocol::json;
namespace memory = protocol::memory;

// Questions, plans and draft replies: a short answer naming the question, a plan e-mailing the demo customer
// about the request (confirmed before it runs), short drafts with their sources, and a transcript naming the
// audio's size.
void install_answers(FakeVoroService& service) {
  service.route("POST", "/v1/complete", [](const ServerRequest& request) {
    const Json messages = body_value(request, "messages");
    std::string question;
    if (messages.is_array() && !messages.empty() && messages.back().is_object()) {
      question = messages.back().value("content", "");
    }
    return ok({{"content", "Here is what I found about \"" + question + "\"."}});
  });
  service.route("POST", "/v1/plan-action", [](const ServerRequest& request) {
    auto read = read_body<protocol::PlanActionRequest>(request);
    if (!read) return read.error();
    protocol::ActionStep send{"composio_gmail_send",
                              {{"to", crm::kDemoContactEmail},
                               {"subject", "Following up from Voro Demo"},
                               {"body", "Hi Jane,\n\nAs promised: " + read->intent + "\n\nBest,\nDemo User"},
                               {"send_class", "PERSONAL"}},
                              "Email Jane Doe"};
    protocol::PlanActionResponse plan{{{std::move(send)}, true, protocol::RiskLevel::kMedium},
                                      "Send Jane Doe an e-mail about: " + read->intent};
    return ok(json::to_value(plan));
  });
  service.route("POST", "/v1/draft-reply", [](const ServerRequest&) {
    return ok({{"body", "Thanks for the note — I will send the renewal quote today."},
               {"delivery", "notch"},
               {"sources", Json::array({{{"label", "Screen"}, {"kind", "context"}}})}});
  });
  const auto inbox_draft = [](const ServerRequest&) {
    protocol::DraftReplyResponse draft;
    draft.subject = "Re: Pricing for 8 seats";
    draft.body = "Hi Jane,\n\nHere is the pricing for 8 AE seats, with the pilot option we discussed. Happy to walk "
                 "through it before your budget review.\n\nBest,\nDemo User";
    draft.situation = "Jane asked for 8-seat pricing before her budget review.";
    draft.sources = {{"Last call with Jane", "call"}, {"Acme Corp deal", "crm"}};
    draft.context_preview = "Discovery call two days ago; budget review in three weeks.";
    return ok(json::to_value(draft));
  };
  service.route("POST", "/v1/inbox/draft-reply", inbox_draft);
  service.route("POST", "/v1/home/draft-reply", inbox_draft);
  service.route("POST", "/v1/inbox/ask", [](const ServerRequest& request) {
    auto read = read_body<protocol::InboxAskRequest>(request);
    if (!read) return read.error();
    return ok(json::to_value(protocol::InboxAskResponse{"Jane wants 8-seat pricing before her budget review; she "
                                                        "mentioned it on the discovery call too."}));
  });
  service.route("POST", "/v1/transcribe", [](const ServerRequest& request) {
    const Json audio = body_value(request, "audio_base64", "");
    const std::size_t size = audio.is_string() ? audio.get_ref<const std::string&>().size() : 0;
    return ok({{"text", "Transcribed " + std::to_string(size) + " characters of audio."}, {"path", "cloud"}});
  });
  service.route("POST", "/v1/metrics/product", [](const ServerRequest&) {
    return ok(json::to_value(protocol::ProductEventResponse{true}));
  });
}

// What the inbox and the confirm card do to mail: every change is accepted, every send reports the provider's
// proof that the message went out (with a status word of its own when the run asks for it), that the provider
// queued it, or that it kept it as a draft.
void install_mail_actions(FakeVoroService& service, DemoMail mail) {
  service.route("POST", "/v1/composio/execute", [mail](const ServerRequest& request) {
    auto read = read_body<protocol::ComposioExecuteRequest>(request);
    if (!read) return read.error();
    protocol::ComposioExecuteResponse answer{"success", "Done.", std::nullopt, std::nullopt, std::nullopt};
    if (read->action.starts_with("composio_gmail_") || read->action == "composio_drive_attach_to_gmail") {
      const bool draft = mail == DemoMail::kDraft;
      answer.message = Json{{"id", "demo-message-" + new_uuid_v4()},
                            {"threadId", "demo-thread"},
                            {"labelIds", {draft ? "DRAFT" : "SENT"}}}
                           .dump();
      if (mail == DemoMail::kAccepted) answer = {"accepted", answer.message, {}, {}, true};
      if (mail == DemoMail::kQueued) answer = {"queued", "Email queued for delivery.", {}, {}, {}};
    } else if (read->action.starts_with("composio_calendar_")) {
      answer.message.clear();  // the calendar's own confirmation
    }
    return ok(json::to_value(answer));
  });
  service.route("POST", "/v1/inbox/loops/*/action", [](const ServerRequest& request) {
    auto read = read_body<protocol::InboxLoopActionRequest>(request);
    if (!read) return read.error();
    return ok(json::to_value(protocol::InboxLoopActionResponse{true, segment_at(request.path, 3)}));
  });
  // The loop's id as it came in the path, so what the program encoded shows in the answer.
  service.route("POST", "/v1/inbox/loops/*/mark-unread", [](const ServerRequest& request) {
    const std::string loop = segment_at(request.path, 3);
    return ok(json::to_value(protocol::InboxMarkUnreadResponse{
        true, loop, "outbox-" + loop, protocol::MailboxMutationProviderState::kSucceeded}));
  });
  service.route("POST", "/v1/inbox/attention/*/mark-done", [](const ServerRequest& request) {
    auto read = read_body<protocol::AttentionMarkDoneRequest>(request);
    if (!read) return read.error();
    protocol::AttentionMarkDoneResponse done;
    done.ok = true;
    done.disposition_id = segment_at(request.path, 3);
    return ok(json::to_value(done));
  });
  service.route("POST", "/v1/inbox/attachment/download", [](const ServerRequest&) {
    return ok(json::to_value(protocol::InboxAttachmentDownloadResponse{
        "acme-pricing.txt", "text/plain", base64_encode("8 AE seats, pilot option included.\n")}));
  });
  service.route("POST", "/v1/attachments", [](const ServerRequest& request) {
    auto read = read_body<protocol::AttachmentUploadRequest>(request);
    if (!read) return read.error();
    const auto bytes = base64_decode(read->data_base64);
    if (!bytes) return invalid("data_base64 is not base64");
    return ServerResponse::json(201, json::to_value(protocol::AttachmentUploadResponse{
                                         new_uuid_v4(), read->filename, read->mime_type, bytes->size()}));
  });
  service.route("DELETE", "/v1/attachments/*", [](const ServerRequest&) { return ok({{"deleted", true}}); });
}

// Meeting times offered to the demo customer: three slots tomorrow (or on the day the run asks for), proposals kept
// until the service stops.
struct SchedulingData {
  std::mutex mutex;
  std::vector<protocol::SchedulingProposalResponse> proposals;
};

// The demo customer's answer to a proposal sent during the run, when the run asks her to answer: the last time. She
// answers in the thread the inbox shows as her scheduling reply, so the answer takes the place of the one she gave
// before the demo and the inbox's "book" opens it.
protocol::SchedulingReplyNotification answer_proposal(protocol::SchedulingProposalResponse& proposal) {
  proposal.id = std::string(kDemoRepliedProposalId);
  proposal.status = "replied";
  proposal.reply_snippet = "The last of those times works for me.";
  if (!proposal.proposed_slots.empty()) {
    proposal.selected_slot_index = static_cast<std::int32_t>(proposal.proposed_slots.size() - 1);
    proposal.selected_start_iso = proposal.proposed_slots.back().start_iso;
  }
  protocol::SchedulingReplyNotification reply;
  reply.proposal_id = proposal.id;
  reply.recipient_name = proposal.recipient_name;
  reply.company_name = proposal.company_name;
  reply.reply_snippet = *proposal.reply_snippet;
  if (proposal.selected_slot_index) reply.slot_index = static_cast<std::uint64_t>(*proposal.selected_slot_index);
  reply.selected_start_iso = proposal.selected_start_iso;
  reply.duration_minutes = proposal.duration_minutes;
  reply.recipient_email = proposal.recipient_email;
  reply.proposed_slots = proposal.proposed_slots;
  reply.internal_team = proposal.internal_team;
  reply.subject = proposal.subject;
  reply.calendar_checked = true;
  return reply;
}

// A proposal has a reply once the recipient answered it, until its meeting is booked.
bool replied(const protocol::SchedulingProposalResponse& proposal) {
  return proposal.reply_snippet.has_value() && proposal.status != "booked";
}

std::vector<protocol::ProposedSlot> offered_slots(const Clock& clock, const DemoScheduling& scheduling) {
  using namespace std::chrono;
  const auto day = scheduling.offered_day.value_or(floor<days>(clock.wall_now()) + days(1));
  const std::string day_name = scheduling.offered_day ? format_rfc3339_utc(day).substr(0, 10) : "Tomorrow";
  std::vector<protocol::ProposedSlot> slots;
  for (const int hour : {10, 14, 16}) {
    const auto start = day + hours(hour);
    slots.push_back({format_rfc3339_utc(start), format_rfc3339_utc(start + minutes(30)),
                     day_name + " " + std::to_string(hour) + ":00 UTC"});
  }
  return slots;
}

// The intro call offered to the demo customer the day before, which she answered without choosing between two of
// the times (the inbox lists her reply as a booking to make).
protocol::SchedulingProposalResponse answered_proposal(const Clock& clock, const DemoScheduling& scheduling) {
  protocol::SchedulingProposalResponse proposal;
  proposal.id = std::string(kDemoRepliedProposalId);
  proposal.contact_id = std::string(kDemoContactId);
  proposal.company_id = std::string(kDemoCompanyId);
  proposal.recipient_email = std::string(crm::kDemoContactEmail);
  proposal.recipient_name = "Jane Doe";
  proposal.company_name = "Acme Corp";
  proposal.subject = "Acme Corp <> Voro Demo: Intro";
  proposal.proposed_slots = offered_slots(clock, scheduling);
  proposal.body = "Hi Jane,\n\nWould one of these times work for a 30-minute intro?\n\nBest,\nDemo User";
  proposal.duration_minutes = 30;
  proposal.tz_offset_minutes = 0;
  proposal.status = "replied";
  proposal.reply_snippet = "Tomorrow afternoon works for me. Either 2 or 4 is fine, pick whichever suits you.";
  proposal.created_at = format_rfc3339_utc(clock.wall_now() - std::chrono::hours(24));
  proposal.calendar_checked = true;
  return proposal;
}

void install_scheduling(FakeVoroService& service, const Clock& clock, const DemoScheduling& scheduling,
                        std::shared_ptr<BookedProposals> booked) {
  const auto data = std::make_shared<SchedulingData>();
  data->proposals.push_back(answered_proposal(clock, scheduling));
  service.route("POST", "/v1/scheduling/suggest-slots", [&clock, scheduling](const ServerRequest&) {
    return ok(json::to_value(protocol::SchedulingSuggestSlotsResponse{true, offered_slots(clock, scheduling)}));
  });
  service.route("POST", "/v1/scheduling/proposals", [data, &clock](const ServerRequest& request) {
    auto read = read_body<protocol::SchedulingProposalCreateRequest>(request);
    if (!read) return read.error();
    protocol::SchedulingProposalResponse proposal;
    proposal.id = new_uuid_v4();
    proposal.contact_id = read->contact_id;
    proposal.company_id = read->company_id;
    proposal.recipient_email = read->recipient_email;
    proposal.recipient_name = read->recipient_name;
    proposal.company_name = read->company_name;
    proposal.subject = read->subject;
    proposal.body = read->body;
    proposal.proposed_slots = read->proposed_slots;
    proposal.duration_minutes = read->duration_minutes.value_or(30);
    proposal.tz_offset_minutes = read->tz_offset_minutes;
    proposal.internal_team = read->internal_team;
    proposal.status = "sent";
    proposal.created_at = format_rfc3339_utc(clock.wall_now());
    std::lock_guard lock(data->mutex);
    data->proposals.push_back(proposal);
    return ServerResponse::json(201, json::to_value(proposal));
  });
  const auto listed = [data](bool with_reply) {
    std::lock_guard lock(data->mutex);
    std::vector<protocol::SchedulingProposalResponse> proposals;
    for (const auto& proposal : data->proposals) {
      if (replied(proposal) == with_reply && proposal.status != "booked") proposals.push_back(proposal);
    }
    return ok(json::to_value(proposals));
  };
  service.route("GET", "/v1/scheduling/proposals", [listed](const ServerRequest&) { return listed(false); });
  service.route("GET", "/v1/scheduling/proposals/replied", [listed](const ServerRequest&) { return listed(true); });
  // Unless the run asks the customer to answer, nobody answers the proposals sent during the demo; when she does,
  // each is answered at the first check after it was sent.
  service.route("POST", "/v1/scheduling/check-replies", [data, scheduling, booked](const ServerRequest&) {
    protocol::SchedulingCheckRepliesResponse answer{true, {}};
    std::lock_guard lock(data->mutex);
    auto& proposals = data->proposals;
    const auto sent = std::find_if(proposals.begin(), proposals.end(),
                                   [](const protocol::SchedulingProposalResponse& p) { return p.status == "sent"; });
    // One answer per check: the inbox shows one reply.
    if (scheduling.customer_answers && sent != proposals.end()) {
      auto answered = std::move(*sent);
      proposals.erase(sent);
      std::erase_if(proposals, [](const auto& earlier) { return earlier.id == kDemoRepliedProposalId; });
      answer.notifications.push_back(answer_proposal(answered));
      // Her new answer is one to book, whatever became of the one before.
      booked->remove(answered.id);
      proposals.push_back(std::move(answered));
    }
    return ok(json::to_value(answer));
  });
  const auto change = [data](const ServerRequest& request, auto apply) {
    const std::string id = segment_at(request.path, 3);
    std::lock_guard lock(data->mutex);
    for (auto& proposal : data->proposals) {
      if (proposal.id != id) continue;
      apply(proposal);
      return ok(json::to_value(proposal));
    }
    return not_found("proposal");
  };
  service.route("POST", "/v1/scheduling/proposals/*/select-slot", [change](const ServerRequest& request) {
    auto read = read_body<protocol::SchedulingSelectSlotRequest>(request);
    if (!read) return read.error();
    return change(request, [&](protocol::SchedulingProposalResponse& proposal) {
      proposal.selected_slot_index = static_cast<std::int32_t>(read->slot_index);
      if (read->slot_index < proposal.proposed_slots.size()) {
        proposal.selected_start_iso = proposal.proposed_slots[read->slot_index].start_iso;
      }
      proposal.status = "selected";
    });
  });
  service.route("POST", "/v1/scheduling/proposals/*/booked", [change, booked](const ServerRequest& request) {
    return change(request, [&booked](protocol::SchedulingProposalResponse& proposal) {
      proposal.status = "booked";
      booked->add(proposal.id);
    });
  });
}

memory::ContactProfileFact fact(std::string key, std::string value, std::string at) {
  return {std::move(key), std::move(value), memory::MemoryFactPolarity::kNeutral, "Discovery call", std::move(at), 0.9,
          std::nullopt};
}

// What the account memory knows: the demo customer, her company and her deal, as of two days ago.
void install_memory(FakeVoroService& service, const Clock& clock) {
  const auto when = [&clock] { return format_rfc3339_utc(clock.wall_now() - std::chrono::hours(48)); };
  const auto deal = [] { return memory::ContactProfileDeal{"demo-deal-acme", "Acme Corp — AE team", "demo"}; };
  service.route("GET", "/v1/memory/contacts/*/profile", [when, deal](const ServerRequest& request) {
    memory::ContactProfileSnapshot profile;
    profile.version = 1;
    profile.contact_id = segment_at(request.path, 3);
    profile.headline = "VP Sales at Acme Corp, evaluating Voro for 8 AEs";
    profile.facts = {fact("team_size", "8 AEs", when()), fact("decision_date", "In three weeks", when())};
    profile.open_tasks = {"Send Jane the 8-seat pricing"};
    profile.active_deals = {deal()};
    profile.last_touch_at = when();
    profile.updated_at = when();
    return ok(json::to_value(profile));
  });
  service.route("GET", "/v1/memory/companies/*/profile", [when, deal](const ServerRequest& request) {
    memory::CompanyProfileSnapshot profile;
    profile.version = 1;
    profile.company_id = segment_at(request.path, 3);
    profile.company_name = "Acme Corp";
    profile.headline = "50-person sales team evaluating AI sales tools";
    profile.facts = {fact("sales_team_size", "50", when())};
    profile.contacts = {{std::string(kDemoContactId), "Jane Doe", "VP Sales", "demo"}};
    profile.active_deals = {deal()};
    profile.last_touch_at = when();
    profile.updated_at = when();
    return ok(json::to_value(profile));
  });
  service.route("GET", "/v1/memory/deals/*/profile", [](const ServerRequest& request) {
    protocol::wiki_draft::WikiBriefingDeal profile{segment_at(request.path, 3), "Acme Corp — AE team", "demo",
                                                   "Jane wants a pilot for her 8 AEs before the budget review.",
                                                   {"Budget review in three weeks"}, {"Send the 8-seat pricing"}};
    return ok(json::to_value(memory::DealProfileResponse{std::move(profile)}));
  });
  const auto activity = [when](std::string subject_type) {
    return [when, subject_type](const ServerRequest& request) {
      memory::ActivityResponse answer{subject_type, segment_at(request.path, 3), {}};
      answer.entries.emplace_back(memory::Call{std::string(kDemoPastCallId), when(),
                                               "Acme Corp — discovery with Jane Doe",
                                               "Jane asked for pricing before her budget review.", "positive"});
      return ok(json::to_value(answer));
    };
  };
  service.route("GET", "/v1/memory/contacts/*/activity", activity("contact"));
  service.route("GET", "/v1/memory/companies/*/activity", activity("company"));
  const auto changes = [when](const ServerRequest&) {
    memory::ProfileChangesResponse answer;
    answer.checkpoint_id = "demo-checkpoint";
    answer.checkpoint_at = when();
    answer.facts_added = {fact("decision_date", "In three weeks", when())};
    answer.calls_count = 1;
    return ok(json::to_value(answer));
  };
  service.route("GET", "/v1/memory/contacts/*/changes", changes);
  service.route("GET", "/v1/handoffs/*/changes", changes);
  service.route("GET", "/v1/memory/contacts/*/timeline", [when](const ServerRequest&) {
    memory::MemoryTimelineResponse timeline;
    memory::MemoryFact known;
    known.version = 1;
    known.fact_key = "team_size";
    known.value = "8 AEs";
    known.source = {"call", std::string(kDemoPastCallId), when(), "We have eight AEs today.", "Discovery call",
                    std::nullopt};
    timeline.facts.push_back(std::move(known));
    return ok(json::to_value(timeline));
  });
  service.route("GET", "/v1/memory/contacts/*/profile-markdown", [](const ServerRequest& request) {
    return ok({{"contact_id", segment_at(request.path, 3)},
               {"markdown", "# Jane Doe\n\nVP Sales at Acme Corp. Evaluating Voro for 8 AEs."}});
  });
  service.route("POST", "/v1/memory/contacts/*/profile-markdown", [](const ServerRequest& request) {
    if (!body_value(request, "markdown").is_string()) return invalid("markdown is required");
    return ok({{"ok", true}});
  });
  service.route("POST", "/v1/memory/contacts/*/wiki-fact", [](const ServerRequest& request) {
    if (!body_value(request, "fact_key").is_string() || !body_value(request, "value").is_string()) {
      return invalid("fact_key and value are required");
    }
    return ok({{"ok", true}});
  });
}

protocol::drive::DriveArtifact pricing_sheet(const Clock& clock) {
  return {"demo-drive-pricing", "drive-file-pricing", "Acme Corp pricing.xlsx",
          "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "https://drive.example/acme-pricing",
          std::nullopt, "8 AE seats with the pilot option", true, format_rfc3339_utc(clock.wall_now())};
}

// Drive as the demo shows it: synced, with one pricing sheet.
void install_drive(FakeVoroService& service, const Clock& clock) {
  const auto status = [&clock](const ServerRequest&) {
    const std::string now = format_rfc3339_utc(clock.wall_now());
    return ok(json::to_value(protocol::drive::DriveSyncStatusResponse{true, "idle", 1, 1, std::nullopt, now}));
  };
  service.route("GET", "/v1/drive/sync-status", status);
  service.route("POST", "/v1/drive/sync-now", status);
  service.route("GET", "/v1/drive/recent", [&clock](const ServerRequest&) {
    return ok(json::to_value(protocol::drive::DriveRecentFilesResponse{{pricing_sheet(clock)}}));
  });
  service.route("GET", "/v1/drive/artifacts", [&clock](const ServerRequest&) {
    return ok(json::to_value(protocol::drive::DriveArtifactsResponse{{pricing_sheet(clock)}}));
  });
  service.route("POST", "/v1/drive/link", [&clock](const ServerRequest& request) {
    auto read = read_body<protocol::drive::DriveLinkRequest>(request);
    if (!read) return read.error();
    auto artifact = pricing_sheet(clock);
    artifact.label = read->label;
    return ok(json::to_value(protocol::drive::DriveLinkResponse{true, std::move(artifact)}));
  });
  service.route("POST", "/v1/drive/search", [&clock](const ServerRequest&) {
    const auto sheet = pricing_sheet(clock);
    return ok({{"results", Json::array({{{"id", sheet.id}, {"name", sheet.name}, {"kind", "spreadsheet"},
                                         {"folder_path", "Sales/Acme Corp"}, {"modified_at", *sheet.modified_at},
                                         {"shared", true}, {"web_view_link", *sheet.web_view_link}}})}});
  });
  service.route("POST", "/v1/drive/share", [](const ServerRequest& request) {
    if (!body_value(request, "drive_file_row_id").is_string()) return invalid("drive_file_row_id is required");
    return ok({{"ok", true}, {"web_view_link", "https://drive.example/acme-pricing"}});
  });
}

}  // namespace

void install_assistant_routes(FakeVoroService& service, const Clock& clock, const DemoScheduling& scheduling,
                              DemoMail mail, std::shared_ptr<BookedProposals> booked) {
  install_answers(service);
  install_mail_actions(service, mail);
  install_scheduling(service, clock, scheduling, std::move(booked));
  install_memory(service, clock);
  install_drive(service, clock);
}

}  // namespace voro::testing::demo
