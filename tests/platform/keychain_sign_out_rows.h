// Rows of the service fault table (service_faults_test.cpp, which includes this after its helpers): a sign-out the
// keychain could not take, ended by a quit or a kill, and the next start, which must be signed out; a keyring
// restarted locked under a stored session; a quit while the keychain's reads wait; service clients built while
// the keyring does not answer; the keyring's collection locked: a sign-out then, a sign-out owed across a locked
// restart, and the unlock prompt answered late (the keyring's own dialog, answered through the test's display); and
// a sign-in through the page while the keyring does not answer. The sign-out's session is that of the probe
// (session_restart_probe.cpp), and the next start is the program's own, on the same home.

// ---- Sign-outs the keychain could not take.

// How long a quit may take with the keyring stopped: it waits on nothing. A sanitizer build's program runs the
// sanitizer's own checks once it has stopped: AddressSanitizer's leak check, before it matches what it found against
// the suppressions, has its symbolizer unpack the program's whole debug information (hundreds of megabytes), seconds
// of CPU time that are the sanitizer's, over 7 s on a busy machine. A normal build keeps the two seconds.
const auto kQuitLimit = stretched_for_build(std::chrono::seconds(2)) +
                        (build_time_scale() > 1 ? std::chrono::seconds(20) : std::chrono::seconds(0));
// The keyring's own calls give up after 25 s: the program must answer well before that.
constexpr auto kKeyringAnswerLimit = client::kKeyringWaitLimit + std::chrono::seconds(10);

bool keyring_holds_session(SecretServiceKeychain& keychain) {
  const auto stored = keychain.read(client::kProductionKeychainService, client::kSessionJwtAccount);
  return stored && stored->has_value();
}

std::filesystem::path owed_sign_out(const ProgramRun& program) {
  return program.home() / "data" / "com.voro.app" / std::string(client::kSignOutOwedFileName);
}

// The program started again on the same home: signed out, with nothing left in the keyring and nothing owed.
// `owed`: the start found the sign-out owed and did it first.
void expect_a_signed_out_start(ProgramRun& program, SecretServiceKeychain& keychain, bool owed) {
  program.start();
  ASSERT_TRUE(eventually([&] { return program.shows_a_window(); })) << program.log();
  if (owed) {
    EXPECT_TRUE(program.logged("cleared the session signed out of before; starting signed out")) << program.log();
  }
  EXPECT_FALSE(program.logged("session restored from keychain")) << program.log();
  EXPECT_FALSE(keyring_holds_session(keychain));
  EXPECT_FALSE(std::filesystem::exists(owed_sign_out(program)));
}

// A sign-out while the session bus is away: the page is signed out and the answer says that the keyring could not
// be cleared. The sign-out is owed: with the bus and its keyring back (Restarted), the running program does it; when
// the user quit while they were away (Absent), the next start does it first. That start is signed out either way.
void sign_out_without_the_bus_row(const char*, Fault fault) {
  if (skip_without(desktop_available() && Keyring::available(), "the desktop services")) {
    GTEST_SKIP() << "no desktop services installed";
  }
  const bool quit_while_away = fault == Fault::Absent;
  DesktopSession desktop;
  ASSERT_TRUE(desktop.ready());
  SessionBus bus;
  ProgramRun program;
  const ProgramLoop loop;
  std::optional<Keyring> keyring(std::in_place, program.home());
  ASSERT_TRUE(eventually(Keyring::named));
  // The keychain in this process as in the program's: the shared connection made before the keychain's first call.
  session_connection().connection();
  SecretServiceKeychain keychain;
  store_session(keychain);
  SignOutProbe probe(VORO_SESSION_RESTART_PROBE);
  ASSERT_EQ(probe.next_line(), "started: signed in");

  keyring.reset();
  bus.stop();
  probe.tell("sign out");
  EXPECT_THAT(probe.next_line(),
              ::testing::StartsWith("signed out: clear session: keychain: Couldn't access platform secure storage: "));
  EXPECT_TRUE(std::filesystem::exists(owed_sign_out(program)));
  if (quit_while_away) {
    EXPECT_TRUE(probe.ends_on_term_within(kQuitLimit));
  }

  ASSERT_TRUE(bus.start());
  keyring.emplace(program.home());
  ASSERT_TRUE(eventually(Keyring::named));
  if (quit_while_away) {
    EXPECT_TRUE(eventually([&] { return keyring_holds_session(keychain); })) << "the keyring kept the session";
  } else {
    EXPECT_TRUE(eventually([&] {
      return !keyring_holds_session(keychain) && !std::filesystem::exists(owed_sign_out(program));
    })) << "the running program clears the keyring once it is back";
    EXPECT_TRUE(probe.ends_on_term_within(kQuitLimit));
  }
  expect_a_signed_out_start(program, keychain, quit_while_away);
}

