#include "platform/linux/status_tray.h"

#include <unistd.h>

#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <libdbusmenu-glib/server.h>
#include <libdbusmenu-gtk/parser.h>

#include "base/log.h"
#include "platform/linux/session_connection.h"

namespace voro::platform::linux_adapter {
namespace {

constexpr std::string_view kStatusTrayLogTarget = "voro_desktop_lib::tray";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/StatusNotifierItem/Menu";
constexpr std::string_view kMenuInterface = "com.canonical.dbusmenu";
constexpr guint kMenuLookAgainMs = 20;
// About five seconds: a menu that is still not there then is not waited for any longer (a host asks again later).
constexpr int kMenuLookups = 250;
// Whether the icon shows settles a moment after each change: a host answers on the bus, an X system tray embeds
// the fallback icon, and in between neither shows it.
constexpr guint kShownSettlesMs = 3000;

constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="XAyatanaLabel" type="s" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <signal name="XAyatanaNewLabel"><arg name="label" type="s"/><arg name="guide" type="s"/></signal>
  </interface>
</node>)xml";

// "Super+Shift+M" as GTK writes accelerators: "<Super><Shift>M".
std::string gtk_accelerator(std::string_view shown) {
  std::string out;
  while (true) {
    const std::size_t plus = shown.find('+');
    if (plus == std::string_view::npos) break;
    out += fmt::format("<{}>", shown.substr(0, plus));
    shown.remove_prefix(plus + 1);
  }
  return out + std::string(shown);
}

// "Super+Shift+M" as a dbusmenu "shortcut": one key combination of key names, [["Super", "Shift", "M"]], with
// "Control" for Ctrl as the menu protocol names it.
GVariant* dbusmenu_shortcut(std::string_view shown) {
  GVariantBuilder keys;
  g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
  while (!shown.empty()) {
    const std::size_t plus = shown.find('+', 1);  // a "+" key of its own is a key name, not a separator
    std::string key(shown.substr(0, plus));
    if (key == "Ctrl") key = DBUSMENU_MENUITEM_SHORTCUT_CONTROL;
    g_variant_builder_add(&keys, "s", key.c_str());
    shown.remove_prefix(plus == std::string_view::npos ? shown.size() : plus + 1);
  }
  GVariantBuilder combinations;
  g_variant_builder_init(&combinations, G_VARIANT_TYPE("aas"));
  g_variant_builder_add_value(&combinations, g_variant_builder_end(&keys));
  return g_variant_builder_end(&combinations);
}

}  // namespace

struct StatusTray::Impl {
  std::optional<TraySpec> declared;
  std::string title;
  GtkMenu* menu = nullptr;
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* node = nullptr;
  guint object_id = 0;
  guint name_id = 0;
  guint watcher_id = 0;
  unsigned bus_watch = 0;
  std::string bus_name;
  bool host_present = false;
  GtkStatusIcon* fallback = nullptr;
  // The menu as hosts read it over the bus: a mirror of the GTK menu, whose items it activates.
  DbusmenuServer* menu_server = nullptr;
  // While the item waits for its menu to be on the bus before it registers with the host.
  GCancellable* menu_lookup = nullptr;
  guint menu_look_again = 0;
  int menu_lookups_left = 0;
  // The last settled answer handed to the tray's on_shown_changed, and the wait for the next one to settle.
  std::optional<bool> reported_shown;
  guint shown_settling = 0;

  ~Impl() {
    if (shown_settling) g_source_remove(shown_settling);
    if (bus_watch) session_connection().unwatch(bus_watch);
    drop_bus();
    if (node) g_dbus_node_info_unref(node);
    drop_fallback();
    if (menu) gtk_widget_destroy(GTK_WIDGET(menu));
  }

  // Lets go of everything on the bus, also of the connection itself: the shared connection is renewed only once
  // nobody holds the closed one.
  void drop_bus() {
    if (menu_lookup) {
      g_cancellable_cancel(menu_lookup);
      g_clear_object(&menu_lookup);
    }
    if (menu_look_again) g_source_remove(std::exchange(menu_look_again, 0));
    g_clear_object(&menu_server);
    if (watcher_id) g_bus_unwatch_name(std::exchange(watcher_id, 0));
    if (name_id) g_bus_unown_name(std::exchange(name_id, 0));
    if (object_id) g_dbus_connection_unregister_object(bus, std::exchange(object_id, 0));
    g_clear_object(&bus);
  }

