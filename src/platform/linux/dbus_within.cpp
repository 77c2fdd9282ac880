#include "platform/linux/dbus_within.h"

#include <algorithm>
#include <utility>

namespace voro::platform::linux_adapter {
namespace {

int left_ms(DbusDeadline deadline) {
  using std::chrono::milliseconds;
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// One asynchronous GDBus step run on a context of the caller's own until it answers or the deadline passes; a step
// still under way then is cancelled and its answer awaited, which comes at once.
class Step {
 public:
  Step() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)), cancel_(g_cancellable_new()) {
    g_main_context_push_thread_default(context_);
  }
  ~Step() {
    g_main_context_pop_thread_default(context_);
    g_object_unref(cancel_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;

  GCancellable* cancellable() const { return cancel_; }
  gpointer self() { return this; }
  static Step& from(gpointer data) { return *static_cast<Step*>(data); }

  void finish(GObject* source, GAsyncResult* result) {
    source_ = G_OBJECT(g_object_ref(source));
    result_ = G_ASYNC_RESULT(g_object_ref(result));
    g_main_loop_quit(loop_);
  }

  // Runs until the step finished; false when it did not before the deadline.
  bool wait(DbusDeadline deadline) {
    GSource* timer = g_timeout_source_new(static_cast<guint>(left_ms(deadline)));
    g_source_set_callback(
        timer, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; }, loop_,
        nullptr);
    g_source_attach(timer, context_);
    if (result_ == nullptr) g_main_loop_run(loop_);
    g_source_destroy(timer);
    g_source_unref(timer);
    if (result_ != nullptr) return true;
    g_cancellable_cancel(cancel_);
    while (result_ == nullptr) g_main_context_iteration(context_, TRUE);
    return false;
  }

  GObject* source() const { return source_; }
  GAsyncResult* result() const { return result_; }

  void release() {
    g_clear_object(&source_);
    g_clear_object(&result_);
  }

 private:
  GMainContext* context_;
  GMainLoop* loop_;
  GCancellable* cancel_;
  GObject* source_ = nullptr;
  GAsyncResult* result_ = nullptr;
};

void on_step(GObject* source, GAsyncResult* result, gpointer data) { Step::from(data).finish(source, result); }

}  // namespace

GDBusConnection* connect_bus_within(const std::string& address, DbusDeadline deadline) {
  Step step;
  const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  g_dbus_connection_new_for_address(address.c_str(), flags, nullptr, step.cancellable(), on_step, step.self());
  const bool answered = step.wait(deadline);
  GDBusConnection* bus = g_dbus_connection_new_for_address_finish(step.result(), nullptr);
  step.release();
  if (!answered && bus != nullptr) close_bus(std::exchange(bus, nullptr));
  return bus;
}

GVariant* call_within(GDBusConnection* bus, const DbusMethod& method, GVariant* arguments, const GVariantType* reply,
                      DbusDeadline deadline, GError** error) {
  Step step;
  g_dbus_connection_call(bus, method.destination, method.path, method.interface, method.method, arguments, reply,
                         G_DBUS_CALL_FLAGS_NONE, std::max(left_ms(deadline), 1), step.cancellable(), on_step,
                         step.self());
  step.wait(deadline);
  GVariant* answer = g_dbus_connection_call_finish(bus, step.result(), error);
  step.release();
  return answer;
}

void close_bus(GDBusConnection* bus) {
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
}

}  // namespace voro::platform::linux_adapter
