#include "tools/netrova/serve/http_server.h"

#include <chrono>
#include <deque>
#include <set>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "tools/netrova/serve/json_text.h"
#include "tools/netrova/serve/worker_pool.h"

namespace netrova::serve {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

constexpr size_t kWorkers = 8;
constexpr size_t kMostConnections = 64;
constexpr size_t kHeaderLimit = 16 * 1024;
// A refused body is read and dropped up to this much, so that the client,
// which may still be sending it, can read the refusal.
constexpr size_t kDrainLimit = 32 * 1024 * 1024;
constexpr auto kRequestTime = std::chrono::seconds(30);
// A stream whose page does not take its events stops; the page comes back
// and is greeted with the whole state again.
constexpr size_t kMostQueuedFrames = 20000;

const char kSecurityHeaders[][2][64] = {
    {"Cache-Control", "no-store"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "no-referrer"},
};
const char kContentPolicy[] =
    "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; form-action 'none'";

} // namespace

HttpResponse ErrorResponse(int status, const std::string& name, const std::string& reason) {
  HttpResponse response;
  response.status = status;
  response.body = JsonText({{"status", status}, {"error", name}, {"reason", reason}});
  return response;
}

class Session;

namespace {

HttpResponse TooLarge() {
  return ErrorResponse(413, "argument", "the body is larger than " + std::to_string(kBodyLimit) + " bytes");
}

} // namespace

struct HttpServer::Impl {
  Impl(Listening l, RequestHandler h, EventHub& e, std::string p)
      : listening(std::move(l)), handler(std::move(h)), hub(e), eventsPath(std::move(p)) {}

  void Accept();
  void CloseAll(); // on the I/O thread

  net::io_context io{1};
  tcp::acceptor acceptor{io};
  Listening listening;
  RequestHandler handler;
  EventHub& hub;
  std::string eventsPath;
  WorkerPool workers{kWorkers};
  std::thread ioThread;
  std::set<std::shared_ptr<Session>> sessions; // touched on the I/O thread only
  bool started = false;
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, HttpServer::Impl& server) : stream_(std::move(socket)), server_(server) {
    parser_.body_limit(kBodyLimit);
    parser_.header_limit(kHeaderLimit);
  }

  void Start() {
    stream_.expires_after(kRequestTime);
    http::async_read_header(
        stream_, buffer_, parser_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->OnHeader(ec); });
  }

  // Ends the connection and its stream, at once.
  void Close() {
    if (closed_) return;
    closed_ = true;
    if (subscription_ != 0) server_.hub.Unsubscribe(subscription_);
    subscription_ = 0;
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
    server_.sessions.erase(shared_from_this());
  }

 private:
  void OnHeader(beast::error_code ec) {
    if (ec == http::error::header_limit)
      return Respond(ErrorResponse(431, "argument", "the headers are too large"), true);
    // The parser refuses a declared length past the bound as soon as it has the header.
    if (ec == http::error::body_limit) return Respond(TooLarge(), true);
    if (ec) return Close();
    const auto& request = parser_.get();
    RequestFacts facts;
    facts.method = std::string(request.method_string());
    const std::string target(request.target());
    const size_t question = target.find('?');
    facts.path = target.substr(0, question);
    query_ = question == std::string::npos ? "" : target.substr(question + 1);
    facts.host = std::string(request[http::field::host]);
    facts.hasOrigin = request.find(http::field::origin) != request.end();
    facts.origin = std::string(request[http::field::origin]);
    facts.token = std::string(request["X-Netrova-Token"]);
    if (facts.token.empty() && !Changes(facts.method)) facts.token = QueryValue(query_, "token");
    if (parser_.content_length() && *parser_.content_length() > kBodyLimit) return Respond(TooLarge(), true);
    const Verdict verdict = Judge(facts, server_.listening);
    if (verdict.status != 200)
      return Respond(ErrorResponse(verdict.status, "argument", verdict.reason), true);
    facts_ = facts;
    if (facts.path == server_.eventsPath && facts.method == "GET") return StartStream();
    http::async_read(stream_, buffer_, parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) { self->OnBody(ec); });
  }

  void OnBody(beast::error_code ec) {
    if (ec == http::error::body_limit) return Respond(TooLarge(), true);
    if (ec) return Close();
    HttpRequest request;
    request.method = facts_.method;
    request.path = facts_.path;
    request.query = query_;
    request.body = parser_.get().body();
    request.contentType = std::string(parser_.get()[http::field::content_type]);
    stream_.expires_never(); // the request may wait on the network
    net::io_context& io = server_.io;
    RequestHandler& handler = server_.handler;
    auto self = shared_from_this();
    const bool posted = server_.workers.Post([self, request, &io, &handler] {
      HttpResponse response;
      try {
        response = handler(request);
      } catch (const std::exception& e) {
        response = ErrorResponse(500, "system", e.what());
      }
      net::post(io, [self, response] { self->Respond(response, false); });
    });
    if (!posted) Close();
  }

  void Respond(const HttpResponse& answer, bool drain) {
    if (closed_) return;
    auto response = std::make_shared<http::response<http::string_body>>();
    response->version(11);
    response->result(static_cast<http::status>(answer.status));
    response->set(http::field::server, "netrova");
    response->set(http::field::content_type, answer.contentType);
    for (const auto& header : kSecurityHeaders) response->set(header[0], header[1]);
    response->set("Content-Security-Policy", kContentPolicy);
    for (const auto& header : answer.headers) response->set(header.first, header.second);
    response->body() = answer.body;
    response->keep_alive(false);
    response->prepare_payload();
    stream_.expires_after(kRequestTime);
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response, drain](beast::error_code ec, size_t) {
                        if (ec || !drain) return self->Close();
                        beast::error_code ignored;
                        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                        self->Drain();
                      });
  }

  // Reads and drops what the client still sends, up to a bound, then closes.
  void Drain() {
    stream_.async_read_some(net::buffer(scratch_),
                            [self = shared_from_this()](beast::error_code ec, size_t got) {
                              self->drained_ += got;
                              if (ec || self->drained_ > kDrainLimit) return self->Close();
                              self->Drain();
                            });
  }

  void StartStream() {
    stream_.expires_never();
    auto header = std::make_shared<std::string>(
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
        "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n");
    writing_ = true;
    net::async_write(stream_, net::buffer(*header),
                     [self = shared_from_this(), header](beast::error_code ec, size_t) {
                       self->writing_ = false;
                       if (ec) return self->Close();
                       self->WriteNext();
                     });
    std::weak_ptr<Session> weak = shared_from_this();
    net::io_context& io = server_.io;
    subscription_ = server_.hub.Subscribe([weak, &io](const std::string& frame) {
      net::post(io, [weak, frame] {
        if (auto self = weak.lock()) self->Queue(frame);
      });
    });
    // The page sends nothing more: whatever comes, or the end, closes the stream.
    stream_.socket().async_read_some(
        net::buffer(scratch_), [self = shared_from_this()](beast::error_code, size_t) { self->Close(); });
  }

  void Queue(const std::string& frame) {
    if (closed_) return;
    if (frames_.size() >= kMostQueuedFrames) return Close();
    frames_.push_back(frame);
    if (!writing_) WriteNext();
  }

  void WriteNext() {
    if (closed_ || frames_.empty()) return;
    writing_ = true;
    // Everything queued goes out in one write.
    auto text = std::make_shared<std::string>();
    while (!frames_.empty()) {
      *text += frames_.front();
      frames_.pop_front();
    }
    net::async_write(stream_.socket(), net::buffer(*text),
                     [self = shared_from_this(), text](beast::error_code ec, size_t) {
                       self->writing_ = false;
                       if (ec) return self->Close();
                       self->WriteNext();
                     });
  }

  beast::tcp_stream stream_;
  HttpServer::Impl& server_;
  beast::flat_buffer buffer_;
  http::request_parser<http::string_body> parser_;
  RequestFacts facts_;
  std::string query_;
  int subscription_ = 0;
  std::deque<std::string> frames_;
  bool writing_ = false;
  bool closed_ = false;
  size_t drained_ = 0;
  char scratch_[16384];
};