// A sign-out while the keyring is stopped, then the program ended before the keyring answers: killed at once, after
// 2 s or after 4 s, quit after 1 s, or quit once the sign-out answered (within the keyring's limit, saying that the
// keyring could not be cleared). The sign-out holds from its first instant: the next start, against the keyring
// going on with the session still in it, is signed out every time.
void sign_out_then_end_row(const char*, Fault) {
  if (skip_without(desktop_available() && Keyring::available(), "the desktop services")) {
    GTEST_SKIP() << "no desktop services installed";
  }
  DesktopSession desktop;
  ASSERT_TRUE(desktop.ready());
  voro::testing::TempDir keyring_home;
  Keyring keyring(keyring_home.path());
  ASSERT_TRUE(eventually(Keyring::named));
  SecretServiceKeychain keychain;
  struct End {
    const char* name;
    std::optional<std::chrono::milliseconds> after;  // none: once the sign-out answered
    bool kill;                                       // else a quit
  };
  for (const End end : {End{"killed after 0.5 s", std::chrono::milliseconds(500), true},
                        End{"killed after 2 s", std::chrono::seconds(2), true},
                        End{"killed after 4 s", std::chrono::seconds(4), true},
                        End{"quit after 1 s", std::chrono::seconds(1), false},
                        End{"quit once it answered", std::nullopt, false}}) {
    SCOPED_TRACE(end.name);
    ProgramRun program;
    store_session(keychain);
    SignOutProbe probe(VORO_SESSION_RESTART_PROBE);
    ASSERT_EQ(probe.next_line(), "started: signed in");
    {
      const Hang hang(keyring.pid());
      const auto asked = std::chrono::steady_clock::now();
      probe.tell("sign out");
      if (end.after) {
        std::this_thread::sleep_for(*end.after);
      } else {
        EXPECT_EQ(probe.next_line(),
                  "signed out: clear session: keychain: Couldn't access platform secure storage: no answer within 5 s");
        EXPECT_LT(std::chrono::steady_clock::now() - asked, kKeyringAnswerLimit);
      }
      if (end.kill) {
        probe.kill();
      } else {
        EXPECT_TRUE(probe.ends_on_term_within(kQuitLimit));
      }
      EXPECT_TRUE(std::filesystem::exists(owed_sign_out(program)));
    }
    EXPECT_TRUE(eventually([&] { return keyring_holds_session(keychain); })) << "the keyring kept the session";
    expect_a_signed_out_start(program, keychain, true);
  }
}

// ---- The keyring as the program starts.

// The program stored its session, then the keyring restarted without unlocking its collection, as after a reboot
// whose login did not unlock it: the start knows the keyring is locked (its log and the sign-in page say so)
// instead of taking it for an empty one.
void locked_keyring_start_row(const char*, Fault) {
  if (skip_without(desktop_available() && Keyring::available(), "the desktop services")) {
    GTEST_SKIP() << "no desktop services installed";
  }
  DesktopSession desktop;
  ASSERT_TRUE(desktop.ready());
  ProgramRun program;
  std::optional<Keyring> keyring(std::in_place, program.home());
  ASSERT_TRUE(eventually(Keyring::named));
  store_session();
  keyring.reset();
  ASSERT_TRUE(eventually([] { return !Keyring::named(); }));
  keyring.emplace(program.home(), false);
  ASSERT_TRUE(eventually(Keyring::named));

  const auto socket = program.home() / "voro-control";
  const ScopedEnv control_env("VORO_E2E_CONTROL", socket.string());
  ChildProcess running({voro::testing::test_path_text(VORO_E2E_PROGRAM)});
  std::unique_ptr<voro::testing::ProgramControl> control;
  ASSERT_TRUE(eventually([&] {
    control = std::make_unique<voro::testing::ProgramControl>(socket);
    return control->connected();
  })) << program.log();
  EXPECT_TRUE(eventually([&] { return program.logged("the keyring is locked"); })) << program.log();
  EXPECT_FALSE(program.logged("session restored from keychain")) << program.log();
  EXPECT_TRUE(eventually([&] {
    const auto shown = control->ask({{"op", "eval"},
                                     {"window", "onboarding"},
                                     {"script", "return document.body.innerText.includes('Your keyring is locked');"}});
    return shown.value("value", false);
  })) << program.log();
}

