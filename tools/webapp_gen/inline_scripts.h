#pragma once
// The inline scripts of an HTML page. The content security policy admits an inline script only through the hash
// of its exact text, so the boot script of the web interface's page must be found here or the page never starts.

#include <string_view>
#include <vector>

namespace voro::webapp_gen {

// The text of every <script> element without a src attribute, in document order, exactly as it stands between
// the start tag and "</script" (the bytes the browser hashes). Tag and attribute names match in any case.
std::vector<std::string_view> inline_scripts(std::string_view html);

}  // namespace voro::webapp_gen
