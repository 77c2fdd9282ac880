#include "dictation/focus.h"

#include <array>
#include <cstdint>
#include <utility>

#include <fmt/format.h>
#include <openssl/sha.h>

#include "base/app_paths.h"
#include "base/base64.h"
#include "base/text.h"

namespace voro::dictation {
namespace {

struct KindRule {
  std::initializer_list<std::string_view> parts;
  std::string_view kind;
};

// Tried in order: the first rule with a part in the text wins.
const std::array<KindRule, 10> kKindRules{{
    {{"gmail"}, "gmail"},
    {{"slack"}, "slack"},
    {{"linkedin"}, "linkedin"},
    {{"notion"}, "notion"},
    {{"outlook"}, "outlook"},
    {{"mail"}, "mail"},
    {{"code", "cursor", "zed"}, "editor"},
    {{"terminal", "iterm"}, "terminal"},
    {{"chrome", "safari", "firefox", "arc", "brave"}, "browser"},
    {{"edge"}, "browser"},
}};

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
  for (const auto part : parts) {
    if (contains(text, part)) return true;
  }
  return false;
}

std::string kind_of(std::string_view bundle_id, std::string_view app_name, std::string_view window_title,
                    const std::vector<std::string>& categories = {}) {
  if (actions::is_terminal_program(bundle_id, app_name, categories)) return "terminal";
  const std::string text = ascii_lower(fmt::format("{} {} {}", bundle_id, app_name, window_title));
  for (const auto& rule : kKindRules) {
    if (contains_any(text, rule.parts)) return std::string(rule.kind);
  }
  return "generic";
}

void append_with_length(std::string& out, std::string_view text) {
  const auto length = static_cast<std::uint64_t>(text.size());
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((length >> shift) & 0xffU));
  out.append(text);
}

// A field dictated text must not go into, whatever its role.
bool refuses_paste(const platform::FocusFields& fields) {
  return is_voro_app(fields) || is_password_field(fields) || !fields.enabled;
}

}  // namespace

nlohmann::ordered_json to_json(const DictationFocusTarget& target) {
  nlohmann::ordered_json out{{"canPaste", target.can_paste},
                             {"appName", target.app_name},
                             {"bundleId", target.bundle_id},
                             {"appKind", target.app_kind}};
  if (target.app_icon_data_url) out["appIconDataUrl"] = *target.app_icon_data_url;
  return out;
}

std::string dictation_app_kind(const platform::FocusFields& fields) {
  return kind_of(fields.bundle_id, fields.app_name, fields.window_title);
}

actions::PasteKey dictation_paste_key(const DictationFocusTarget& target) {
  return actions::paste_key_of(target.bundle_id, target.app_name, target.app_kind == "terminal");
}

bool is_password_field(const platform::FocusFields& fields) {
  const std::string role = ascii_lower(fields.role);
  const std::string subrole = ascii_lower(fields.subrole);
  return contains(subrole, "secure") || contains(role, "secure") || contains(subrole, "password");
}

bool is_native_text_field(std::string_view role) {
  const std::string lower = ascii_lower(role);
  return contains(lower, "textfield") || contains(lower, "textarea");
}

bool is_voro_app(const platform::FocusFields& fields) {
  const std::string name = ascii_lower(fields.app_name);
  return is_voro_bundle_id(fields.bundle_id) || name == "voro" || name == "voro dev";
}

std::string focus_signature(const platform::FocusFields& fields) {
  if (fields.identifier.empty()) return {};
  std::string message;
  for (const std::string* part :
       {&fields.bundle_id, &fields.window_title, &fields.role, &fields.subrole, &fields.identifier}) {
    append_with_length(message, *part);
  }
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest.data());
  std::string hex;
  hex.reserve(digest.size() * 2);
  for (const unsigned char byte : digest) hex += fmt::format("{:02x}", byte);
  return hex;
}

std::string first_characters(std::string_view text, std::size_t limit) {
  std::string out;
  std::size_t i = 0;
  for (std::size_t count = 0; count < limit && i < text.size(); ++count) {
    const auto decoded = decode_utf8_at(text, i);
    if (decoded) {
      out.append(text.substr(i, decoded->second));
      i += decoded->second;
    } else {
      append_utf8(out, U'\uFFFD');
      ++i;
    }
  }
  return out;
}

