#include "crm/crm_steps.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "act/crm_step_runner.h"
#include "base/text.h"
#include "client/url_encode.h"
#include "crm/crm_request.h"
#include "crm/live_call_bodies.h"
#include "protocol/step_params.h"

namespace voro::crm {
namespace {

enum class ParamKind : std::uint8_t {
  kText,      // required text, into the body
  kPathId,    // required UUID text (tested trimmed), into the path
  kBodyId,    // required UUID text (tested trimmed), into the body
  kSet,       // required object, sent as the whole body
  kOptional,  // copied into the body with any JSON type when present and not null
  kCategory,  // the text, else "general"
};

struct StepParam {
  const char* key;
  ParamKind kind;
  std::string_view missing = {};
  std::string_view invalid = {};
};

struct CrmAction {
  std::string_view name;
  std::string_view method;
  std::string_view path;  // "{}" takes the path id
  std::vector<StepParam> params;
  std::string_view result;  // "{}" takes the stage
  bool marks_completed = false;
};

using enum ParamKind;

// Parameters in the order they are read: the first missing or invalid one ends the step.
const std::vector<CrmAction>& crm_actions() {
  static const std::vector<CrmAction> actions = {
      {"crm_create_contact", "POST", "/v1/crm/contacts",
       {{"first_name", kText, "crm_create_contact missing first_name"},
        {"last_name", kOptional},
        {"title", kOptional},
        {"email", kOptional},
        {"phone", kOptional},
        {"company_name", kOptional},
        {"icp_notes", kOptional}},
       "Contact created"},
      {"crm_update_contact", "PATCH", "/v1/crm/contacts/{}",
       {{"contact_id", kPathId, "crm step missing contact_id",
         "Invalid CRM contact — reopen CRM or retry so Voro picks the right contact."},
        {"set", kSet, "crm step missing fields to set"}},
       "CRM contact updated"},
      {"crm_update_company", "PATCH", "/v1/crm/companies/{}",
       {{"company_id", kPathId, "crm_update_company missing company_id", "Invalid company_id for crm_update_company"},
        {"set", kSet, "crm_update_company missing set"}},
       "Company updated"},
      {"crm_create_deal", "POST", "/v1/crm/deals",
       {{"name", kText, "crm_create_deal missing name"},
        {"stage", kOptional},
        {"value_cents", kOptional},
        {"currency", kOptional},
        {"company_id", kOptional},
        {"next_step", kOptional}},
       "Deal created"},
      {"crm_update_deal_stage", "PATCH", "/v1/crm/deals/{}",
       {{"deal_id", kPathId, "crm_update_deal_stage missing deal_id", "Invalid deal_id for crm_update_deal_stage"},
        {"stage", kText, "crm_update_deal_stage missing stage"}},
       "Deal stage → {}"},
      {"crm_create_task", "POST", "/v1/crm/next-actions",
       {{"contact_id", kBodyId, "crm_create_task missing contact_id", "Invalid contact_id for crm_create_task"},
        {"description", kText, "crm_create_task missing description"},
        {"due_at", kOptional}},
       "Task created"},
      {"crm_complete_task", "PATCH", "/v1/crm/next-actions/{}",
       {{"task_id", kPathId, "crm_complete_task missing task_id", "Invalid task_id for crm_complete_task"}},
       "Task marked complete", true},
      {"crm_add_note", "POST", "/v1/crm/rapport-notes",
       {{"contact_id", kBodyId, "crm_add_note missing contact_id", "Invalid contact_id for crm_add_note"},
        {"note", kText, "crm_add_note missing note"},
        {"category", kCategory}},
       "Note added"},
  };
  return actions;
}

const CrmAction* find_action(std::string_view name) {
  for (const auto& action : crm_actions()) {
    if (action.name == name) return &action;
  }
  return nullptr;
}

struct StepRequest {
  std::string path;
  nlohmann::json body = nlohmann::json::object();
  std::string result;
};

Result<StepRequest, std::string> prepare(const CrmAction& action, const nlohmann::json& params) {
  StepRequest request;
  std::optional<std::string> path_id;
  for (const StepParam& param : action.params) {
    const nlohmann::json* value = protocol::step_param(params, param.key);
    switch (param.kind) {
      case kText:
      case kPathId:
      case kBodyId: {
        auto text = protocol::step_text(params, param.key);
        if (!text) return err(std::string(param.missing));
        if (param.kind != kText && !is_uuid_text(trim(*text))) return err(std::string(param.invalid));
        if (param.kind == kPathId) {
          path_id = std::move(*text);
        } else {
          request.body[param.key] = std::move(*text);
        }
        break;
      }
      case kSet:
        if (value == nullptr || !value->is_object()) return err(std::string(param.missing));
        request.body = *value;
        break;
      case kOptional:
        if (value != nullptr && !value->is_null()) request.body[param.key] = *value;
        break;
      case kCategory:
        request.body[param.key] = protocol::step_text(params, param.key).value_or("general");
        break;
    }
  }
  if (action.marks_completed) request.body["completed"] = true;
  request.path = path_id ? client::route(fmt::runtime(action.path), *path_id) : std::string(action.path);
  request.result = action.result.find("{}") == std::string_view::npos
                       ? std::string(action.result)
                       : fmt::format(fmt::runtime(action.result), request.body.value("stage", ""));
  return request;
}

class CrmSteps final : public act::CrmStepRunner {
 public:
  explicit CrmSteps(net::Runtime& runtime) : runtime_(runtime) {}

  net::Task<Result<std::string, std::string>> execute_crm_step_with_token(std::string action, nlohmann::json params,
                                                                          std::string token) override {
    return crm::execute_crm_step_with_token(runtime_, std::move(action), std::move(params), std::move(token));
  }

 private:
  net::Runtime& runtime_;
};

}  // namespace

net::Task<Result<std::string, std::string>> execute_crm_step_with_token(net::Runtime& runtime, std::string action,
                                                                        nlohmann::json params, std::string token) {
  const CrmAction* chosen = find_action(action);
  if (chosen == nullptr) co_return err(fmt::format("unsupported crm action: {}", action));
  auto request = prepare(*chosen, params);
  if (!request) co_return err(std::move(request.error()));
  std::string method(chosen->method);
  std::optional<nlohmann::json> body(std::move(request->body));
  auto sent = co_await api_request_with_token(runtime, std::move(method), std::move(request->path), std::move(body),
                                              std::move(token));
  if (!sent) co_return err(std::move(sent.error()));
  co_return std::move(request->result);
}

void install_crm_step_runner(ipc::App& app, net::Runtime& runtime) {
  app.states.manage(std::shared_ptr<act::CrmStepRunner>(std::make_shared<CrmSteps>(runtime)));
}

}  // namespace voro::crm