void HttpServer::Impl::Accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
    if (!ec) {
      if (sessions.size() >= kMostConnections) {
        beast::error_code ignored;
        socket.close(ignored);
      } else {
        auto session = std::make_shared<Session>(std::move(socket), *this);
        sessions.insert(session);
        session->Start();
      }
    }
    Accept();
  });
}

void HttpServer::Impl::CloseAll() {
  beast::error_code ignored;
  acceptor.close(ignored);
  const auto open = sessions; // Close takes each out of the set
  for (const auto& session : open) session->Close();
  sessions.clear();
}

HttpServer::HttpServer(Listening listening, RequestHandler handler, EventHub& hub, std::string eventsPath)
    : impl_(std::make_unique<Impl>(std::move(listening), std::move(handler), hub, std::move(eventsPath))) {}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Open(std::string* error) {
  beast::error_code ec;
  const auto address = net::ip::make_address_v4(impl_->listening.address, ec);
  if (ec) {
    *error = "\"" + impl_->listening.address + "\" is not an address";
    return false;
  }
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(impl_->listening.port));
  tcp::acceptor& acceptor = impl_->acceptor;
  if (!acceptor.open(endpoint.protocol(), ec)) {
#ifndef _WIN32
    // The port given back by an earlier server is taken at once again.
    acceptor.set_option(net::socket_base::reuse_address(true), ec);
#endif
    if (!acceptor.bind(endpoint, ec) && !acceptor.listen(net::socket_base::max_listen_connections, ec)) {
      impl_->listening.port = acceptor.local_endpoint(ec).port();
      if (!ec) return true;
    }
  }
  *error = "cannot listen on " + impl_->listening.address + ":" + std::to_string(endpoint.port()) + ": " +
           ec.message();
  beast::error_code ignored;
  acceptor.close(ignored);
  return false;
}

unsigned HttpServer::Port() const { return impl_->listening.port; }

void HttpServer::Start() {
  impl_->started = true;
  impl_->workers.Start();
  impl_->Accept();
  impl_->ioThread = std::thread([this] { impl_->io.run(); });
}

void HttpServer::Stop() {
  if (!impl_->started) return;
  impl_->started = false;
  impl_->workers.Stop();
  Impl* impl = impl_.get();
  net::post(impl->io, [impl] {
    impl->CloseAll();
    impl->io.stop();
  });
  if (impl->ioThread.joinable()) impl->ioThread.join();
}

} // namespace netrova::serve