// The keyring stopped before the program starts, so that its reads of the keychain wait on it: a quit ends the
// program at once all the same.
void quit_with_keychain_reads_blocked_row(const char*, Fault) {
  if (skip_without(desktop_available() && Keyring::available(), "the desktop services")) {
    GTEST_SKIP() << "no desktop services installed";
  }
  DesktopSession desktop;
  ASSERT_TRUE(desktop.ready());
  ProgramRun program;
  Keyring keyring(program.home());
  ASSERT_TRUE(eventually(Keyring::named));
  store_session();
  const Hang hang(keyring.pid());
  program.start();
  // Shown once start-up gave up on the keyring; its read of the session still waits on it.
  ASSERT_TRUE(eventually([&] { return program.shows_a_window(); })) << program.log();
  EXPECT_TRUE(program.ends_on_term_within(kQuitLimit)) << program.log();
}

// ---- Service clients while the keyring does not answer.

// The keyring stops with the program signed in: commands that build their service client, and an unrelated task
// on the same runtime, answer as they would without it (the session is in memory), and SIGTERM ends the program
// at once.
void service_clients_row(const char*, Fault) {
  if (skip_without(::access("/usr/bin/dbus-daemon", X_OK) == 0 && Keyring::available(), "the keyring")) {
    GTEST_SKIP() << "no keyring installed";
  }
  SessionBus bus;
  ProgramRun program;
  Keyring keyring(program.home());
  ASSERT_TRUE(eventually(Keyring::named));
  SecretServiceKeychain keychain;
  store_session(keychain);
  SignOutProbe probe(VORO_SESSION_RESTART_PROBE);
  ASSERT_EQ(probe.next_line(), "started: signed in");

  const Hang hang(keyring.pid());
  const auto asked = std::chrono::steady_clock::now();
  probe.tell("clients");
  std::vector<std::string> answers;
  for (int answer = 0; answer < 3; ++answer) answers.push_back(probe.next_line());
  EXPECT_LT(std::chrono::steady_clock::now() - asked, kKeyringAnswerLimit);
  EXPECT_THAT(answers, ::testing::UnorderedElementsAre("client: ok", "client: ok", "unrelated: ran"));
  EXPECT_TRUE(probe.ends_on_term_within(kQuitLimit));
}

// ---- The keyring's collection locked, and its unlock prompt.

constexpr const char* kKeyringPassword = "keyring-test-password";

// The keyring as the user's desktop asks it, with nothing shown to the user: the answer of `method` on the Secret
// Service, or null.
GVariant* ask_keyring(const char* method, GVariant* arguments, const GVariantType* reply) {
  const auto deadline = std::chrono::steady_clock::now() + kWatchLimit;
  const auto address = session_bus_address();
  GDBusConnection* bus = address ? connect_bus_within(*address, deadline) : nullptr;
  if (bus == nullptr) {
    if (arguments != nullptr) g_variant_unref(g_variant_ref_sink(arguments));
    return nullptr;
  }
  GVariant* answer = call_within(bus, {"org.freedesktop.secrets", "/org/freedesktop/secrets",
                                       "org.freedesktop.Secret.Service", method},
                                 arguments, reply, deadline, nullptr);
  close_bus(bus);
  return answer;
}

