#pragma once
// Every write and deletion of the stored session goes through one queue, run first in, first out on a thread of
// its own. A clear therefore runs after every write queued before it, and a sign-out that waits for the queue
// revokes the session that was just persisted. A write carries the clear generation read before its tokens were:
// when a clear was queued since, the write is dropped, so tokens read before a sign-out never land after it.
//
//   const auto generation = client::session_clear_generation();   // first, then read the tokens to write
//   client::queue_session_write(generation, [record] { return SessionStore::persist_keychain(record); },
//                               [](const SessionError& e) { log it; });  // returns at once
//   client::wait_for_session_writes();                            // every write queued so far has run
//   auto cleared = client::clear_stored_session();                // queued after them; waits for its answer

#include <cstdint>
#include <functional>

#include "base/result.h"
#include "client/session_store.h"

namespace voro::client {

using SessionWrite = std::function<Result<void, SessionError>()>;
using SessionWriteFailure = std::function<void(const SessionError&)>;

// How many clears have been queued so far.
std::uint64_t session_clear_generation();

// Queues `write`; it runs unless a clear was queued after `generation` was read. `on_failure` hears its error.
void queue_session_write(std::uint64_t generation, SessionWrite write, SessionWriteFailure on_failure);

// Waits until every write queued before the call has run (or been dropped).
void wait_for_session_writes();

// Deletes the three items of the stored session (SessionStore::clear) after every write queued before it, and
// answers its result. Writes queued with an older generation are dropped from here on. `forget_memory` (short,
// memory only) runs in the same step as the generation moves on, so no renewal can put tokens back in between.
Result<void, SessionError> clear_stored_session(const std::function<void()>& forget_memory = {});

// Runs `adopt` (short, memory only) unless a clear was queued after `generation` was read; answers whether it
// ran. A renewal adopts its tokens this way, so one that ends after a sign-out adopts nothing.
bool adopt_unless_cleared(std::uint64_t generation, const std::function<void()>& adopt);

}  // namespace voro::client
