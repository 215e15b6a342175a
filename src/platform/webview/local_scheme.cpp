/*
 * Answers WebKit's requests for the program's own URI scheme from pages built into the binary.
 * register_local_scheme installs handle() for a web context; handle() checks the address, looks up
 * the page by path and passes the bytes or a 404 to finish(), which builds the response. The
 * policy string is copied once at registration and sent with each response, errors included.
 */
#include "platform/webview/local_scheme.hpp"

#include <libsoup/soup.h>

#include <string_view>

#include "embedded_pages/embedded_pages.hpp"
#include "shell/local_origin.hpp"

namespace corvane::platform {

namespace {

// Completes the request; handle() reaches it exactly once on each of its paths.
void finish(WebKitURISchemeRequest* request, int status, std::string body, const std::string& mime,
            const std::string& csp) {
  // Moved to the heap so that the stream can read the body without another copy. The GBytes owns
  // the string and deletes it when its last reference goes, which may be after this function has
  // returned.
  auto* bytes = new std::string(std::move(body));
  const gint64 size = static_cast<gint64>(bytes->size());
  GBytes* data = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                            [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  g_bytes_unref(data);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // Keeps WebKit from storing the page, so a later load comes back to handle().
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void handle(WebKitURISchemeRequest* request, gpointer data) {
  const std::string& csp = *static_cast<std::string*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // WebKit picks the handler by scheme alone, and the page lookup below sees only the path.
  // Without this check another host with the same path would get the same page.
  if (!uri || !shell::is_local_origin_url(uri) || !path) {
    finish(request, 404, "Not found", "text/plain; charset=utf-8", csp);
    return;
  }
  auto page = embedded_pages::find_page(path);
  if (!page) {
    finish(request, 404, "Not found", "text/plain; charset=utf-8", csp);
    return;
  }
  finish(request, 200, std::move(page->bytes), page->mime_type, csp);
}

}  // namespace

// The handler outlives the caller's string, so it gets its own copy, which the destroy callback
// deletes when WebKit lets go of the registration.
void register_local_scheme(WebKitWebContext* context, const std::string& content_security_policy) {
  webkit_web_context_register_uri_scheme(context, std::string(shell::kLocalScheme).c_str(), handle,
                                         new std::string(content_security_policy),
                                         [](gpointer p) { delete static_cast<std::string*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marking the scheme secure keeps its pages from being treated as insecure content; marking it
  // CORS-enabled lets requests to it take part in cross-origin checks.
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(shell::kLocalScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(shell::kLocalScheme).c_str());
}

}  // namespace corvane::platform
