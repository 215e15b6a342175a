#pragma once
// The application's window menu: one submenu "Menu" with seven items.
#include <array>
#include <string_view>

namespace corvane::shell {

struct MenuItem {
  std::string_view id;
  std::string_view label;
};

inline constexpr std::string_view kWindowMenuTitle = "Menu";
inline constexpr std::array<MenuItem, 7> kWindowMenuItems{{
    {"site", "Corvane"},
    {"miner", "Mining"},
    {"pulse", "CV Pulse"},
    {"notifications", "Notifications"},
    {"chat", "Chat"},
    {"errors", "Error log"},
    {"info", "About Corvane Desktop"},
}};

}  // namespace corvane::shell
