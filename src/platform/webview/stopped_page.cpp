#include "platform/webview/stopped_page.hpp"

#include <glib.h>

namespace corvane::platform {

namespace {

std::string escaped(const std::string& text) {
  gchar* out = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
  std::string value = out;
  g_free(out);
  return value;
}

}  // namespace

std::string stopped_page_html(const std::string& reload_url, std::size_t ends, std::chrono::seconds window) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width\"><title>Section stopped</title><style>"
         "html{color-scheme:dark}"
         "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
         "background:#060c13;color:#dce7f1;font:15px/1.5 Arial,Helvetica,sans-serif}"
         "main{box-sizing:border-box;max-width:34rem;padding:24px}"
         "h1{margin:0 0 12px;font-size:22px;font-weight:600;color:#e8f1ff}"
         "p{margin:0 0 12px;color:#b9c8d6}"
         "a{display:inline-block;margin-top:8px;padding:9px 18px;border:1px solid #3a5878;border-radius:6px;"
         "background:#111d39;color:#e8f1ff;text-decoration:none;font-weight:600}"
         "a:hover{border-color:#66efff}"
         "a:focus-visible{outline:2px solid #66efff;outline-offset:2px}"
         "</style></head><body><main><h1 id=\"section-stopped\">This section stopped</h1><p>Its page closed "
         "unexpectedly " +
         std::to_string(ends) + " times within " + std::to_string(window.count()) +
         " seconds, so it was not opened again. Nothing you saved is lost.</p>"
         "<p>Reload the section to open it again.</p><a id=\"" +
         kStoppedReloadId + "\" href=\"" + escaped(reload_url) +
         "\">Reload section</a></main></body></html>";
}

}  // namespace corvane::platform
