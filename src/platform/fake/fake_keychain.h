#pragma once
// An in-memory secret store for tests, with failures a test can switch on per account, and a lock as a desktop
// keyring has: while locked, the items it holds can be neither read nor removed nor written over, and a new one
// cannot be added; missing items read as none and count as removed, as a search finds none of them.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/keychain.h"

namespace voro::platform::fake {

class FakeKeychain final : public Keychain {
 public:
  using Key = std::pair<std::string, std::string>;  // service, account

  bool is_secure_store() const override { return secure_; }

  Result<std::optional<std::string>, KeychainError> read(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mutex_);
    if (abandoned_) return err(keychain_unavailable("abandoned"));
    if (auto failure = failure_for(account)) return err(*failure);
    const auto found = items_.find(Key(service, account));
    if (found == items_.end()) return std::optional<std::string>{};
    if (locked_) return err(keychain_locked());
    return std::optional<std::string>(found->second);
  }

  Result<void, KeychainError> write(std::string_view service, std::string_view account,
                                    std::string_view secret) override {
    take_time();
    std::lock_guard lock(mutex_);
    if (abandoned_) return err(keychain_unavailable("abandoned"));
    if (auto failure = failure_for(account)) return err(*failure);
    if (locked_) return err(keychain_locked());
    items_[Key(service, account)] = std::string(secret);
    return {};
  }

  Result<void, KeychainError> remove(std::string_view service, std::string_view account) override {
    take_time();
    std::lock_guard lock(mutex_);
    if (abandoned_) return err(keychain_unavailable("abandoned"));
    if (auto failure = failure_for(account)) return err(*failure);
    const auto found = items_.find(Key(service, account));
    if (found == items_.end()) return {};
    if (locked_) return err(keychain_locked());
    items_.erase(found);
    return {};
  }

  // Releases every held call; from here on every call fails.
  void abandon_calls() override {
    {
      std::lock_guard lock(mutex_);
      abandoned_ = true;
    }
    release();
  }

  // Test controls.
  void set_secure_store(bool secure) { secure_ = secure; }
  // Every write and removal takes this long, as a real store on a busy bus can: races with it show.
  void set_delay(std::chrono::microseconds delay) { delay_us_ = delay.count(); }
  // From hold() until release(), every write and removal waits, as one does behind an unlock prompt that nobody
  // answers; wait_until_holding() returns once one is waiting.
  void hold() {
    std::lock_guard lock(hold_mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(hold_mutex_);
      held_ = false;
    }
    hold_changed_.notify_all();
  }
  void wait_until_holding() {
    std::unique_lock lock(hold_mutex_);
    hold_changed_.wait(lock, [this] { return holding_ > 0; });
  }
  // Locks the store, as a keyring restarted without the user's login or locked by the user.
  void lock() {
    std::lock_guard lock(mutex_);
    locked_ = true;
  }
  // The user unlocks it: `when_unlocked` hears it, as the desktop's unlock prompt answers.
  void unlock() {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      locked_ = false;
      hook = unlocked_hook_;
    }
    if (hook) hook();
  }
  void when_unlocked(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    unlocked_hook_ = std::move(hook);
  }
  // Every operation on `account` fails with `failure` until cleared with none.
  void fail_account(const std::string& account, std::optional<KeychainError> failure) {
    std::lock_guard lock(mutex_);
    if (failure) failures_[account] = std::move(*failure);
    else failures_.erase(account);
  }
  void put(std::string service, std::string account, std::string secret) {
    std::lock_guard lock(mutex_);
    items_[Key(std::move(service), std::move(account))] = std::move(secret);
  }
  std::optional<std::string> get(const std::string& service, const std::string& account) const {
    std::lock_guard lock(mutex_);
    const auto found = items_.find(Key(service, account));
    if (found == items_.end()) return std::nullopt;
    return found->second;
  }
  std::map<Key, std::string> items() const {
    std::lock_guard lock(mutex_);
    return items_;
  }

 private:
  void take_time() {
    if (const auto us = delay_us_.load(); us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
    std::unique_lock lock(hold_mutex_);
    if (!held_) return;
    ++holding_;
    hold_changed_.notify_all();
    hold_changed_.wait(lock, [this] { return !held_; });
    --holding_;
  }
  std::optional<KeychainError> failure_for(std::string_view account) const {
    const auto found = failures_.find(std::string(account));
    if (found == failures_.end()) return std::nullopt;
    return found->second;
  }

  mutable std::mutex mutex_;
  bool secure_ = true;
  bool abandoned_ = false;
  bool locked_ = false;
  std::function<void()> unlocked_hook_;
  std::atomic<std::int64_t> delay_us_{0};
  std::mutex hold_mutex_;
  std::condition_variable hold_changed_;
  bool held_ = false;
  int holding_ = 0;
  std::map<Key, std::string> items_;
  std::map<std::string, KeychainError> failures_;
};

}  // namespace voro::platform::fake
