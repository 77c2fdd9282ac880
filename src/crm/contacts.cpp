#include "crm/contacts.h"

#include <optional>
#include <string>

#include "crm/crm_request.h"

namespace voro::crm {
namespace {

using Text = std::optional<std::string>;

// The list at `path`, answered only when it is a JSON array.
net::Task<ApiResult> fetch_list(net::Runtime& runtime, std::string path, std::string_view not_a_list) {
  std::string method = "GET";
  auto listed = co_await api_request(runtime, std::move(method), std::move(path), std::nullopt);
  if (!listed) co_return listed;
  if (!listed->is_array()) co_return err(std::string(not_a_list));
  co_return listed;
}

}  // namespace

nlohmann::json contact_creation_body(std::string first_name, const Text& last_name, const Text& email,
                                     const Text& title, const Text& company_id) {
  return {{"first_name", std::move(first_name)}, {"last_name", or_null(last_name)}, {"email", or_null(email)},
          {"title", or_null(title)},             {"company_id", or_null(company_id)}, {"call_mode", "ae"}};
}

nlohmann::json company_creation_body(std::string name, const Text& website) {
  return {{"name", std::move(name)}, {"website", or_null(website)}};
}

void register_contact_commands(ipc::Dispatcher& commands, net::Runtime& runtime) {
  using ipc::arg;
  using ipc::optional_arg;
  commands.async_no_args("crm_fetch_contacts",
                         [&runtime] { return fetch_list(runtime, "/v1/crm/contacts", "expected contact array"); });
  commands.async_no_args("crm_fetch_companies",
                         [&runtime] { return fetch_list(runtime, "/v1/crm/companies", "expected company array"); });
  commands.async_no_args("crm_integration_status", [&runtime] {
    return api_request(runtime, "GET", "/v1/crm/integration/status", std::nullopt);
  });
  commands.async(
      "crm_create_contact",
      [&runtime](std::string first_name, Text last_name, Text email, Text title, Text company_id) {
        return api_post(runtime, "/v1/crm/contacts",
                        contact_creation_body(std::move(first_name), last_name, email, title, company_id));
      },
      arg<std::string>("first_name"), optional_arg<std::string>("last_name"), optional_arg<std::string>("email"),
      optional_arg<std::string>("title"), optional_arg<std::string>("company_id"));
  commands.async(
      "crm_create_company",
      [&runtime](std::string name, Text website) {
        return api_post(runtime, "/v1/crm/companies", company_creation_body(std::move(name), website));
      },
      arg<std::string>("name"), optional_arg<std::string>("website"));
}

}  // namespace voro::crm
