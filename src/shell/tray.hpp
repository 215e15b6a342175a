#pragma once
// The tray icon "cv-miner": its menu, its tooltip and the status pass that
// keeps both in step with the miner.
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.hpp"

namespace corvane::shell {

struct TrayItem {
  std::string id;  // empty for the separator
  std::string label;
  bool separator() const { return id.empty(); }
};

enum class TrayClick { LeftRelease, Other };

// The desktop side of one tray icon; the D-Bus layer implements it.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual Status set_tooltip(const std::string& text) = 0;
  virtual Status set_menu(const std::vector<TrayItem>& items) = 0;
};

inline constexpr const char* kTrayId = "cv-miner";
inline constexpr const char* kTrayInitialTooltip = "Corvane Desktop";
inline constexpr const char* kTrayActiveTooltip = "Corvane \u00b7 mining active";
inline constexpr const char* kTrayStoppedTooltip = "Corvane \u00b7 mining stopped";

std::vector<TrayItem> build_tray_menu(bool running);

void on_tray_menu_event(App& app, std::string_view id);
void on_tray_icon_event(App& app, TrayClick click);

// The tray's status thread: each cycle publishes the tooltip and menu when
// the miner started or stopped since the last one.
class TrayStatus {
 public:
  enum class Published { None, Running, Stopped };
  explicit TrayStatus(App& app) : app_(&app) {}
  void cycle();
  Published published() const { return published_; }

 private:
  App* app_;
  Published published_ = Published::None;
};

}  // namespace corvane::shell
