// The fault table's rows for the session bus as the program starts (included by service_faults_test.cpp, whose
// helpers they use): a bus that is slow to answer at start is connected to once it answers, a sign-in then keeps
// its session in the keyring on it, and a session already there is read as soon as the bus answers; an address that
// only asks for a bus to be started starts none.

// ---- The session bus slow at start, then a sign-in.

// The session bus stopped as the program starts, and going on a few seconds later, once the program shows its
// window without it, as a bus slow to start does: the program connects once it answers, and a sign-in from
// onboarding keeps its session in the keyring on it. Nothing says the program was started outside the desktop
// session (the reason given when no bus is named at all).
void session_bus_slow_start_row(const char*, Fault) {
  if (skip_without(desktop_available() && Keyring::available(), "the desktop services")) {
    GTEST_SKIP() << "no desktop services installed";
  }
  DesktopSession desktop;
  ASSERT_TRUE(desktop.ready());
  ProgramRun program;
  voro::testing::FakeVoroService service;
  voro::testing::install_dev_auth_routes(service);
  const ScopedEnv api("VORO_API_URL", service.base_url());
  // Not "control": the keyring keeps its own socket of that name in the same folder.
  const auto socket = program.home() / "voro-control";
  const ScopedEnv control_env("VORO_E2E_CONTROL", socket.string());
  Keyring keyring(program.home());
  ASSERT_TRUE(eventually(Keyring::named));

  std::unique_ptr<ChildProcess> running;
  std::unique_ptr<voro::testing::ProgramControl> control;
  {
    const Hang hang(desktop.bus_pid());
    running = std::make_unique<ChildProcess>(std::vector<std::string>{voro::testing::test_path_text(VORO_E2E_PROGRAM)});
    ASSERT_TRUE(eventually([&] {
      control = std::make_unique<voro::testing::ProgramControl>(socket);
      return control->connected();
    })) << program.log();
    ASSERT_TRUE(eventually([&] {
      const auto windows = control->ask({{"op", "windows"}}).value("value", nlohmann::json::array());
      return std::any_of(windows.begin(), windows.end(), [](const auto& w) { return w.value("visible", false); });
    })) << program.log();
    EXPECT_TRUE(program.logged("the session bus does not answer yet")) << program.log();
  }
  EXPECT_TRUE(eventually([&] { return program.logged("connected to the session bus"); })) << program.log();
  ASSERT_TRUE(eventually([&] {
    const auto ready = control->ask({{"op", "eval"},
                                     {"window", "onboarding"},
                                     {"script", "return document.readyState === 'complete' && !!window.__VORO_IPC__;"}});
    return ready.value("value", false);
  })) << program.log();

  std::vector<nlohmann::json> answers;
  for (const auto& [command, args] : std::vector<std::pair<std::string, nlohmann::json>>{
           {"sign_in_with_email", {{"email", "ada@example.com"}, {"password", "a long pass phrase"}}},
           {"persist_auth_session", nlohmann::json::object()},
           {"continue_onboarding", nlohmann::json::object()}}) {
    answers.push_back(control->invoke(command, args));
    EXPECT_TRUE(answers.back().value("ok", false)) << command << ": " << answers.back().dump();
  }
  SecretServiceKeychain keychain;
  EXPECT_TRUE(eventually([&] {
    const auto stored = keychain.read(client::kProductionKeychainService, client::kSessionJwtAccount);
    return stored && stored->has_value();
  })) << program.log();
  for (const auto& answer : answers) EXPECT_EQ(answer.dump().find("no session bus"), std::string::npos);
  EXPECT_FALSE(program.logged("secure storage: no session bus")) << program.log();
  EXPECT_FALSE(program.logged("keychain persist after sign-in failed")) << program.log();
}

// The session bus stopped as the program starts, with the keyring on it holding the session, and kept away past the
// second step of the keychain's retry (1 s, then 2 s more): once the bus answers, the session is back within 2 s,
// not at the retry's next step.
void session_bus_back_row(const char*, Fault) {
  if (skip_without(desktop_available() && Keyring::available(), "the desktop services")) {
    GTEST_SKIP() << "no desktop services installed";
  }
  DesktopSession desktop;
  ASSERT_TRUE(desktop.ready());
  ProgramRun program;
  Keyring keyring(program.home());
  ASSERT_TRUE(eventually(Keyring::named));
  store_session();
  {
    const Hang hang(desktop.bus_pid());
    program.start();
    ASSERT_TRUE(eventually([&] { return program.shows_a_window(); })) << program.log();
    EXPECT_TRUE(program.logged("the session bus does not answer yet")) << program.log();
    std::this_thread::sleep_for(std::chrono::seconds(8));
  }
  const auto back_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(eventually([&] { return program.logged("session restored from keychain after start-up"); }))
      << program.log();
  EXPECT_LT(std::chrono::steady_clock::now() - back_at, std::chrono::seconds(2)) << program.log();
}

// ---- An address that asks for a session bus to be started.

// DBUS_SESSION_BUS_ADDRESS of an "autolaunch:" kind, alone (the program runs without a session bus) or after an
// address nothing answers (it waits for that bus): neither the program nor a library in it, nor a program it
// starts, starts a bus.
void session_bus_autolaunch_row(const char*, Fault) {
  if (skip_without(desktop_available(), "the desktop services")) GTEST_SKIP() << "no desktop services installed";
  DesktopSession desktop;
  ASSERT_TRUE(desktop.ready());
  voro::testing::TempDir nowhere;
  const std::pair<std::string, const char*> kAddresses[] = {
      {"autolaunch:", "no session bus; running without one"},
      {"unix:path=" + (nowhere.path() / "bus").string() + ";autolaunch:", "the session bus does not answer yet"},
  };
  for (const auto& [address, logged] : kAddresses) {
    SCOPED_TRACE(address);
    ProgramRun program;
    const ScopedEnv asks_for_one("DBUS_SESSION_BUS_ADDRESS", address);
    program.start();
    EXPECT_TRUE(eventually([&] { return program.shows_a_window(); })) << program.log();
    EXPECT_TRUE(program.logged(logged)) << program.log();
    EXPECT_EQ(program.buses_started(), std::vector<std::string>{});
  }
}
