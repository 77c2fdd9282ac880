// The fault table's rows for the accessibility bus as the program starts and for an accessibility helper that hangs
// (included by service_faults_test.cpp, whose helpers they use): a bus that answers only after the program started
// is joined without a restart, and a screen reader's walk of the registry then finds the program with its page; a
// helper stopped for good costs the dictation it held, never the next one.

// ---- A screen reader's walk of the registry.

constexpr const char* kPython = "/usr/bin/python3";

bool screen_reader_available() {
  const auto probe = run_program({kPython, "-c", "import gi; gi.require_version('Atspi', '2.0')"});
  return probe && probe->exit_status == 0;
}

// Whether a screen reader's walk of the registry finds the process `pid` with a node of `role` named `name`.
bool screen_reader_finds(pid_t pid, std::string_view role, std::string_view name) {
  const auto walked = run_program(
      {kPython, voro::testing::test_path_text(VORO_ACCESSIBLE_NAMES), "--pid", std::to_string(pid)});
  if (!walked || walked->exit_status != 0) return false;
  const auto read = nlohmann::json::parse(walked->standard_output, nullptr, false);
  if (!read.is_object()) return false;
  for (const auto& node : read.value("nodes", nlohmann::json::array())) {
    if (node.size() == 2 && node[0] == role && node[1] == name) return true;
  }
  return false;
}

// ---- The session bus late at start on a desktop whose accessibility bus starts on demand.

// The session bus stopped as the program starts and going on once the program shows its page, on a desktop where
// the session bus starts the accessibility bus when it is first asked for it, as most desktops do: the program
// starts without waiting on either, and once they answer, a screen reader finds the program and reads its page.
void late_session_bus_screen_reader_row(const char*, Fault) {
  if (skip_without(desktop_available() && screen_reader_available(), "the desktop services and a screen reader")) {
    GTEST_SKIP() << "no desktop services or screen reader installed";
  }
  DesktopSession desktop;
  ASSERT_TRUE(desktop.ready());
  ProgramRun program;
  // The toolkit's bridge is on, as on a user's desktop, and the bus is found as the desktop offers it.
  const ScopedEnv bridge_on("NO_AT_BRIDGE", std::nullopt);
  const ScopedEnv found_on_demand("AT_SPI_BUS_ADDRESS", std::nullopt);
  {
    const Hang hang(desktop.bus_pid());
    program.start();
    ASSERT_TRUE(eventually([&] { return program.shows_a_window(); })) << program.log();
    EXPECT_TRUE(program.logged("the accessibility bus does not answer yet")) << program.log();
  }
  EXPECT_TRUE(eventually([&] { return screen_reader_finds(program.pid(), "heading", "Always be closing."); }))
      << program.log();
  EXPECT_TRUE(program.logged("the toolkit's accessibility bridge is up")) << program.log();
  EXPECT_EQ(program.buses_started(), std::vector<std::string>{});
}

// ---- The accessibility helper stopped for good.

// The helper stops, as one stuck in the accessibility library would, once the probe has found the field, and never
// goes on: the dictation it held is left on the clipboard within the delivery's limit, saying that the field could
// not be read; the helper is ended and reaped, and the next dictation starts another and goes into the field. So
// does the one after a helper killed between dictations.
void accessibility_helper_stopped_row(const char*, Fault) {
  if (skip_without(desktop_available(), "the desktop services")) GTEST_SKIP() << "no accessibility bus installed";
  DesktopSession desktop;
  ASSERT_TRUE(desktop.ready());
  AccessibilityBus bus;
  ASSERT_TRUE(bus.started());
  FieldsWindow window;
  ASSERT_EQ(window.next_line(), "ready");
  ASSERT_EQ(window.ask("focus entry"), "focused entry");
  ASSERT_TRUE(eventually([] { return frontmost_program_known(); }));
  AccessibilityHelper helper(accessibility_helper_beside_program());
  AtspiFocusedElement focused(helper);
  ASSERT_TRUE(reads_a_field(focused));

  std::optional<pid_t> stopped;
  std::chrono::steady_clock::duration took{};
  const auto delivered = dictate(focused, [&] {
    stopped = helper.pid();
    ASSERT_TRUE(stopped.has_value());
    ::kill(*stopped, SIGSTOP);
  }, &took);
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(delivered.delivery, "clipboard");
  EXPECT_EQ(delivered.reason, "field_unreadable");
  EXPECT_LT(took, dictation::kDeliveryLimit);
  // Reaped, not only killed: a zombie keeps its entry in /proc.
  const auto entry = std::filesystem::path("/proc") / std::to_string(*stopped);
  EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(entry); }));

  EXPECT_EQ(dictate(focused).delivery, "inline");
  EXPECT_FALSE(focused.unanswered());

  const auto idle = helper.pid();
  ASSERT_TRUE(idle.has_value());
  EXPECT_NE(*idle, *stopped);
  ::kill(*idle, SIGKILL);
  EXPECT_TRUE(eventually([&] { return !helper.pid().has_value(); }));
  EXPECT_EQ(dictate(focused).delivery, "inline");
}
