#pragma once
// The home module's commands: home summaries and replies, e-mail sync and insights, the inbox's loops, drafts,
// questions and attachment downloads. Each sends one request through the ask gateway's client under its row's time
// limit (home_frame.h) and answers the service's record, written anew, or one error text.

#include <string>
#include <string_view>

#include "ipc/dispatcher.h"
#include "net/runtime.h"
#include "platform/file_dialog.h"

namespace voro::crm {

// The name offered in the save panel for an attachment the service calls `filename`: its last path component, so
// that a name holding "/" or ".." can never point the panel at another folder; "attachment" when nothing usable
// is left.
std::string suggested_attachment_name(std::string_view filename);

// The command-stack path with its query: "segment=" then "cursor=", each only when given (an empty text too),
// values percent-encoded; no "?" without a part.
std::string command_stack_path(const std::optional<std::string>& segment, const std::optional<std::string>& cursor);

void register_home_commands(ipc::Dispatcher& commands, net::Runtime& runtime, platform::FileDialog& files);

}  // namespace voro::crm
