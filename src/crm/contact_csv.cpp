#include "crm/contact_csv.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/text.h"
#include "net/oneshot.h"
#include "protocol/json/record.h"

namespace voro::crm {
namespace {

namespace fs = std::filesystem;
namespace json = protocol::json;

using Choice = std::optional<fs::path>;

constexpr std::string_view kNotUtf8 = "Voro could not read this CSV as UTF-8 text.";

// The size of the file the path leads to (links followed), or the system's text.
Result<std::uintmax_t, std::string> file_size_of(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error) return err(error.message());
  return size;
}

}  // namespace

const json::RecordDesc& describe(json::Tag<PickedCsv>) {
  static const json::RecordDesc desc = json::record<PickedCsv>("PickedCsv", {
      json::required<&PickedCsv::filename>("filename"),
      json::required<&PickedCsv::content>("content"),
  });
  return desc;
}

net::Task<Result<PickedCsv, std::string>> pick_contact_csv(net::Runtime& runtime, platform::FileDialog& files,
                                                          std::string parent) {
  auto [sender, receiver] = net::make_oneshot<Choice>();
  auto answer = std::make_shared<net::OneShotSender<Choice>>(std::move(sender));
  platform::FileTypeFilter filter{"Contact CSV", {"csv"}};
  files.open_file(std::move(parent), std::move(filter), [answer](Choice chosen) { (void)answer->try_send(std::move(chosen)); });
  auto chosen = co_await receiver.receive();
  if (!chosen || !*chosen) co_return err(std::string("No file selected"));
  const fs::path path = std::move(**chosen);

  // The blocking steps are named before they are awaited: GCC 12 destroys a temporary of a co_await operand twice.
  auto measure = [path] { return file_size_of(path); };
  auto size = co_await runtime.run_blocking(std::move(measure));
  if (!size) co_return err(fmt::format("read CSV metadata: {}", size.error()));
  if (*size == 0) co_return err(std::string("The selected CSV is empty."));
  if (*size > kContactCsvLimit) co_return err(std::string("The selected CSV exceeds the 2 MB import limit."));

  // Read bounded: a file that grew past the limit meanwhile, or a FIFO, never blocks or floods.
  auto read = [path] { return read_picked_file(path, kContactCsvLimit); };
  auto content = co_await runtime.run_blocking(std::move(read));
  if (!content || !is_valid_utf8(*content)) co_return err(std::string(kNotUtf8));
  std::string name = path.filename().string();
  if (!is_valid_utf8(name)) name = "contacts.csv";
  co_return PickedCsv{std::move(name), std::move(*content)};
}

void register_contact_csv_command(ipc::Dispatcher& commands, net::Runtime& runtime, platform::FileDialog& files) {
  commands.async_no_args(
      "crm_pick_contact_csv",
      [&runtime, &files](const ipc::CallingWindow& window) { return pick_contact_csv(runtime, files, window.label); },
      ipc::calling_window());
}

}  // namespace voro::crm
