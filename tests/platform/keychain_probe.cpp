// Reads one item of the Secret Service as a separate process would: prints its value and exits 0, exits 1 when
// there is no such item, 2 on a failure (the message on standard error).
//   keychain_probe <service> <account>

#include <cstdio>
#include <string>

#include "platform/linux/secret_service_keychain.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: keychain_probe <service> <account>\n", stderr);
    return 2;
  }
  voro::platform::linux_adapter::SecretServiceKeychain keychain;
  const auto value = keychain.read(argv[1], argv[2]);
  if (!value) {
    std::fprintf(stderr, "%s\n", value.error().message.c_str());
    return 2;
  }
  if (!*value) return 1;
  std::fwrite((*value)->data(), 1, (*value)->size(), stdout);
  return 0;
}
