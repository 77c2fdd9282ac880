#pragma once
// Where act's requests get their client: the shared gateway's client_for_request in the program, a client of the
// test's own in tests.

#include <functional>

#include "base/result.h"
#include "client/client_error.h"
#include "client/voro_client.h"
#include "net/runtime.h"

namespace voro::act {

using ClientSource = std::function<net::Task<Result<client::VoroClient, client::ClientError>>()>;

}  // namespace voro::act
