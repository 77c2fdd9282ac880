#pragma once
// The two ways the engine reads a window's text. Only the screen-context engine uses them, so they live here
// rather than with the desktop-wide ports; each desktop supplies its own implementation.

#include <optional>
#include <string>

namespace voro::context {

// Text of the window through the accessibility interface. Safe to call from any thread.
class A11yExtractor {
 public:
  virtual ~A11yExtractor() = default;
  virtual std::optional<std::string> extract(const std::string& bundle_id, const std::string& app_name,
                                             const std::string& window_title) = 0;
};

// Text read by OCR from a screenshot of the window in front now (which may already belong to another application
// than the one named; the names label the result). Takes seconds. Safe to call from any thread.
class OcrExtractor {
 public:
  virtual ~OcrExtractor() = default;
  virtual std::optional<std::string> extract(const std::string& bundle_id, const std::string& app_name,
                                             const std::string& window_title) = 0;
};

}  // namespace voro::context
