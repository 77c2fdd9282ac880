#pragma once
// The team request frame: a client with a fresh session (its failure text unchanged), then one typed request
// with the session's bearer token; a client error becomes its display text. Paths come from client::route.

#include <string>
#include <utility>

#include "client/voro_client.h"
#include "session/session_renewal.h"
#include "team/team_requests.h"

namespace voro::team::frame {

template <class T>
Result<T, std::string> as_text(Result<T, client::ClientError> answer) {
  if (!answer) return err(answer.error().text());
  return std::move(answer.value());
}

// The frame every command shares: a client with a fresh session, then the one request.
template <class T>
TeamAnswer<T> get(net::Runtime& runtime, std::string path) {
  auto client = co_await client::voro_client_with_session(runtime);
  if (!client) co_return err(std::move(client.error()));
  co_return as_text(co_await client->template get_json<T>(std::move(path), client::Auth::Bearer));
}

template <class T, class B>
TeamAnswer<T> post(net::Runtime& runtime, std::string path, B body) {
  auto client = co_await client::voro_client_with_session(runtime);
  if (!client) co_return err(std::move(client.error()));
  co_return as_text(co_await client->template post_json<T>(std::move(path), std::move(body), client::Auth::Bearer));
}

template <class T, class B>
TeamAnswer<T> patch(net::Runtime& runtime, std::string path, B body) {
  auto client = co_await client::voro_client_with_session(runtime);
  if (!client) co_return err(std::move(client.error()));
  co_return as_text(co_await client->template patch_json<T>(std::move(path), std::move(body), client::Auth::Bearer));
}

template <class T>
TeamAnswer<T> remove(net::Runtime& runtime, std::string path) {
  auto client = co_await client::voro_client_with_session(runtime);
  if (!client) co_return err(std::move(client.error()));
  co_return as_text(co_await client->template delete_json<T>(std::move(path), client::Auth::Bearer));
}

}  // namespace voro::team::frame
