// The page's HTTP server over Boost.Beast: one thread runs the sockets, a
// few workers run the requests (which may wait on the network), every
// response closes its connection, and one path streams the live events.
// Requests are judged by request_guard before their body is read.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/netrova/serve/event_hub.h"
#include "tools/netrova/serve/request_guard.h"

namespace netrova::serve {

struct HttpRequest {
  std::string method, path, query, body, contentType;
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Answers one request, on a worker thread.
using RequestHandler = std::function<HttpResponse(const HttpRequest&)>;

// {"status": 403, "error": "argument", "reason": "..."}.
HttpResponse ErrorResponse(int status, const std::string& name, const std::string& reason);

class HttpServer {
 public:
  // `eventsPath`: the path of the Server-Sent Events stream from `hub`.
  HttpServer(Listening listening, RequestHandler handler, EventHub& hub, std::string eventsPath);
  ~HttpServer(); // stops
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens; false with the system's words. Port 0 takes a free one.
  bool Open(std::string* error);
  unsigned Port() const;
  // Serves from now on, on threads of its own.
  void Start();
  // Closes the port and every connection, joins every thread. A request
  // running in a worker finishes first.
  void Stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

} // namespace netrova::serve
