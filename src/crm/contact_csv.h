#pragma once
// `crm_pick_contact_csv`: the user picks a contact CSV for an import; its text goes to the web interface, which
// parses and imports it. Files are bounded to 2 MiB and must be UTF-8.

#include <cstddef>
#include <string>

#include "ipc/dispatcher.h"
#include "net/runtime.h"
#include "platform/file_dialog.h"
#include "protocol/json/descriptor.h"

namespace voro::crm {

inline constexpr std::size_t kContactCsvLimit = 2 * 1024 * 1024;

struct PickedCsv {
  std::string filename;
  std::string content;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<PickedCsv>);

// `parent`: the label of the window that asked, which the panel stays above.
net::Task<Result<PickedCsv, std::string>> pick_contact_csv(net::Runtime& runtime, platform::FileDialog& files,
                                                          std::string parent);

void register_contact_csv_command(ipc::Dispatcher& commands, net::Runtime& runtime, platform::FileDialog& files);

}  // namespace voro::crm
