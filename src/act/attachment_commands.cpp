#include "act/attachment_commands.h"

#include <array>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "ask/gateway.h"
#include "base/atomic_file.h"
#include "base/base64.h"
#include "base/text.h"
#include "client/voro_client.h"
#include "net/oneshot.h"
#include "protocol/attachment_upload.h"

namespace voro::act {
namespace {

constexpr auto kMediaTypes = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"txt", "text/plain"},
    {"csv", "text/csv"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"zip", "application/zip"},
});

constexpr std::string_view kTooLarge = "File exceeds the 20 MB limit";

// A FIFO or a device answers at once instead of holding the upload (and a blocking thread) for good, and a larger
// file is refused without being held. A failure answers the system's own text for it ("No such file or
// directory"), which says what went wrong.
Result<std::string, std::string> read_bounded(const std::filesystem::path& path) {
  auto content = read_picked_file(path, static_cast<std::size_t>(kAttachmentLimit));
  if (!content && content.error() == std::errc::file_too_large) return err(std::string(kTooLarge));
  if (!content) return err(content.error().message());
  return std::move(*content);
}

net::Task<Result<protocol::AttachmentUploadResponse, std::string>> pick_and_upload(net::Runtime& runtime,
                                                                                   ask::GatewayHandle& gateway,
                                                                                   platform::FileDialog& files,
                                                                                   std::string parent) {
  using Choice = std::optional<std::filesystem::path>;
  auto [sender, receiver] = net::make_oneshot<Choice>();
  auto answer = std::make_shared<net::OneShotSender<Choice>>(std::move(sender));
  files.open_file(std::move(parent), std::nullopt, [answer](Choice chosen) { (void)answer->try_send(std::move(chosen)); });
  auto chosen = co_await receiver.receive();
  if (!chosen || !*chosen) co_return err(std::string("No file selected"));
  const std::filesystem::path path = std::move(**chosen);

  auto read = [path] { return read_bounded(path); };
  auto content = co_await runtime.run_blocking(std::move(read));
  if (!content) co_return err(std::move(content.error()));
  if (content->empty()) co_return err(std::string("File is empty"));

  auto lookup = gateway.client_for_request();
  auto client = co_await std::move(lookup);
  if (!client) co_return err(client.error().text());
  protocol::AttachmentUploadRequest request{attachment_file_name(path), guess_mime(path), base64_encode(*content)};
  content->clear();
  auto uploading = client->upload_attachment(std::move(request));
  auto uploaded = co_await std::move(uploading);
  if (!uploaded) co_return err(uploaded.error().text());
  co_return std::move(*uploaded);
}

net::Task<Result<void, std::string>> delete_attachment(ask::GatewayHandle& gateway, std::string token) {
  auto lookup = gateway.client_for_request();
  auto client = co_await std::move(lookup);
  if (!client) co_return err(client.error().text());
  auto deleting = client->delete_attachment(std::move(token));
  auto deleted = co_await std::move(deleting);
  if (!deleted) co_return err(deleted.error().text());
  co_return Result<void, std::string>{};
}

}  // namespace

std::string guess_mime(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) {
    const std::string extension = ascii_lower(std::string_view(name).substr(dot + 1));
    for (const auto& [known, type] : kMediaTypes) {
      if (extension == known) return std::string(type);
    }
  }
  return "application/octet-stream";
}

std::string attachment_file_name(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  if (name.empty() || !is_valid_utf8(name)) return "attachment";
  return name;
}

void register_attachment_commands(ipc::Dispatcher& commands, net::Runtime& runtime, platform::FileDialog& files) {
  commands.async(
      "attachment_pick_and_upload",
      [&runtime, &files](ask::GatewayHandle& gateway, const ipc::CallingWindow& window) {
        return pick_and_upload(runtime, gateway, files, window.label);
      },
      ipc::state<ask::GatewayHandle>("gateway"), ipc::calling_window());
  commands.async(
      "attachment_delete",
      [](ask::GatewayHandle& gateway, std::string token) { return delete_attachment(gateway, std::move(token)); },
      ipc::state<ask::GatewayHandle>("gateway"), ipc::arg<std::string>("attachmentToken"));
}

}  // namespace voro::act