  GVariant* pixmaps() const {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
    const TrayImage& icon = declared->icon;
    if (icon.rgba.size() == std::size_t{icon.width} * icon.height * 4 && icon.width > 0) {
      // The item's pixmaps are ARGB32 in network byte order.
      std::vector<std::uint8_t> argb(icon.rgba.size());
      for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
        argb[i] = icon.rgba[i + 3];
        argb[i + 1] = icon.rgba[i];
        argb[i + 2] = icon.rgba[i + 1];
        argb[i + 3] = icon.rgba[i + 2];
      }
      GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
      g_variant_builder_add(&list, "(ii@ay)", static_cast<gint32>(icon.width), static_cast<gint32>(icon.height),
                            bytes);
    }
    return g_variant_builder_end(&list);
  }

  GVariant* property(const char* name) const {
    const std::string_view key(name);
    if (key == "Category") return g_variant_new_string("ApplicationStatus");
    if (key == "Id") return g_variant_new_string(declared->id.c_str());
    if (key == "Title") return g_variant_new_string("Voro");
    if (key == "Status") return g_variant_new_string("Active");
    if (key == "IconName") return g_variant_new_string("");
    if (key == "IconPixmap") return pixmaps();
    if (key == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (key == "Menu") return g_variant_new_object_path(kMenuPath);
    if (key == "XAyatanaLabel") return g_variant_new_string(title.c_str());
    if (key == "ToolTip") {
      // The first line is the tooltip's title, the rest its body. Hosts may read both as markup (some load
      // images from it), and the text carries meeting titles from other people's invitations: escaped.
      const std::string& text = declared->tooltip;
      const std::size_t newline = text.find('\n');
      const std::string head = text.substr(0, newline);
      const std::string body = newline == std::string::npos ? std::string() : text.substr(newline + 1);
      gchar* escaped_head = g_markup_escape_text(head.c_str(), -1);
      gchar* escaped_body = g_markup_escape_text(body.c_str(), -1);
      GVariant* tooltip = g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                                        escaped_head, escaped_body);
      g_free(escaped_head);
      g_free(escaped_body);
      return tooltip;
    }
    return nullptr;
  }

  void signal(const char* name, GVariant* parameters = nullptr) const {
    if (bus == nullptr || object_id == 0) {
      if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
      return;
    }
    g_dbus_connection_emit_signal(bus, nullptr, kItemPath, kItemInterface, name, parameters, nullptr);
  }

  // The X system tray asks for the menu on the secondary button; a StatusNotifier host shows the published one.
  void popup_menu() const {
    if (menu) gtk_menu_popup_at_pointer(menu, nullptr);
  }

  void publish_menu() {
    menu_server = dbusmenu_server_new(kMenuPath);
    DbusmenuMenuitem* root = dbusmenu_gtk_parse_menu_structure(GTK_WIDGET(menu));
    // The parser carries a GTK item's label but not the accelerator drawn beside it; hosts draw the "shortcut".
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    std::size_t index = 0;
    for (GList* item = items; item != nullptr && index < declared->menu.size(); item = item->next, ++index) {
      const std::string& accelerator = declared->menu[index].accelerator;
      DbusmenuMenuitem* published = dbusmenu_gtk_parse_get_cached_item(GTK_WIDGET(item->data));
      if (!accelerator.empty() && published != nullptr) {
        dbusmenu_menuitem_property_set_variant(published, DBUSMENU_MENUITEM_PROP_SHORTCUT,
                                               dbusmenu_shortcut(accelerator));
      }
    }
    g_list_free(items);
    dbusmenu_server_set_root(menu_server, root);
    g_object_unref(root);
  }

  void build_menu() {
    menu = GTK_MENU(gtk_menu_new());
    g_object_ref_sink(menu);
    for (const auto& entry : declared->menu) {
      if (entry.kind == TrayMenuEntry::Kind::Separator) {
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
        continue;
      }
      GtkWidget* item = gtk_menu_item_new_with_label(entry.label.c_str());
      if (!entry.accelerator.empty()) {
        guint key = 0;
        GdkModifierType mods{};
        gtk_accelerator_parse(gtk_accelerator(entry.accelerator).c_str(), &key, &mods);
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), key, mods);
      }
      if (entry.kind == TrayMenuEntry::Kind::Quit) {
        g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer) { gtk_main_quit(); }), nullptr);
      } else {
        g_object_set_data_full(G_OBJECT(item), "voro-entry-id", g_strdup(entry.id.c_str()), g_free);
        g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* activated, gpointer data) {
                           auto* self = static_cast<Impl*>(data);
                           const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(activated), "voro-entry-id"));
                           if (self->declared && self->declared->on_menu) self->declared->on_menu(id);
                         }),
                         this);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(GTK_WIDGET(menu));
  }

  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  // The X system tray, for desktops without a StatusNotifier host.
  void show_fallback() {
    if (fallback) return;
    fallback = gtk_status_icon_new();
    g_signal_connect(fallback, "button-release-event", G_CALLBACK(+[](GtkStatusIcon*, GdkEventButton* event, gpointer data) {
                       auto* self = static_cast<Impl*>(data);
                       if (event->button == 1 && self->declared->on_left_click) self->declared->on_left_click();
                       return FALSE;
                     }),
                     this);
    g_signal_connect(fallback, "popup-menu", G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer data) {
                       static_cast<Impl*>(data)->popup_menu();
                     }),
                     this);
    g_signal_connect(fallback, "notify::embedded", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                       static_cast<Impl*>(data)->shown_may_have_changed();
                     }),
                     this);
    refresh_fallback();
    shown_may_have_changed();
  }

  void refresh_fallback() const {
    if (!fallback) return;
    const TrayImage& icon = declared->icon;
    if (icon.rgba.size() == std::size_t{icon.width} * icon.height * 4 && icon.width > 0) {
      GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
      GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                    static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
      gtk_status_icon_set_from_pixbuf(fallback, pixbuf);
      g_object_unref(pixbuf);
      g_bytes_unref(bytes);
    }
    gtk_status_icon_set_tooltip_text(fallback, declared->tooltip.c_str());
  }

  // Only a system tray on the display embeds the fallback icon.
  bool fallback_shown() const { return fallback != nullptr && gtk_status_icon_is_embedded(fallback); }
  bool shown() const { return declared && (host_present || fallback_shown()); }

  // Reports whether the icon shows once it has not changed for a while, and only when it differs from the last
  // report.
  void shown_may_have_changed() {
    if (shown_settling) g_source_remove(shown_settling);
    shown_settling = g_timeout_add(
        kShownSettlesMs,
        +[](gpointer data) -> gboolean {
          auto* self = static_cast<Impl*>(data);
          self->shown_settling = 0;
          const bool now = self->shown();
          if (self->reported_shown == now) return G_SOURCE_REMOVE;
          self->reported_shown = now;
          if (self->declared->on_shown_changed) self->declared->on_shown_changed(now);
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void drop_fallback() {
    if (!fallback) return;
    g_signal_handlers_disconnect_by_data(fallback, this);
    g_object_unref(fallback);
    fallback = nullptr;
  }
  G_GNUC_END_IGNORE_DEPRECATIONS

  void register_with_host() const {
    g_dbus_connection_call(bus, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           +[](GObject* source, GAsyncResult* result, gpointer) {
                             GError* error = nullptr;
                             GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                             if (reply) g_variant_unref(reply);
                             if (error) {
                               log::warn(kStatusTrayLogTarget, "status notifier host refused the tray icon",
                                         {{"error", error->message}});
                               g_error_free(error);
                             }
                           },
                           nullptr);
  }

  // The menu's server puts itself on the bus a moment after it is made: it looks the bus up on a worker thread,
  // later still when those are busy. A host asks for the menu as soon as the item registers and would find nothing,
  // so the item registers once its own bus connection shows the menu there, or when it has looked for a while.
  void register_once_the_menu_is_on_the_bus() {
    if (menu_lookup || menu_look_again) return;
    menu_lookups_left = kMenuLookups;
    look_for_the_menu();
  }

  void look_for_the_menu() {
    menu_lookup = g_cancellable_new();
    g_dbus_connection_call(
        bus, g_dbus_connection_get_unique_name(bus), kMenuPath, "org.freedesktop.DBus.Introspectable", "Introspect",
        nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, menu_lookup,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          GError* error = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
          g_clear_error(&error);
          bool on_the_bus = false;
          if (reply) {
            const gchar* xml = nullptr;
            g_variant_get(reply, "(&s)", &xml);
            on_the_bus = xml != nullptr && std::string_view(xml).find(kMenuInterface) != std::string_view::npos;
            g_variant_unref(reply);
          }
          if (cancelled) return;  // the tray is gone
          auto* self = static_cast<Impl*>(data);
          g_clear_object(&self->menu_lookup);
          if (!self->host_present) return;
          if (on_the_bus || --self->menu_lookups_left <= 0) {
            if (!on_the_bus)
              log::warn(kStatusTrayLogTarget, "the tray's menu is not on the bus; registering the icon without it");
            self->register_with_host();
            return;
          }
          self->menu_look_again = g_timeout_add(
              kMenuLookAgainMs,
              +[](gpointer again) -> gboolean {
                auto* tray = static_cast<Impl*>(again);
                tray->menu_look_again = 0;
                tray->look_for_the_menu();
                return G_SOURCE_REMOVE;
              },
              self);
        },
        this);
  }

  // On the session bus while there is one, and again on the bus that comes back after a restart; in the X system
  // tray meanwhile.
  void publish() {
    bus_watch = session_connection().watch([this](GDBusConnection* connection) {
      if (connection != nullptr) {
        publish_on(connection);
        return;
      }
      drop_bus();
      host_present = false;
      show_fallback();
      shown_may_have_changed();
    });
    if (bus == nullptr) {
      log::info(kStatusTrayLogTarget, "no session bus; using the X system tray");
      show_fallback();
    }
  }

  void publish_on(GDBusConnection* connection) {
    GError* error = nullptr;
    bus = G_DBUS_CONNECTION(g_object_ref(connection));
    if (node == nullptr) node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
    static const GDBusInterfaceVTable vtable{
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
            GDBusMethodInvocation* invocation, gpointer data) {
          auto* self = static_cast<Impl*>(data);
          const std::string_view name(method);
          if (name == "Activate" && self->declared->on_left_click) self->declared->on_left_click();
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError** failure,
            gpointer data) -> GVariant* {
          GVariant* value = static_cast<Impl*>(data)->property(property);
          if (value == nullptr) g_set_error(failure, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "%s", property);
          return value;
        },
        nullptr,
        {}};
    publish_menu();
    object_id = g_dbus_connection_register_object(bus, kItemPath, node->interfaces[0], &vtable, this, nullptr, &error);
    if (object_id == 0) {
      log::warn(kStatusTrayLogTarget, "could not publish the tray icon on the session bus",
                {{"error", error->message}});
      g_clear_error(&error);
      show_fallback();
      return;
    }
    static int instance = 0;
    bus_name = fmt::format("org.kde.StatusNotifierItem-{}-{}", getpid(), ++instance);
    name_id = g_bus_own_name_on_connection(bus, bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr,
                                           nullptr, nullptr);
    watcher_id = g_bus_watch_name_on_connection(
        bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
          auto* self = static_cast<Impl*>(data);
          self->host_present = true;
          self->drop_fallback();
          self->register_once_the_menu_is_on_the_bus();
          self->shown_may_have_changed();
        },
        +[](GDBusConnection*, const gchar*, gpointer data) {
          auto* self = static_cast<Impl*>(data);
          self->host_present = false;
          self->show_fallback();
          self->shown_may_have_changed();
        },
        this, nullptr);
  }
};

