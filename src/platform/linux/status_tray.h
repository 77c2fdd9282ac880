#pragma once
// The tray icon on a Linux desktop. It is published as a StatusNotifierItem on the session bus, which carries the
// icon, the tooltip, the text beside the icon (hosts that show item labels display it) and a click, with the menu
// beside it on the bus (libdbusmenu mirrors the GTK menu), which the host shows on the secondary button itself;
// where no StatusNotifier host runs it falls back to an icon in the X system tray, which has no text beside the
// icon and pops the GTK menu up. With neither, the tray keeps its state and shows once a host appears. The left
// click is reported as the host reports an activation (on the button's release where the host tells the two
// apart). Setting what the tray shows already succeeds and tells the desktop nothing: the assistant state sets all
// three every minute, for the countdown it may show. Main thread only.

#include <memory>

#include "platform/desktop_shell.h"

namespace voro::platform::linux_adapter {

class StatusTray final : public Tray {
 public:
  StatusTray();
  ~StatusTray() override;
  StatusTray(const StatusTray&) = delete;
  StatusTray& operator=(const StatusTray&) = delete;

  Result<void, std::string> build(TraySpec declared) override;
  bool exists(std::string_view id) const override;
  bool shown() const override;
  Result<void, std::string> set_icon(const TrayImage& icon) override;
  Result<void, std::string> set_title(std::optional<std::string> title) override;
  Result<void, std::string> set_tooltip(std::string tooltip) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace voro::platform::linux_adapter
