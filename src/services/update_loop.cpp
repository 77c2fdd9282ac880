#include "services/update_loop.h"

#include "base/app_paths.h"
#include "base/log.h"
#include "services/relaunch.h"

namespace voro::services {

HttpGet http_get_via(const net::HttpClient& client) {
  return [&client](const std::string& url, const std::vector<HttpHeader>& headers,
                   GetLimit limit) -> Result<HttpAnswer, std::string> {
    net::HttpRequest request{.method = net::HttpMethod::Get, .url = url};
    if (limit == GetLimit::Whole) request.timeout = kUpdateRequestLimit;
    else request.stall_timeout = kUpdateRequestLimit;
    for (const HttpHeader& header : headers) request.headers.push_back({header.name, header.value});
    auto answer = client.send(request);
    if (!answer) return err(std::move(answer.error().message));
    return HttpAnswer{answer->status, std::move(answer->body)};
  };
}

UpdaterSetup program_updater_setup(const webapp::GeneratedContext& context, platform::EventEmitter& events,
                                   HttpGet get, platform::ProcessControl& process) {
  const std::string version = context.package.version.to_string();
  return UpdaterSetup{
      .current_version = version,
      .state_file = app_support_path(kUpdaterFileName),
      .build = [config = context.updater, version, get = std::move(get),
                &process]() -> Result<SelfUpdater, std::string> {
        auto executable = process.executable_path();
        if (!executable) return err(std::move(executable.error()));
        return SelfUpdater::build(config, version, get,
                                  InstallLocation{executable->parent_path(), executable->filename().string()});
      },
      .relaunch = [&process] { relaunch(process); },
      .enabled = !context.updater.pubkey.empty(),
      .events = &events,
  };
}

net::Task<void> run_check_loop(Updater& updater, net::Runtime& runtime) {
  for (;;) {
    const bool failed = co_await runtime.run_blocking([&updater] { return updater.run_check(); });
    co_await runtime.sleep_for(failed ? kRetryAfterFailure : kCheckInterval);
  }
}

void start_updater(Updater& updater, net::Runtime& runtime) {
  updater.start();
  if (!updater.enabled()) {  // a check could only fail, every few minutes, for want of the key
    log::info("voro_desktop_lib::updater", "updates are off: this build has no update key");
    return;
  }
  runtime.spawn([&updater, &runtime] { return run_check_loop(updater, runtime); });
}

}  // namespace voro::services
