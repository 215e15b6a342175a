#include "shell/events_viewer.hpp"

#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace corvane::shell {

namespace {

constexpr std::size_t kShownLines = 15;

constexpr const char* kReleaseNotes =
    "0.6.37\n"
    "- Shared 30-day Passkey session and automatic Pulse reconnection.\n"
    "- Saved account preferences and enabled first-run Pulse options.";

std::uint64_t leading_seconds(std::string_view word) {
  if (!word.empty() && word[0] == '+') word.remove_prefix(1);
  if (word.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return 0;
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return 0;  // does not fit: not a number of seconds
    value = value * 10 + digit;
  }
  return value;
}

std::string rewrite_line(std::string_view line) {
  std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return std::string(line);
  std::uint64_t of_day = leading_seconds(line.substr(0, blank)) % 86'400;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02u:%02u:%02u UTC   ", static_cast<unsigned>(of_day / 3600),
                static_cast<unsigned>(of_day / 60 % 60), static_cast<unsigned>(of_day % 60));
  return stamp + std::string(line.substr(blank + 1));
}

// g_utf8_validate refuses NUL bytes, which are valid UTF-8: check the text
// between them piece by piece.
bool valid_utf8(std::string_view text) {
  while (true) {
    std::size_t nul = text.find('\0');
    std::string_view piece = text.substr(0, nul);
    if (!piece.empty() && !g_utf8_validate(piece.data(), static_cast<gssize>(piece.size()), nullptr)) return false;
    if (nul == std::string_view::npos) return true;
    text.remove_prefix(nul + 1);
  }
}

std::string read_log(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return {};
  return text.str();
}

}  // namespace

std::string format_error_log(std::string_view log_text) {
  if (!valid_utf8(log_text)) log_text = {};
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < log_text.size()) {
    std::size_t lf = log_text.find('\n', start);
    std::string_view line = log_text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  std::size_t first = lines.size() > kShownLines ? lines.size() - kShownLines : 0;
  std::string out;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (i > first) out += '\n';
    out += rewrite_line(lines[i]);
  }
  return out.empty() ? std::string(kNoEventsText) : out;
}

std::string about_text(std::string_view version) {
  return "Corvane Desktop\nVersion " + std::string(version) + " \u00b7 Linux x64\n\n" + kReleaseNotes;
}

void desktop_events_viewer(DesktopShell& shell, ViewerMode mode, const std::filesystem::path& mining_folder,
                           const std::string& version) {
  if (mode == ViewerMode::About) {
    shell.show_message_box("About Corvane Desktop", about_text(version));
    return;
  }
  std::string text = mining_folder.empty() ? std::string() : read_log(mining_folder / kEventsLogName);
  shell.show_message_box("Mining error log", format_error_log(text));
}

}  // namespace corvane::shell