FocusProbe::FocusProbe(platform::Workspace& workspace, platform::FocusedElement& focused,
                       std::function<bool()> on_main_thread)
    : workspace_(workspace), focused_(focused), on_main_thread_(std::move(on_main_thread)) {}

std::optional<platform::FocusFields> FocusProbe::read_focused_fields(std::chrono::milliseconds limit) {
  auto fields = focused_.read_within(limit);
  if (!fields) return std::nullopt;
  fields->value = first_characters(fields->value, kFieldTextLimit);
  fields->selected_text = first_characters(fields->selected_text, kFieldTextLimit);
  return fields;
}

DictationFocusTarget FocusProbe::probe_dictation_target(std::chrono::milliseconds limit) {
  const auto fields = read_focused_fields(limit);
  if (!fields) return {};
  DictationFocusTarget target;
  target.app_name = fields->app_name;
  target.bundle_id = fields->bundle_id;
  target.app_kind = dictation_app_kind(*fields);
  target.focus_signature = focus_signature(*fields);
  target.can_paste = !refuses_paste(*fields) && !target.focus_signature.empty() &&
                     (is_native_text_field(fields->role) || fields->value_settable);
  if (target.can_paste && !fields->selected_text.empty()) target.selected_text = fields->selected_text;
  if (target.can_paste) target.insertion_offset = fields->insertion_offset;
  return target;
}

DictationFocusTarget FocusProbe::frontmost_app_identity() {
  const auto application = workspace_.frontmost_application();
  if (!application) return {};
  DictationFocusTarget target;
  target.app_name = application->name;
  target.bundle_id = application->bundle_id;
  target.app_kind = kind_of(application->bundle_id, application->name, "", application->categories);
  target.app_icon_data_url = foreground_app_icon_data_url(*application);
  return target;
}

actions::PasteKey FocusProbe::frontmost_paste_key() {
  const auto application = workspace_.frontmost_application();
  if (!application) return actions::PasteKey::kCtrlV;
  return dictation_paste_key({.app_name = application->name,
                              .bundle_id = application->bundle_id,
                              .app_kind = kind_of(application->bundle_id, application->name, "", application->categories)});
}

std::optional<std::string> FocusProbe::foreground_app_icon_data_url(const platform::RunningApplication& application) {
  const std::string key(trim(application.bundle_id));
  if (key.empty()) return std::nullopt;
  {
    std::lock_guard lock(icons_mutex_);
    if (const auto cached = icons_.find(key); cached != icons_.end()) return cached->second;
  }
  if (!on_main_thread_()) return std::nullopt;
  // Drawn without the lock: two threads may draw the same icon, and the later store wins.
  const platform::AppIcon icon = workspace_.icon(application);
  if (icon.kind == platform::AppIcon::Kind::NotFound) return std::nullopt;
  std::optional<std::string> url;
  if (icon.kind == platform::AppIcon::Kind::Png && !icon.png.empty() && icon.png.size() <= kIconPngLimit) {
    url = "data:image/png;base64," + base64_encode(icon.png);
  }
  std::lock_guard lock(icons_mutex_);
  if (icons_.size() >= kIconCacheLimit) icons_.clear();
  icons_[key] = url;
  return url;
}

FocusedFieldProbe FocusProbe::probe_focused_field() {
  const auto fields = read_focused_fields();
  if (!fields || refuses_paste(*fields)) return {};
  FocusedFieldProbe probe;
  probe.focus_signature = focus_signature(*fields);
  if (!fields->value.empty()) probe.field_text = fields->value;
  if (is_native_text_field(fields->role)) {
    probe.use_notch = false;
    return probe;
  }
  const std::string app = ascii_lower(fields->app_name);
  const std::string title = ascii_lower(fields->window_title);
  const std::string role = ascii_lower(fields->role);
  probe.use_notch = !(contains_any(app, {"chrome", "safari", "firefox"}) &&
                      contains_any(title, {"gmail", "compose", "slack", "linkedin"}) &&
                      contains_any(role, {"webarea", "group"}) && !fields->value.empty());
  return probe;
}

}  // namespace voro::dictation
