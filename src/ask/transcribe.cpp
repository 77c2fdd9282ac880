#include "ask/transcribe.h"

#include <utility>

#include "base/text.h"
#include "session/session_renewal.h"

namespace voro::ask {

net::Task<Result<protocol::TranscribeResponse, std::string>> transcribe_audio(ipc::App& app, GatewayHandle& gateway,
                                                                             net::Runtime& runtime,
                                                                             std::string audio_base64) {
  if (trim(audio_base64).size() > kMaxTranscribeBase64Bytes) co_return err(std::string(kAudioTooLarge));
  auto fresh = co_await client::ensure_fresh_session(runtime);
  if (!fresh) co_return err(std::move(fresh.error()));
  sync_gateway_session(app);
  protocol::TranscribeRequest request{std::move(audio_base64), std::string("en")};
  auto client = co_await gateway.client_for_request_fresh();
  if (!client) co_return err(client.error().text());
  std::string path = "/v1/transcribe";
  auto answer = co_await client->post_json<protocol::TranscribeResponse>(std::move(path), std::move(request),
                                                                          client::Auth::Bearer);
  if (!answer) co_return err(answer.error().text());
  co_return std::move(*answer);
}

}  // namespace voro::ask
