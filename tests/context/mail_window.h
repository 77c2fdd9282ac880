#pragma once
// The window the capture tests look at, and the text read from it.

#include <string>

#include "platform/foreground.h"

namespace voro::testing {}  // namespace voro::testing

namespace voro::context::testing {

// `testing::` written inside voro::context finds this namespace first: let it reach the shared helpers too.
using namespace ::voro::testing;

inline const platform::ForegroundApp kMail{"com.example.mail", "Mail", "Inbox"};
inline const std::string kSeen = "Mail — Inbox:\nQuarterly numbers for the Acme account";

}  // namespace voro::context::testing
