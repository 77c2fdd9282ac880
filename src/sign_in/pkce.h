#pragma once
// Proof key for the browser sign-in (S256): the program keeps a random verifier, sends only its SHA-256
// challenge when the sign-in begins, and proves with the verifier at the exchange that it is the same program the
// browser's completion code was meant for.

#include <string>
#include <string_view>

namespace voro::client {

// 32 bytes of the system's cryptographic generator, base64url without padding: 43 characters.
std::string generate_pkce_verifier();

// SHA-256 of the verifier's characters, base64url without padding: 43 characters.
std::string pkce_challenge(std::string_view verifier);

}  // namespace voro::client
