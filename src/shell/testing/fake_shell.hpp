#pragma once
// A desktop without a screen: records every call so tests see what the shell
// logic did, and fails the operations a test asks it to.
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "shell/desktop_shell.hpp"

namespace corvane::shell::testing {

class FakeShell : public DesktopShell {
 public:
  struct View {
    bool visible = false;
    std::string url;
  };
  std::map<std::string, View, std::less<>> views;
  bool window = true, window_shown = true, minimised = false;
  bool fail_minimised_query = false, fail_visible_query = false;
  std::set<std::string, std::less<>> fail_show, fail_focus;
  bool browser_fails = false, answer_yes = false;
  std::vector<std::string> calls, scripts, opened, boxes;
  int exit_code = -1;

  FakeShell() {
    for (const char* l : {"main", "mining", "pulse", "notifications"}) views[l] = {};
    views["main"].visible = true;
  }
  std::string shown() const {
    std::string out;
    for (auto& [label, v] : views)
      if (v.visible) out += (out.empty() ? "" : ",") + label;
    return out;
  }

  bool has_webview(std::string_view label) override { return views.count(label) > 0; }
  Status show_webview(std::string_view label) override {
    calls.push_back("show " + std::string(label));
    if (fail_show.count(label)) return fail("show failed");
    views.find(label)->second.visible = true;
    return {};
  }
  Status hide_webview(std::string_view label) override {
    calls.push_back("hide " + std::string(label));
    views.find(label)->second.visible = false;
    return {};
  }
  Status focus_webview(std::string_view label) override {
    calls.push_back("focus " + std::string(label));
    if (fail_focus.count(label)) return fail("focus failed");
    return {};
  }
  Status evaluate_script(std::string_view label, const std::string& script) override {
    scripts.push_back(std::string(label) + ": " + script);
    return {};
  }
  Result<std::string> webview_url(std::string_view label) override {
    auto it = views.find(label);
    if (it == views.end() || it->second.url.empty()) return fail("Web view has no page");
    return it->second.url;
  }
  std::vector<Cookie> jar;
  // Jars that replace jar, one per later query, in order.
  std::deque<std::vector<Cookie>> next_jars;
  bool fail_cookies = false;
  std::vector<std::string> cookie_queries;  // "label url"
  Result<std::vector<Cookie>> cookies(std::string_view label, const std::string& url) override {
    std::lock_guard lock(jar_mutex);
    cookie_queries.push_back(std::string(label) + " " + url);
    if (!views.count(label) || fail_cookies) return fail("Web view unavailable");
    if (!next_jars.empty()) {
      jar = std::move(next_jars.front());
      next_jars.pop_front();
    }
    return jar;
  }
  // Changes the jar from another thread (a fake server's handler, say).
  void set_jar(std::vector<Cookie> cookies) {
    std::lock_guard lock(jar_mutex);
    jar = std::move(cookies);
  }
  std::mutex jar_mutex;
  bool has_window() override { return window; }
  Status unminimise_window() override {
    calls.push_back("unminimise");
    minimised = false;
    return {};
  }
  Status minimise_window() override {
    calls.push_back("minimise");
    minimised = true;
    return {};
  }
  Status show_window() override {
    calls.push_back("show window");
    window_shown = true;
    return {};
  }
  Status hide_window() override {
    calls.push_back("hide window");
    window_shown = false;
    return {};
  }
  Status focus_window() override {
    calls.push_back("focus window");
    return {};
  }
  Result<bool> window_visible() override {
    if (fail_visible_query) return fail("no window");
    return window_shown;
  }
  Result<bool> window_minimised() override {
    if (fail_minimised_query) return fail("no window");
    return minimised;
  }
  Status launch_default_browser(const std::string& url) override {
    opened.push_back(url);
    if (browser_fails) return fail("no browser");
    return {};
  }
  void show_message_box(const std::string& caption, const std::string& body) override {
    boxes.push_back(caption + "|" + body);
  }
  bool ask_yes_no(const std::string& caption, const std::string& body) override {
    boxes.push_back(caption + "|" + body);
    return answer_yes;
  }
  void post(std::function<void()> task) override { task(); }
  void exit_program(int code) override { exit_code = code; }
};

}  // namespace corvane::shell::testing
