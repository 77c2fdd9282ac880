#pragma once
// Every write, deletion and sign-out read of the stored session goes through one queue, run first in, first out on
// a thread of its own. A clear therefore runs after every write queued before it, and a sign-out that waits for the
// queue revokes the session that was just persisted. A write carries the clear generation read before its tokens
// were: when a clear was queued since, the write is dropped, so tokens read before a sign-out never land after it.
//
// Nobody waits on the queue past kKeyringWaitLimit: a keyring whose collection is locked holds a write until the
// user answers its unlock prompt, which may be never, and a sign-out or a quit must not hang on it. The limit runs
// from the start of the job at the front, so once the keyring has held one job that long every later wait gives up
// at once. A job whose waiter gave up still runs, in its turn, when the keyring answers.
//
//   const auto generation = client::session_clear_generation();   // first, then read the tokens to write
//   client::queue_session_write(generation, [record] { return SessionStore::persist_keychain(record); },
//                               [](const SessionError& e) { log it; });  // returns at once
//   client::wait_for_session_writes();                            // every write queued so far has run, or not yet
//   auto cleared = client::clear_stored_session();                // queued after them; waits for its answer

#include <chrono>
#include <cstdint>
#include <functional>

#include "base/clock.h"
#include "base/result.h"
#include "client/session_store.h"
#include "net/cancel.h"

namespace voro::client {

inline constexpr std::chrono::seconds kKeyringWaitLimit{5};

using SessionWrite = std::function<Result<void, SessionError>()>;
using SessionWriteFailure = std::function<void(const SessionError&)>;

// The clock the limit is measured on: the system clock until a test sets its own.
void time_session_writes_with(Clock& clock);

// How many clears have been queued so far.
std::uint64_t session_clear_generation();

// Queues `write`; it runs unless a clear was queued after `generation` was read. `on_failure` hears its error.
void queue_session_write(std::uint64_t generation, SessionWrite write, SessionWriteFailure on_failure);

// Waits until every write queued before the call has run (or been dropped), within the limit; answers whether
// they all did.
bool wait_for_session_writes();

// The stored session (SessionStore::load) read after every write queued before it; a keyring that does not answer
// within the limit answers keyring_timeout().
Result<SessionStore, SessionError> load_session_after_writes();

// The same for the session a sign-out revokes (SessionStore::load_signed_out_of), read while the sign-out is owed.
Result<SessionStore, SessionError> load_signed_out_session_after_writes();

// Deletes the three items of the stored session (SessionStore::clear) after every write queued before it, and
// answers its result, or keyring_timeout() when the keyring did not answer within the limit (the clear then stays
// queued and runs when it does). Writes queued with an older generation are dropped from here on. The sign-out is
// owed (session_sign_out_owed.h) from before the clear is queued until a clear is done: while it is, the queue
// tries the clear again on its own between jobs, after 1 s and then less and less often (up to a minute apart),
// and every write first clears what the keychain still holds, failing with that clear's error when it cannot.
// `forget_memory` (short, memory only) runs in the same step as the generation moves on, so no renewal can put
// tokens back in between.
Result<void, SessionError> clear_stored_session(const std::function<void()>& forget_memory = {});

// The keychain may answer again (its bus came back, or the user unlocked it): an owed sign-out is tried again now,
// and then as after a first failure, and every wait for the next try at the keychain ends (next_keychain_return()).
void keychain_may_answer_again();
// Fires at the next keychain_may_answer_again(): whoever waits to try the keychain again takes it before the try
// and waits on it after, so a return during the try is not missed.
net::CancelToken next_keychain_return();

// While a sign-out is owed, clears the stored session in its turn and answers how that went (keyring_timeout()
// past the limit); with nothing owed, succeeds at once.
Result<void, SessionError> settle_owed_sign_out();

// "keychain: Couldn't access platform secure storage: no answer within 5 s".
SessionError keyring_timeout();

// Runs `adopt` (short, memory only) unless a clear was queued after `generation` was read; answers whether it
// ran. A renewal adopts its tokens this way, so one that ends after a sign-out adopts nothing.
bool adopt_unless_cleared(std::uint64_t generation, const std::function<void()>& adopt);

}  // namespace voro::client