// Locks the default collection, as the user (or a screen lock) does while the program runs.
bool lock_the_keyring() {
  GVariant* alias = ask_keyring("ReadAlias", g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"));
  if (alias == nullptr) return false;
  const gchar* collection = nullptr;
  g_variant_get(alias, "(&o)", &collection);
  const gchar* paths[] = {collection, nullptr};
  GVariant* locked = ask_keyring("Lock", g_variant_new("(^ao)", paths), G_VARIANT_TYPE("(aoo)"));
  g_variant_unref(alias);
  if (locked == nullptr) return false;
  g_variant_unref(locked);
  return true;
}

// The session's items the keyring holds, locked or not, found without unlocking anything; -1 when it does not
// answer. A read would not do: it takes locked items for a locked keyring, and would ask the user to unlock it.
int session_items_held() {
  GVariantBuilder attributes;
  g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
  g_variant_builder_add(&attributes, "{ss}", "service", std::string(client::kProductionKeychainService).c_str());
  GVariant* found = ask_keyring("SearchItems", g_variant_new("(a{ss})", &attributes), G_VARIANT_TYPE("(aoao)"));
  if (found == nullptr) return -1;
  GVariant* unlocked = g_variant_get_child_value(found, 0);
  GVariant* locked = g_variant_get_child_value(found, 1);
  const auto held = static_cast<int>(g_variant_n_children(unlocked) + g_variant_n_children(locked));
  g_variant_unref(unlocked);
  g_variant_unref(locked);
  g_variant_unref(found);
  return held;
}

bool xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "/usr/bin/xdotool");
  return ChildProcess(std::move(args)).succeeded_within(std::chrono::seconds(30));
}

// The desktop's unlock prompt (the keyring's own dialog, on the test's display) answered as the user answers it:
// the keyring's password typed and Return, or Escape. Whether it was there to answer.
bool answer_the_unlock_prompt(bool unlock) {
  if (!xdotool({"search", "--sync", "--onlyvisible", "--name", "^Unlock", "windowfocus", "--sync"})) return false;
  if (!unlock) return xdotool({"key", "Escape"});
  return xdotool({"type", "--delay", "20", kKeyringPassword}) && xdotool({"key", "Return"});
}

bool prompt_tools_available() { return ::access("/usr/bin/xdotool", X_OK) == 0; }

// A sign-out while the keyring's collection is locked (the user locked it, or the desktop did) is no done one: it
// answers that it finishes once the keyring is unlocked, owes itself in the data folder, and the session stays in
// the keyring, locked, where the unlock prompt (one, asked by the sign-out) leads. Answered by unlocking (`unlock`),
// the running program finishes the sign-out at once; dismissed, the user quits, and the next start with the keyring
// unlocked finishes it first. The start after either is signed out, with nothing left in the keyring.
void sign_out_while_locked(bool unlock) {
  if (skip_without(desktop_available() && Keyring::available() && prompt_tools_available(), "the desktop services")) {
    GTEST_SKIP() << "no desktop services installed";
  }
  DesktopSession desktop;
  ASSERT_TRUE(desktop.ready());
  ProgramRun program;
  std::optional<Keyring> keyring(std::in_place, program.home());
  ASSERT_TRUE(eventually(Keyring::named));
  store_session();
  SignOutProbe probe(VORO_SESSION_RESTART_PROBE);
  ASSERT_EQ(probe.next_line(), "started: signed in");
  ASSERT_TRUE(lock_the_keyring());

  probe.tell("sign out");
  EXPECT_EQ(probe.next_line(),
            "signed out: clear session: keychain: Couldn't access platform secure storage: the keyring is locked");
  EXPECT_TRUE(std::filesystem::exists(owed_sign_out(program)));
  EXPECT_EQ(session_items_held(), 2) << "the locked session stays in the keyring";
  ASSERT_TRUE(answer_the_unlock_prompt(unlock)) << "the sign-out asked for no unlock";
  if (unlock) {
    EXPECT_TRUE(eventually([&] {
      return session_items_held() == 0 && !std::filesystem::exists(owed_sign_out(program));
    })) << "the running program finishes the sign-out once the keyring is unlocked";
  } else {
    EXPECT_EQ(session_items_held(), 2);
  }
  EXPECT_TRUE(probe.ends_on_term_within(kQuitLimit));
  EXPECT_EQ(std::filesystem::exists(owed_sign_out(program)), !unlock);

  // The next start, after a reboot whose login unlocked the keyring.
  keyring.reset();
  ASSERT_TRUE(eventually([] { return !Keyring::named(); }));
  keyring.emplace(program.home());
  ASSERT_TRUE(eventually(Keyring::named));
  SecretServiceKeychain keychain;
  expect_a_signed_out_start(program, keychain, !unlock);
  EXPECT_EQ(session_items_held(), 0);
}

