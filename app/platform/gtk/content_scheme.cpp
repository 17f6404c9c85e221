// Serving of the program's own content scheme from the asset source. Files
// are resolved and decompressed on the content pool (apart from the
// commands' pool); the request is finished on the main thread.
#include <libsoup/soup.h>

#include "platform/gtk/backend.hpp"
#include "platform/worker_pool.hpp"

namespace kolve::platform::gtk {
namespace {

// Holds one reply on its way from the content worker to the main thread. It is allocated in the
// worker, passed on as a raw pointer and deleted at the end of finish, so finish must run exactly
// once for each one.
struct Answer {
  WebKitURISchemeRequest* request;
  int status;
  std::string body;
  std::string mime;
  std::optional<std::string> csp;
};

void free_string(gpointer p) { delete static_cast<std::string*>(p); }

gboolean finish(gpointer user) {
  auto* a = static_cast<Answer*>(user);
  // The body moves into a heap string so the bytes can point at its buffer without a copy.
  // free_string deletes it when the last reference to the bytes goes, which may be well after this
  // function has returned.
  auto* body = new std::string(std::move(a->body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(), free_string, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(a->status),
                                        a->status == 200 ? "OK" : "Internal Server Error");
  webkit_uri_scheme_response_set_content_type(response, a->mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", a->mime.c_str());
  if (a->csp) soup_message_headers_append(headers, "Content-Security-Policy", a->csp->c_str());
  // The response takes over the headers here, so they are not released below with the other
  // objects.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(a->request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  // Balances the reference taken in on_request.
  g_object_unref(a->request);
  delete a;
  return G_SOURCE_REMOVE;
}

void on_request(WebKitURISchemeRequest* request, gpointer user) {
  auto* app = static_cast<GtkApp*>(user);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string path = raw_path ? raw_path : "";
  bool our_host = uri && std::string_view(uri).rfind(std::string(kOrigin), 0) == 0;
  // WebKit's callback returns before the answer exists, so this reference keeps the request alive
  // until finish.
  g_object_ref(request);
  const AssetSource* assets = &app->assets();
  run_on_content_worker([request, path, our_host, assets] {
    // Starts out as a plain-text 500, so the failing branches need to fill in only the body; a
    // resolved asset replaces status, type and policy.
    auto* a = new Answer{request, 500, {}, "text/plain; charset=utf-8", std::nullopt};
    try {
      if (!our_host) {
        a->body = "failed to serve the asset " + path + ": unknown host";
      } else if (auto served = resolve_asset_request(*assets, path)) {
        a->status = 200;
        a->body = std::move(served->body);
        a->mime = std::move(served->mime);
        a->csp = std::move(served->content_security_policy);
      } else {
        a->body = served.error();
      }
    } catch (const std::exception& e) {
      a->status = 500;
      a->body = "failed to serve the asset " + path + ": " + e.what();
    }
    // g_idle_add may be called from another thread, and finish then runs in the main loop, where
    // the WebKit objects are used.
    g_idle_add(finish, a);
  });
}

}  // namespace

void register_content_scheme(GtkApp& app, WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kScheme, on_request, &app, nullptr);
}

}  // namespace kolve::platform::gtk
