// Prints the content security policy the program sends with the page at a path, so that the desktop benchmark's
// bare host serves the bundle under the very policy the program does:
//   voro-page-policy /onboarding

#include <cstdio>

#include "webapp/asset_request.h"
#include "webapp/generated_context.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: voro-page-policy PATH\n");
    return 2;
  }
  const auto context = voro::webapp::build_context();
  const auto page = voro::webapp::resolve_asset_request(*context, argv[1]);
  if (!page || !page->content_security_policy) {
    std::fprintf(stderr, "voro-page-policy: %s is not a page of the embedded bundle\n", argv[1]);
    return 1;
  }
  std::printf("%s\n", page->content_security_policy->c_str());
  return 0;
}
