#include "ask/ask_commands.h"

#include <span>
#include <string>

#include "ask/gateway.h"
#include "dictation/flow.h"

namespace voro::ask {
namespace {

Result<std::string, std::string> flow_hold(const GatewayHandle& gateway) {
  const auto audio = std::as_bytes(std::span(dictation::kFlowHoldAudio));
  auto text = gateway.flow().run(audio);
  if (!text) return err(text.error().text());
  return std::move(*text);
}

}  // namespace

void register_ask_commands(ipc::Dispatcher& commands, net::Runtime& /*runtime*/) {
  commands.sync("voro_flow_hold", flow_hold, ipc::state<GatewayHandle>("gateway"));
}

}  // namespace voro::ask
