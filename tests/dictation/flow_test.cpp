#include "dictation/flow.h"

#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace voro::dictation {
namespace {

struct RefusingPaste {
  mutable std::vector<std::string> offered;
  Result<void, PasteError> paste(const std::string& text) const {
    offered.push_back(text);
    return err(PasteError{"no target"});
  }
};

TEST(FlowControllerTest, EachStageFailsWithItsOwnTextAndStopsThePipeline) {
  const FlowController<LocalWhisperStub, RefusingPaste> flow{.polish = true, .stt = {}, .paste = {}};
  const auto empty = flow.run({});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().text(), "stt: no audio buffered");
  EXPECT_TRUE(flow.paste.offered.empty());

  const auto refused = flow.run(std::as_bytes(std::span(kFlowHoldAudio)));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "paste: paste failed: no target");
  EXPECT_EQ(flow.paste.offered,
            std::vector<std::string>{"[local whisper stub] 22 bytes transcribed [polish via gateway deferred]"});
}

TEST(FlowControllerTest, TheStubPipelineDeliversTheByteCount) {
  const StubFlowController flow{};
  EXPECT_EQ(flow.run(std::as_bytes(std::span(kFlowHoldAudio))).value(), "[local whisper stub] 22 bytes transcribed");
}

}  // namespace
}  // namespace voro::dictation
