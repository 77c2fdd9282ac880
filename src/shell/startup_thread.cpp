#include "shell/startup_thread.h"

#include <pthread.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <exception>

namespace voro::shell {
namespace {

struct ThreadTask {
  const char* name;
  const std::function<void()>* job;
  std::optional<std::string> failure;
};

void* run_task(void* argument) {
  auto* task = static_cast<ThreadTask*>(argument);
  pthread_setname_np(pthread_self(), task->name);
  try {
    (*task->job)();
  } catch (const std::exception& error) {
    task->failure = error.what();
  } catch (...) {
    task->failure = "unknown exception";
  }
  return nullptr;
}

StartupThreadError spawn_error(int code) { return {StartupThreadError::Kind::Spawn, std::strerror(code)}; }

}  // namespace

Result<void, StartupThreadError> run_on_startup_thread(const char* name, std::size_t stack_bytes,
                                                       const std::function<void()>& job) {
  pthread_attr_t attributes;
  if (const int code = pthread_attr_init(&attributes); code != 0) return err(spawn_error(code));
  ThreadTask task{name, &job, std::nullopt};
  pthread_t thread;
  int code = pthread_attr_setstacksize(&attributes, stack_bytes);
  if (code == 0) code = pthread_create(&thread, &attributes, run_task, &task);
  pthread_attr_destroy(&attributes);
  if (code != 0) return err(spawn_error(code));
  pthread_join(thread, nullptr);
  if (task.failure) return err(StartupThreadError{StartupThreadError::Kind::Job, std::move(*task.failure)});
  return {};
}

}  // namespace voro::shell
