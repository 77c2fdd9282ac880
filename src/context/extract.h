#pragma once
// What text a capture holds: the rules the engine and its OCR worker share.

#include <optional>
#include <string>
#include <string_view>

namespace voro::context {

struct ExtractedContent {
  std::optional<std::string> a11y_text;
  std::optional<std::string> ocr_text;
  std::optional<std::string> text;  // the merged text, the one hashed and stored
};

// Whether OCR should add to the accessibility text: when there is little of it, or for applications whose
// accessibility text is known to miss most of what is shown (chat clients, browsers, editors).
bool needs_ocr_supplement(std::string_view bundle_id, std::string_view app_name,
                          const std::optional<std::string>& a11y_text);

// Both texts are kept; `text` is whichever is present, or both joined by "\n\n[screen OCR]\n". An empty text
// counts as present.
ExtractedContent merge_extracted(std::optional<std::string> a11y_text, std::optional<std::string> ocr_text);

}  // namespace voro::context
