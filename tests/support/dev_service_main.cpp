// voro-dev-service: the local Voro service as a program of its own, so the desktop program can be tried without
// an account: run `voro-dev-service --port 8787`, then start the program with VORO_API_URL=http://127.0.0.1:8787.
// It prints the address it listens on and runs until SIGTERM or SIGINT. It signs in without an account and
// starts with demo data (see support/demo_service.h); `--otp CODE` sets the one-time code of the e-mail sign-in.
// To walk a proposal through its reply, `--slots-on YYYY-MM-DD` offers the meeting times on that day (one past a
// clock change, say) and `--customer-answers` has the demo customer take the last time of each proposal sent to her.
// `--mail queued|accepted|draft` has every Gmail send answered as queued by the provider, as sent under the status
// word "accepted", or as kept as a draft, instead of sent.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include <pthread.h>

#include "base/rfc3339.h"
#include "base/write_signals.h"
#include "support/demo_service.h"
#include "support/dev_auth_routes.h"
#include "support/fake_voro_service.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: voro-dev-service [--port N] [--otp CODE] [--slots-on YYYY-MM-DD]\n"
                       "                        [--customer-answers] [--mail sent|queued|accepted|draft]\n"
                       "       (N = 0 or absent: a free port; CODE: the one-time code the e-mail sign-in accepts,\n"
                       "       123456 when absent; the meeting times are offered tomorrow unless a day is given;\n"
                       "       --mail: how Gmail answers a send, sent when absent)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  voro::treat_write_signals_as_errors();
  voro::testing::FakeServiceOptions options;
  std::string otp(voro::testing::kDevOtp);
  voro::testing::DemoScheduling scheduling;
  voro::testing::DemoMail mail = voro::testing::DemoMail::kSent;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--port" && i + 1 < argc) {
      char* end = nullptr;
      const unsigned long port = std::strtoul(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || port > 65535) return usage();
      options.port = static_cast<std::uint16_t>(port);
    } else if (argument == "--otp" && i + 1 < argc) {
      otp = argv[++i];
    } else if (argument == "--slots-on" && i + 1 < argc) {
      const auto day = voro::parse_rfc3339(std::string(argv[++i]) + "T00:00:00Z");
      if (!day) return usage();
      scheduling.offered_day = std::chrono::sys_days{day->wall.date};
    } else if (argument == "--customer-answers") {
      scheduling.customer_answers = true;
    } else if (argument == "--mail" && i + 1 < argc) {
      using voro::testing::DemoMail;
      const std::string_view answer = argv[++i];
      if (answer == "sent") mail = DemoMail::kSent;
      else if (answer == "queued") mail = DemoMail::kQueued;
      else if (answer == "accepted") mail = DemoMail::kAccepted;
      else if (answer == "draft") mail = DemoMail::kDraft;
      else return usage();
    } else {
      return usage();
    }
  }

  // Block the stop signals before any thread starts, so every thread inherits the mask and sigwait receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  try {
    voro::testing::FakeVoroService service(options);
    voro::testing::install_demo_service(service, voro::system_clock(), otp, scheduling, mail);
    std::printf("voro-dev-service listening on %s\n", service.base_url().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&stop_signals, &received);
    service.stop();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "voro-dev-service: %s\n", failure.what());
    return 1;
  }
  return 0;
}
