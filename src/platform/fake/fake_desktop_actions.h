#pragma once
// Desktop actions that record what they were asked and answer what the test set up.

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop_actions.h"

namespace voro::platform::fake {

class FakeKeyStrokes final : public KeyStrokes {
 public:
  struct Press {
    Key key;
    KeyModifiers modifiers;
    bool operator==(const Press&) const = default;
  };

  Result<void, KeyFailure> press(Key key, KeyModifiers modifiers) override {
    std::function<void(const Press&)> hook;
    {
      std::lock_guard lock(mutex_);
      if (failure_ && presses_.size() >= fail_after_) return err(*failure_);
      if (const auto* c = std::get_if<char32_t>(&key); c && missing_.contains(*c)) {
        return err(KeyFailure{KeyFailure::Kind::kNoKey, {}});
      }
      presses_.push_back({key, modifiers});
      hook = on_press_;
    }
    if (hook) hook(Press{key, modifiers});
    return {};
  }

  // Presses after the first `count` fail with `failure`.
  void fail_after(std::size_t count, KeyFailure failure) {
    std::lock_guard lock(mutex_);
    fail_after_ = count;
    failure_ = std::move(failure);
  }
  void clear_failure() {
    std::lock_guard lock(mutex_);
    failure_.reset();
  }
  // Runs after each accepted press, outside the lock: what the focused application does with it.
  void set_on_press(std::function<void(const Press&)> hook) {
    std::lock_guard lock(mutex_);
    on_press_ = std::move(hook);
  }
  void without_key(char32_t character) {
    std::lock_guard lock(mutex_);
    missing_.insert(character);
  }
  std::vector<Press> presses() const {
    std::lock_guard lock(mutex_);
    return presses_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Press> presses_;
  std::set<char32_t> missing_;
  std::size_t fail_after_ = 0;
  std::optional<KeyFailure> failure_;
  std::function<void(const Press&)> on_press_;
};

class FakeApplications final : public Applications {
 public:
  Result<bool, std::string> open(std::string_view name) override {
    std::lock_guard lock(mutex_);
    opened_.emplace_back(name);
    return answer_;
  }
  void answer(Result<bool, std::string> answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  Result<bool, std::string> answer_ = true;
};

class FakeUiElements final : public UiElements {
 public:
  struct Click {
    std::string app;
    ElementKind kind;
    std::string name;
    bool operator==(const Click&) const = default;
  };

  Result<bool, std::string> click(std::string_view app, ElementKind kind, std::string_view name) override {
    std::lock_guard lock(mutex_);
    clicks_.push_back({std::string(app), kind, std::string(name)});
    return answer_;
  }
  void answer(Result<bool, std::string> answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  std::vector<Click> clicks() const {
    std::lock_guard lock(mutex_);
    return clicks_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Click> clicks_;
  Result<bool, std::string> answer_ = true;
};

class FakeNotifier final : public Notifier {
 public:
  void notify(std::string_view title, std::string_view message) override {
    std::lock_guard lock(mutex_);
    shown_.emplace_back(title, message);
  }
  std::vector<std::pair<std::string, std::string>> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> shown_;
};

}  // namespace voro::platform::fake
