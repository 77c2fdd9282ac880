#include "act/drive_commands.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ask/gateway.h"
#include "client/url_encode.h"
#include "client/voro_client.h"
#include "feature_flags/feature_flags.h"
#include "protocol/drive.h"

namespace voro::act {
namespace {

using client::Auth;
using client::VoroClient;
namespace drive = protocol::drive;

constexpr std::chrono::seconds kDriveTimeLimit{45};

template <class T>
using Answer = ipc::Task<Result<T, std::string>>;

template <class T>
struct ExchangeValue;
template <class T>
struct ExchangeValue<net::Task<Result<T, client::ClientError>>> {
  using type = T;
};

// The flag first, then one deadline around the client lookup and the exchange, whose late reply is never read.
template <class Send, class T = typename ExchangeValue<std::invoke_result_t<Send&, VoroClient&, net::CancelToken>>::type>
Answer<T> drive_request(net::Runtime& runtime, ask::GatewayHandle& gateway, std::string_view timeout_text, Send send) {
  if (auto gate = services::feature_gate(services::kDriveFlag); !gate) co_return err(std::move(gate.error()));
  const std::string timed_out(timeout_text);
  const net::Deadline deadline = runtime.deadline_after(kDriveTimeLimit);
  auto lookup = gateway.client_for_request();
  auto client = co_await std::move(lookup);
  if (deadline.expired()) co_return err(timed_out);
  if (!client) co_return err(client.error().text());
  auto exchange = send(*client, deadline.token());
  auto answer = co_await std::move(exchange);
  if (answer) co_return std::move(*answer);
  if (deadline.expired()) co_return err(timed_out);
  co_return err(answer.error().text());
}

template <class T>
auto get_from(std::string path) {
  return [path = std::move(path)](VoroClient& client, net::CancelToken cancel) {
    return client.get_json<T>(path, Auth::Bearer, std::move(cancel));
  };
}

template <class T, class B>
auto post_to(std::string path, B body) {
  return [path = std::move(path), body = std::move(body)](VoroClient& client, net::CancelToken cancel) {
    return client.post_json<T>(path, body, Auth::Bearer, std::move(cancel));
  };
}

}  // namespace

void register_drive_commands(ipc::Dispatcher& commands, net::Runtime& runtime) {
  const auto gateway_state = ipc::state<ask::GatewayHandle>("gateway");
  commands.async(
      "drive_sync_status",
      [&runtime](ask::GatewayHandle& gateway) {
        return drive_request(runtime, gateway, "Drive sync status timed out.",
                             get_from<drive::DriveSyncStatusResponse>("/v1/drive/sync-status"));
      },
      gateway_state);
  commands.async(
      "drive_sync_now",
      [&runtime](ask::GatewayHandle& gateway) {
        return drive_request(runtime, gateway, "Drive sync timed out.",
                             post_to<drive::DriveSyncStatusResponse>("/v1/drive/sync-now", nlohmann::json::object()));
      },
      gateway_state);
  commands.async(
      "drive_recent",
      [&runtime](ask::GatewayHandle& gateway) {
        return drive_request(runtime, gateway, "Drive recent files request timed out.",
                             get_from<drive::DriveRecentFilesResponse>("/v1/drive/recent"));
      },
      gateway_state);
  commands.async(
      "drive_list_artifacts",
      [&runtime](ask::GatewayHandle& gateway, std::string subject_type, std::string subject_id) {
        return drive_request(runtime, gateway, "Drive artifacts request timed out.",
                             get_from<drive::DriveArtifactsResponse>(client::route(
                                 "/v1/drive/artifacts?subject_type={}&subject_id={}", subject_type, subject_id)));
      },
      gateway_state, ipc::arg<std::string>("subjectType"), ipc::arg<std::string>("subjectId"));
  commands.async(
      "drive_link_file",
      [&runtime](ask::GatewayHandle& gateway, std::string file_row_id, std::string subject_type, std::string subject_id,
                 std::optional<std::string> label) {
        drive::DriveLinkRequest request{std::move(file_row_id), std::move(subject_type), std::move(subject_id),
                                        std::move(label)};
        return drive_request(runtime, gateway, "Drive link request timed out.",
                             post_to<drive::DriveLinkResponse>("/v1/drive/link", std::move(request)));
      },
      gateway_state, ipc::arg<std::string>("driveFileRowId"), ipc::arg<std::string>("subjectType"),
      ipc::arg<std::string>("subjectId"), ipc::optional_arg<std::string>("label"));
}

}  // namespace voro::act
