#include "sign_in/pkce.h"

#include <gtest/gtest.h>

namespace voro::client {
namespace {

TEST(Pkce, VerifierAndChallengeAre43UrlSafeCharacters) {
  const std::string verifier = generate_pkce_verifier();
  const std::string challenge = pkce_challenge(verifier);
  for (const std::string& text : {verifier, challenge}) {
    EXPECT_EQ(text.size(), 43u);
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos)
        << text;
  }
  EXPECT_NE(generate_pkce_verifier(), verifier);
}

TEST(Pkce, ChallengeIsTheS256OfTheVerifierText) {
  // The example of RFC 7636, appendix B.
  EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

}  // namespace
}  // namespace voro::client
