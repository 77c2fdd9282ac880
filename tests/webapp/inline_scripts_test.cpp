#include "webapp_gen/inline_scripts.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace voro::webapp_gen {
namespace {

struct ScriptCase {
  const char* name;
  std::string html;
  std::vector<std::string> scripts;
};

TEST(InlineScripts, FindsTheExactTextOfEveryScriptWithoutSrc) {
  const std::vector<ScriptCase> cases = {
      {"boot script with its white space", "<div><script>\n\t{ boot(); }\n</script></div>", {"\n\t{ boot(); }\n"}},
      {"external scripts are not inline", "<script src=\"/a.js\"></script><script>x</script>", {"x"}},
      {"src in any case, unquoted", "<SCRIPT SRC=/a.js></SCRIPT><Script type=module>y</sCrIpT >", {"y"}},
      {"a quoted value may hold '>' and 'src'", "<script data-x='a>b src'>z</script>", {"z"}},
      {"an attribute named like src is not src", "<script data-src=\"/a.js\">w</script>", {"w"}},
      {"empty script", "<script></script>", {""}},
      {"several, in order", "<script>a</script><p>text</p><script>b</script>", {"a", "b"}},
      {"other elements starting with script", "<scripts>no</scripts><script-x>no</script-x>", {}},
      {"unterminated script is ignored", "<script>never closed", {}},
      {"no scripts", "<!doctype html><html></html>", {}},
  };
  for (const auto& c : cases) {
    const auto found = inline_scripts(c.html);
    EXPECT_EQ(std::vector<std::string>(found.begin(), found.end()), c.scripts) << c.name;
  }
}

}  // namespace
}  // namespace voro::webapp_gen
