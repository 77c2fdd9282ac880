#include "net/redact.h"

#include <gtest/gtest.h>

namespace voro::net {
namespace {

TEST(RedactTest, SecretHeadersAreReplaced) {
  const Headers headers = {{"Authorization", "Bearer eyJ.secret.sig"},
                           {"cookie", "session=abc"},
                           {"x-voro-request-id", "req_1_0"},
                           {"x-refresh-token", "r1"}};
  const std::string text = redact_headers(headers);
  EXPECT_EQ(text,
            "Authorization: [redacted]; cookie: [redacted]; x-voro-request-id: req_1_0; x-refresh-token: [redacted]");
}

TEST(RedactTest, SecretQueryValuesAndFragmentsAreReplaced) {
  struct Case {
    std::string_view url, expected;
  };
  const Case cases[] = {
      {"http://127.0.0.1:1/callback?code=abc&state=xyz&lang=en",
       "http://127.0.0.1:1/callback?code=[redacted]&state=[redacted]&lang=en"},
      {"voro://invite/accept?token=t0k", "voro://invite/accept?token=[redacted]"},
      {"https://h/p?access_token=a&Refresh_Token=b&page=2",
       "https://h/p?access_token=[redacted]&Refresh_Token=[redacted]&page=2"},
      {"https://h/cb#access_token=a", "https://h/cb#[redacted]"},
      {"https://h/v1/teams", "https://h/v1/teams"},
      {"https://h/v1?access_key=k&Signing-Key=s", "https://h/v1?access_key=[redacted]&Signing-Key=[redacted]"},
      {"https://ann:pw@h:8443/v1?x=1", "https://[redacted]@h:8443/v1?x=1"},
      {"http://ann@127.0.0.1", "http://[redacted]@127.0.0.1"},
      {"https://h/v1/a@b", "https://h/v1/a@b"},
      // An address nested in a parameter, percent-encoded once or twice.
      {"https://h/login?next=%2Fhome%3Ftoken%3Dt0k%26tab%3D2&lang=en",
       "https://h/login?next=%2Fhome%3Ftoken%3D[redacted]%26tab%3D2&lang=en"},
      {"https://h/sso?return=https%253A%252F%252Fapp%252Fcb%253Fcode%253D4%252F0AX",
       "https://h/sso?return=https%253A%252F%252Fapp%252Fcb%253Fcode%253D[redacted]"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_url(c.url), c.expected) << c.url;
}

// An id tens of kilobytes long stays out of the error text that names its address.
TEST(RedactTest, LongAddressesAreCutToAReadableLength) {
  const std::string id(70'000, 'x');
  const std::string shown = redact_url("https://h/v1/contacts/" + id + "?token=t");
  EXPECT_EQ(shown, "https://h/v1/contacts/" + id.substr(0, 138) + "…");
  EXPECT_EQ(redact_url("https://h/" + std::string(150, 'y')), "https://h/" + std::string(150, 'y'));
}

TEST(RedactTest, SecretKeysAreWholeWordsOrCredentialFragments) {
  for (std::string_view key : {"access_token", "accesstoken", "X-Amz-Security-Token", "X-Amz-Signature",
                               "X-Amz-Credential", "client_secret", "Password", "passwd", "jwt", "id_jwt", "apiKey",
                               "api-key", "key", "x-auth", "auth", "Authorization", "Proxy-Authorization", "Set-Cookie",
                               "session", "session_id", "sessionToken", "user_pass", "sig", "Signing-Key"}) {
    EXPECT_TRUE(is_secret_key(key)) << key;
  }
  for (std::string_view key : {"author", "keyboard", "monkey", "passed", "compass", "status", "message", "error",
                               "code", "state", "signal", "design", "x-voro-request-id", "x-voro-trace-id"}) {
    EXPECT_FALSE(is_secret_key(key)) << key;
  }
  // The sign-in redirect's parameters are credentials in a query only.
  EXPECT_TRUE(is_secret_query_key("code"));
  EXPECT_TRUE(is_secret_query_key("State"));
}

// Texts a service sent, as they would reach a card or a log line.
TEST(RedactTest, CredentialsInServiceTextsAreReplaced) {
  struct Case {
    std::string_view text, expected;
  };
  const Case cases[] = {
      {"Upload failed: https://b.example/o?X-Amz-Algorithm=AWS4&X-Amz-Credential=AK%2F1&X-Amz-Signature=9f0&"
       "X-Amz-Security-Token=IQo+b/=",
       "Upload failed: https://b.example/o?X-Amz-Algorithm=AWS4&X-Amz-Credential=[redacted]&"
       "X-Amz-Signature=[redacted]&X-Amz-Security-Token=[redacted]"},
      {"Redirected to https://h/cb#access_token=ya29.a0&token_type=Bearer&expires_in=3599",
       "Redirected to https://h/cb#access_token=[redacted]&token_type=[redacted]&expires_in=3599"},
      {"rejected header Authorization: Bearer eyJhbGciOi.eyJzdWIi.c2ln\nnext line",
       "rejected header Authorization: [redacted]\nnext line"},
      {"sent with bearer abc123DEF456, refused", "sent with bearer [redacted], refused"},
      {"blob https://x.blob/c/f?sv=2021&sig=Zm9v%2Bbar&se=2026 expired",
       "blob https://x.blob/c/f?sv=2021&sig=[redacted]&se=2026 expired"},
      {"callback /cb?code=4/0AX&state=xyz&scope=email", "callback /cb?code=[redacted]&state=[redacted]&scope=email"},
      {"token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig-_x was revoked", "token [redacted] was revoked"},
      {"proxy at https://ann:pw@proxy.example:8080/x", "proxy at https://[redacted]@proxy.example:8080/x"},
      {"X-Api-Key: sk_live_1 not valid", "X-Api-Key: [redacted] not valid"},
      {"Cookie: sid=1; theme=dark", "Cookie: [redacted]"},
      {"login failed for password=hunter2 user=ann", "login failed for password=[redacted] user=ann"},
      // JSON, also as escaped text inside JSON: still JSON afterwards.
      {R"({"error":"denied","access_token":"ya29","session":{"id":"s1"},"api_key":42,"auth":null})",
       R"({"error":"denied","access_token":"[redacted]","session":{"id":"s1"},"api_key":"[redacted]","auth":null})"},
      {R"({"error":"{\"refresh_token\":\"1//0g\",\"expires\":5}"})",
       R"({"error":"{\"refresh_token\":\"[redacted]\",\"expires\":5}"})"},
      {R"({"password" : "a \"quoted\" one", "n": 1})", R"({"password" : "[redacted]", "n": 1})"},
      // Ordinary words that look like keys stay as they are.
      {"Session: expired. Unauthorized: Basic authentication is required",
       "Session: expired. Unauthorized: Basic authentication is required"},
      {"Google Calendar API: 403 Forbidden (state=open, code=42, author: Dana)",
       "Google Calendar API: 403 Forbidden (state=open, code=42, author: Dana)"},
      {R"({"code":"invalid_grant","state":"failed","message":"Bearer token expired"})",
       R"({"code":"invalid_grant","state":"failed","message":"Bearer token expired"})"},
      // Percent-encoded inside another value: a redirect's next page, a sign-in redirect inside a redirect (also
      // encoded twice), a form body sent as text. The value is replaced as it was written.
      {"GET /login?next=%2Fhome%3Ftoken%3Dabc123%26tab%3D2&lang=en failed",
       "GET /login?next=%2Fhome%3Ftoken%3D[redacted]%26tab%3D2&lang=en failed"},
      {"redirect_uri=https%3A%2F%2Fapp.example%2Fcb%3Fcode%3D4%2F0AX%26state%3Dxyz%26scope%3Demail",
       "redirect_uri=https%3A%2F%2Fapp.example%2Fcb%3Fcode%3D[redacted]%26state%3D[redacted]%26scope%3Demail"},
      {"next=%2Fsso%3Freturn%3Dhttps%253A%252F%252Fh%252Fcb%253Faccess_token%253Dya29.a0%2526x%253D1",
       "next=%2Fsso%3Freturn%3Dhttps%253A%252F%252Fh%252Fcb%253Faccess_token%253D[redacted]%2526x%253D1"},
      {"invalid form: client_id=voro&client_secret%3Ds3cr3t%26scope%3Dmail",
       "invalid form: client_id=voro&client_secret%3D[redacted]%26scope%3Dmail"},
      {"body: refresh_token%3D1%2F%2F0g", "body: refresh_token%3D[redacted]"},
      {"%7B%22access_token%22%3A%22ya29%22%7D", "%7B%22access_token%22%3A%22[redacted]%22%7D"},
      // A dict as services print it, and a sign with blanks around it.
      {"{'access_token': 'ya29.a0', 'expires_in': 3599, 'api_key': 42, 'refresh_token': None}",
       "{'access_token': '[redacted]', 'expires_in': 3599, 'api_key': '[redacted]', 'refresh_token': None}"},
      {R"({'password': "it's", 'user': 'ann'})", R"({'password': "[redacted]", 'user': 'ann'})"},
      {"login failed for password = hunter2 user = ann", "login failed for password = [redacted] user = ann"},
      {"set client_secret\t=\t's3 cr3t' and retry", "set client_secret\t=\t'[redacted]' and retry"},
      // A credential whose run ends on a key's sign leaves that key's value to be hidden as well.
      {"Bearer next=client_secret='s3 cr3t' sent", "Bearer [redacted]'[redacted]' sent"},
      // Escapes and signs that carry nothing secret stay as they are.
      {"progress 100%25 done, 50% left, a = b, token usage = 40%", "progress 100%25 done, 50% left, a = b, token "
                                                                   "usage = 40%"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(redact_text(c.text), c.expected) << c.text;
    EXPECT_EQ(redact_text(c.expected), c.expected) << "redacting twice: " << c.text;
  }
}

// A credential key or scheme, then any separator (a sign, blanks, line breaks, folded lines, the tags of a cell),
// then the value in any quoting or escaping (JSON, HTML entities, a Python prefix, percent-encoding to any depth).
TEST(RedactTest, CredentialsAfterAnySeparatorInAnyEscapingAreReplaced) {
  struct Case {
    std::string_view text, expected;
  };
  const Case cases[] = {
      // The value on the next line.
      {"Authorization: Bearer\nya29.a0AfB_secret\nnext", "Authorization: [redacted]\nnext"},
      {"Authorization: Bearer\r\n  ya29.a0AfB_secret", "Authorization: [redacted]"},
      {"Authorization:\n\tBasic dXNlcjpwYXNz", "Authorization:\n\t[redacted]"},
      {"Authorization: Bearer abc\n def-continued\nX: 1", "Authorization: [redacted]\nX: 1"},
      {"sent with bearer\n  abc123DEF456", "sent with bearer\n  [redacted]"},
      {"<pre>{\"refresh_token\":\n\"1//0gAbC\"}</pre>", "<pre>{\"refresh_token\":\n\"[redacted]\"}</pre>"},
      {"{\"client_secret\":\n \"GOCSPX-abc\"}", "{\"client_secret\":\n \"[redacted]\"}"},
      {R"({\"client_secret\":\n \"GOCSPX-abc\"})", R"({\"client_secret\":\n \"[redacted]\"})"},
      {"password=\n  hunter2", "password=\n  [redacted]"},
      // Other signs and spellings of the credential headers.
      {"Authorization=Bearer ya29.a0AfB_secret", "Authorization=[redacted]"},
      {"Proxy-Authorization = Basic dXNlcjpwYXNz", "Proxy-Authorization = [redacted]"},
      {"headers: authorization=Token abc123\nretry", "headers: authorization=[redacted]\nretry"},
      // Python's printed strings.
      {"{'token': b'ya29.a0AfB'}", "{'token': b'[redacted]'}"},
      {"{'access_token': u'ya29', 'refresh_token': r\"1//0g\", 'n': 1}",
       "{'access_token': u'[redacted]', 'refresh_token': r\"[redacted]\", 'n': 1}"},
      {"{'client_secret': rb'GOCSPX'}", "{'client_secret': rb'[redacted]'}"},
      // HTML: entity-escaped JSON and a table of names and values.
      {"<p>{&quot;client_secret&quot;: &quot;GOCSPX-abc&quot;}</p>",
       "<p>{&quot;client_secret&quot;: &quot;[redacted]&quot;}</p>"},
      {"{&#34;access_token&#34;:&#x22;ya29&#x22;}", "{&#34;access_token&#34;:&#x22;[redacted]&#x22;}"},
      {"{&amp;quot;token&amp;quot;: &amp;quot;t0k&amp;quot;}", "{&amp;quot;token&amp;quot;: &amp;quot;[redacted]&amp;quot;}"},
      {"<tr><td>client_secret</td><td>GOCSPX-abc</td></tr>", "<tr><td>client_secret</td><td>[redacted]</td></tr>"},
      {"<dt>Authorization</dt>\n<dd>Bearer ya29</dd>", "<dt>Authorization</dt>\n<dd>[redacted]</dd>"},
      {"<b>refresh_token:</b> 1//0gAbC<br>", "<b>refresh_token:</b> [redacted]<br>"},
      {"<td>author</td><td>Dana</td>", "<td>author</td><td>Dana</td>"},
      // What stands between a name and its cell is read too, and a tag does not run across lines.
      {"<b>password</b\nAuthorization: Bearer ya29.a0", "<b>password</b\nAuthorization: [redacted]"},
      {"<i>token</i> <td Authorization=Bearer ya29>x</td>", "<i>token</i> <td Authorization=[redacted]>[redacted]</td>"},
      {"x sid= Authorization=Bearer ya29 1", "x sid= [redacted]"},
      // Percent-encoding to any depth, and JSON escapes spelled as code points.
      {"next=token%2525253Dabc123%252526x%25253D1", "next=token%2525253D[redacted]%252526x%25253D1"},
      {"r=token%252525252525253Ds3cr3t", "r=token%252525252525253D[redacted]"},
      {R"({"error":"{\u0022api_key\u0022:\u0022k-123\u0022}"})",
       R"({"error":"{\u0022api_key\u0022:\u0022[redacted]\u0022}"})"},
      // Words that only look like it stay as they are.
      {"Basic\nplan, 50% off &amp; more, a \\ b", "Basic\nplan, 50% off &amp; more, a \\ b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(redact_text(c.text), c.expected) << c.text;
    EXPECT_EQ(redact_text(c.expected), c.expected) << "redacting twice: " << c.text;
  }
}

}  // namespace
}  // namespace voro::net