// A sign-out the stopped keyring did not take, then a quit; the keyring comes back locked, as after a reboot whose
// login did not unlock it. The start owes the sign-out still: it is signed out, asks for the unlock (once), and
// does not take the locked session for a cleared one. Once the user unlocks it, the running program clears it, and
// the start after that is signed out with nothing owed.
void owed_sign_out_across_a_locked_restart_row(const char*, Fault) {
  if (skip_without(desktop_available() && Keyring::available() && prompt_tools_available(), "the desktop services")) {
    GTEST_SKIP() << "no desktop services installed";
  }
  DesktopSession desktop;
  ASSERT_TRUE(desktop.ready());
  ProgramRun program;
  std::optional<Keyring> keyring(std::in_place, program.home());
  ASSERT_TRUE(eventually(Keyring::named));
  store_session();
  {
    SignOutProbe probe(VORO_SESSION_RESTART_PROBE);
    ASSERT_EQ(probe.next_line(), "started: signed in");
    const Hang hang(keyring->pid());
    probe.tell("sign out");
    EXPECT_THAT(probe.next_line(), ::testing::StartsWith("signed out: clear session: "));
    EXPECT_TRUE(probe.ends_on_term_within(kQuitLimit));
  }
  ASSERT_TRUE(std::filesystem::exists(owed_sign_out(program)));
  keyring.reset();
  ASSERT_TRUE(eventually([] { return !Keyring::named(); }));
  keyring.emplace(program.home(), false);
  ASSERT_TRUE(eventually(Keyring::named));
  ASSERT_EQ(session_items_held(), 2);

  program.start();
  ASSERT_TRUE(eventually([&] { return program.shows_a_window(); })) << program.log();
  EXPECT_TRUE(eventually([&] {
    return program.logged("signed out before, but the keychain could not be cleared yet; starting signed out");
  })) << program.log();
  EXPECT_FALSE(program.logged("cleared the session signed out of before")) << program.log();
  EXPECT_TRUE(std::filesystem::exists(owed_sign_out(program)));
  EXPECT_EQ(session_items_held(), 2);
  ASSERT_TRUE(answer_the_unlock_prompt(true)) << program.log();
  EXPECT_TRUE(eventually([&] { return session_items_held() == 0 && !std::filesystem::exists(owed_sign_out(program)); }))
      << program.log();
  EXPECT_FALSE(program.logged("session restored from keychain")) << program.log();
  EXPECT_TRUE(program.ends_on_term_within(kQuitLimit));

  SecretServiceKeychain keychain;
  expect_a_signed_out_start(program, keychain, false);
}

// The keyring restarted locked under a stored session, and its unlock prompt left open until the program's own
// retry of the keychain waits its longest step (a minute): answered then, the session is back at once, not at the
// next retry. The sign-in page, which said the keyring is locked, says so no more.
void unlock_prompt_answered_late_row(const char*, Fault) {
  if (skip_without(desktop_available() && Keyring::available() && prompt_tools_available(), "the desktop services")) {
    GTEST_SKIP() << "no desktop services installed";
  }
  // The keychain's retry: 1 s, then twice as long each time up to a minute, so that its longest step has begun
  // after 63 s; the next retry comes a minute later.
  constexpr auto kLongestStepBegun = std::chrono::seconds(1 + 2 + 4 + 8 + 16 + 32) + std::chrono::seconds(5);
  // Well inside the minute to the next retry, and generous for a busy machine.
  constexpr auto kBackSoon = std::chrono::seconds(15);
  DesktopSession desktop;
  ASSERT_TRUE(desktop.ready());
  ProgramRun program;
  std::optional<Keyring> keyring(std::in_place, program.home());
  ASSERT_TRUE(eventually(Keyring::named));
  store_session();
  keyring.reset();
  ASSERT_TRUE(eventually([] { return !Keyring::named(); }));
  keyring.emplace(program.home(), false);
  ASSERT_TRUE(eventually(Keyring::named));

  const auto socket = program.home() / "voro-control";
  const ScopedEnv control_env("VORO_E2E_CONTROL", socket.string());
  const auto started = std::chrono::steady_clock::now();
  ChildProcess running({voro::testing::test_path_text(VORO_E2E_PROGRAM)});
  std::unique_ptr<voro::testing::ProgramControl> control;
  ASSERT_TRUE(eventually([&] {
    control = std::make_unique<voro::testing::ProgramControl>(socket);
    return control->connected();
  })) << program.log();
  // The sign-in window is on the screen saying so; once the session is back, it says so no more, or the notch
  // took its place.
  const auto says_locked = [&] {
    const auto windows = control->ask({{"op", "windows"}}).value("value", nlohmann::json::array());
    const bool shown = std::any_of(windows.begin(), windows.end(), [](const auto& window) {
      return window.value("label", "") == "onboarding" && window.value("visible", false);
    });
    const auto page = control->ask({{"op", "eval"},
                                    {"window", "onboarding"},
                                    {"script", "return document.body.innerText.includes('Your keyring is locked');"}});
    return shown && page.value("value", false);
  };
  EXPECT_TRUE(eventually(says_locked)) << program.log();
  std::this_thread::sleep_until(started + kLongestStepBegun);
  EXPECT_FALSE(program.logged("session restored from keychain")) << program.log();

  ASSERT_TRUE(answer_the_unlock_prompt(true)) << program.log();
  const auto answered = std::chrono::steady_clock::now();
  EXPECT_TRUE(eventually([&] { return program.logged("session restored from keychain after start-up"); }, kBackSoon))
      << program.log();
  EXPECT_LT(std::chrono::steady_clock::now() - answered, kBackSoon);
  EXPECT_TRUE(eventually([&] { return !says_locked(); }, kBackSoon)) << program.log();
}