StatusTray::StatusTray() : impl_(std::make_unique<Impl>()) {}
StatusTray::~StatusTray() = default;

Result<void, std::string> StatusTray::build(TraySpec declared) {
  if (impl_->declared) return err(fmt::format("tray icon {} already exists", impl_->declared->id));
  impl_->declared = std::move(declared);
  impl_->build_menu();
  impl_->publish();
  impl_->shown_may_have_changed();
  return {};
}

bool StatusTray::exists(std::string_view id) const { return impl_->declared && impl_->declared->id == id; }

bool StatusTray::shown() const { return impl_->shown(); }

// Each change wakes every host on the bus, which reads the item again (the icon's pixels too), and re-draws the
// fallback icon: an unchanged value is left alone.
Result<void, std::string> StatusTray::set_icon(const TrayImage& icon) {
  if (!impl_->declared) return err(std::string("tray icon not built"));
  const TrayImage& shown = impl_->declared->icon;
  if (shown.width == icon.width && shown.height == icon.height && shown.rgba == icon.rgba) return {};
  impl_->declared->icon = icon;
  impl_->signal("NewIcon");
  impl_->refresh_fallback();
  return {};
}

Result<void, std::string> StatusTray::set_title(std::optional<std::string> title) {
  if (!impl_->declared) return err(std::string("tray icon not built"));
  if (impl_->title == title.value_or("")) return {};
  impl_->title = title.value_or("");
  impl_->signal("XAyatanaNewLabel", g_variant_new("(ss)", impl_->title.c_str(), ""));
  return {};
}

Result<void, std::string> StatusTray::set_tooltip(std::string tooltip) {
  if (!impl_->declared) return err(std::string("tray icon not built"));
  if (impl_->declared->tooltip == tooltip) return {};
  impl_->declared->tooltip = std::move(tooltip);
  impl_->signal("NewToolTip");
  impl_->refresh_fallback();
  return {};
}

}  // namespace voro::platform::linux_adapter