// ---- A sign-in through the page while the keyring does not answer.

// The keyring stopped just before the code is verified on the sign-in page: the native side moves the stored step
// as the code is accepted, but the page stays on "You're signed in" until the session's write is answered (within
// the keychain's limit), and says there that the session wasn't saved instead of going on to the setup.
void sign_in_through_the_page_while_hung_row(const char*, Fault) {
  if (skip_without(desktop_available() && Keyring::available(), "the desktop services")) {
    GTEST_SKIP() << "no desktop services installed";
  }
  DesktopSession desktop;
  ASSERT_TRUE(desktop.ready());
  ProgramRun program;
  voro::testing::FakeVoroService service;
  voro::testing::install_dev_auth_routes(service);
  const ScopedEnv api("VORO_API_URL", service.base_url());
  const auto socket = program.home() / "voro-control";
  const ScopedEnv control_env("VORO_E2E_CONTROL", socket.string());
  Keyring keyring(program.home());
  ASSERT_TRUE(eventually(Keyring::named));
  ChildProcess running({voro::testing::test_path_text(VORO_E2E_PROGRAM)});
  std::unique_ptr<voro::testing::ProgramControl> control;
  ASSERT_TRUE(eventually([&] {
    control = std::make_unique<voro::testing::ProgramControl>(socket);
    return control->connected();
  })) << program.log();
  // Runs `script` on the onboarding page until it answers true.
  const auto until_page = [&](const std::string& script) {
    return eventually([&] {
      return control->ask({{"op", "eval"}, {"window", "onboarding"}, {"script", script}}).value("value", false);
    });
  };
  const std::string click = "const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === "
                            "'{}' && !x.disabled); if (!b) return false; b.click(); return true;";
  const auto type = [](const char* selector, const char* text) {
    return std::string("const f = document.querySelector('") + selector + "'); if (!f) return false; f.value = '" +
           text + "'; f.dispatchEvent(new Event('input', {bubbles: true})); return true;";
  };
  const auto press = [&](const char* label) {
    std::string script = click;
    script.replace(script.find("{}"), 2, label);
    return until_page(script);
  };
  ASSERT_TRUE(press("Continue with email")) << program.log();
  ASSERT_TRUE(until_page(type("input[type=email]", "ada@example.com")));
  ASSERT_TRUE(until_page(type("input[type=password]", "a long pass phrase")));
  ASSERT_TRUE(press("Continue")) << program.log();
  ASSERT_TRUE(until_page(type("input[autocomplete=one-time-code]", std::string(voro::testing::kDevOtp).c_str())))
      << program.log();

  const Hang hang(keyring.pid());
  ASSERT_TRUE(press("Verify email")) << program.log();
  EXPECT_TRUE(until_page("return document.body.innerText.includes('Your session wasn\u2019t saved');"))
      << program.log();
  EXPECT_TRUE(until_page("return document.body.innerText.includes(\"You're signed in\");")) << program.log();
  EXPECT_TRUE(until_page("return !document.body.innerText.includes('Connect your work');")) << program.log();
}
