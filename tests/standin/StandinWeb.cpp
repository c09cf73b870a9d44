/*
 * A loopback web server for tests, built on httplib, that puts per-path faults, a stall by path
 * prefix, handlers keyed by method and path, and a request log in front of a file server mounted
 * at a root directory. Non-POST requests reach Impl::Dispatch from the pre-routing hook, before
 * the file mount; POSTs reach it through a catch-all route, once their body has been read.
 * Dispatch logs the request, then may hold it, fail it, delay it, answer it from a handler, or
 * leave it to the files. The shared maps and flags live in Impl under its one lock, and stopCv
 * wakes held or delayed requests on Unstall and Stop.
 */
#include "tests/standin/StandinWeb.h"
#include "tests/platform/ServeInBackground.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <memory>
#include <utility>

namespace standin {

// Gives `fallback` when the field is absent; a query naming a field twice yields the first value,
// as the tests expect.
std::string WebRequest::Param(const std::string& name, const std::string& fallback) const
{
    auto it = params.find(name);
    return it == params.end() ? fallback : it->second;
}

WebReply WebReply::Json(std::string body)
{
    WebReply r;
    r.body = std::move(body);
    r.contentType = "application/json; charset=utf-8";
    return r;
}

// Sent as decimal text with Text's content type, e.g. 37 becomes the body "37".
WebReply WebReply::Number(long long value)
{
    return Text(std::to_string(value));
}

// Leaves contentType at WebReply's default, which the tests check as text/plain.
WebReply WebReply::Text(std::string body)
{
    WebReply r;
    r.body = std::move(body);
    return r;
}

// Each factory sets the kind and only the one field Dispatch reads for that kind.
WebFault WebFault::Status(int code)
{
    WebFault f;
    f.kind = kStatus;
    f.code = code;
    return f;
}

WebFault WebFault::Timeout(int delayMs)
{
    WebFault f;
    f.kind = kTimeout;
    f.delayMs = delayMs;
    return f;
}

WebFault WebFault::Malformed(std::string body)
{
    WebFault f;
    f.kind = kMalformed;
    f.body = std::move(body);
    return f;
}

WebFault WebFault::Unsized(std::string body)
{
    WebFault f;
    f.kind = kUnsized;
    f.body = std::move(body);
    return f;
}

WebFault WebFault::ChunkedCut(std::string body)
{
    WebFault f;
    f.kind = kChunkedCut;
    f.body = std::move(body);
    return f;
}

// State shared by httplib's handler threads and the test's thread; everything from `lock` down is
// read and written under it.
struct StandinWeb::Impl {
    httplib::Server server;
    std::thread thread;
    int port = -1;
    StandinService* service = nullptr;

    mutable std::mutex lock;
    std::condition_variable stopCv;  // wakes delayed answers on Stop
    bool stopping = false;
    // HEAD is looked up under GET, so one GET handler answers both.
    std::map<std::pair<std::string, std::string>, Handler> handlers;  // (method, path)
    // Keyed by path alone, so a fault hits every method on the path, files included.
    std::map<std::string, WebFault> faults;
    std::vector<WebRequest> requests;
    bool stalled = false;
    std::string stallPrefix;

    // Answers the request when a fault or a handler is registered for its
    // path; false leaves it to the file server.
    bool Dispatch(const httplib::Request& req, httplib::Response& res);
};

bool StandinWeb::Impl::Dispatch(const httplib::Request& req, httplib::Response& res)
{
    WebRequest r;
    r.method = req.method;
    r.path = req.path;
    for (const auto& p : req.params) r.params.emplace(p.first, p.second);
    // A part with a file name lands in `files` with its content and in `params` with its name; a
    // part without one is a plain form field, so its content goes to `params`.
    for (const auto& f : req.files) {
        if (!f.second.filename.empty()) r.files.emplace(f.first, f.second.content);
        r.params.emplace(f.first, f.second.filename.empty() ? f.second.content : f.second.filename);
    }

    const std::string method = r.method == "HEAD" ? "GET" : r.method;
    bool hasFault = false;
    WebFault fault;
    Handler handler;
    {
        std::lock_guard<std::mutex> g(lock);
        // Logged before any stall or fault, so held, failed and file requests all show in
        // Requests.
        requests.push_back(r);
        auto f = faults.find(r.path);
        if (f != faults.end()) {
            hasFault = true;
            fault = f->second;
        }
        auto h = handlers.find({method, r.path});
        if (h != handlers.end()) handler = h->second;
    }

    {
        // Stalled: held, without an answer, until the stall ends or the
        // server stops.
        std::unique_lock<std::mutex> g(lock);
        // compare(0, n, prefix) == 0 means the path starts with the prefix, e.g. "/api" holds
        // "/api/list" but not "/topic.txt"; the wait re-checks it because Stall may have set
        // another prefix meanwhile.
        if (stalled && r.path.compare(0, stallPrefix.size(), stallPrefix) == 0) {
            stopCv.wait(g, [&] { return stopping || !stalled || r.path.compare(0, stallPrefix.size(), stallPrefix) != 0; });
            if (stopping) {
                res.status = 503;
                return true;
            }
        }
    }

    if (hasFault && fault.kind == WebFault::kStatus) {
        res.status = fault.code;
        return true;
    }
    if (hasFault && (fault.kind == WebFault::kUnsized || fault.kind == WebFault::kChunkedCut)) {
        // The bytes go out in one piece; asked for more, the provider fails,
        // which ends the connection there.
        auto body = std::make_shared<std::string>(fault.body);
        auto sent = std::make_shared<bool>(false);
        // The offset is ignored: the first call writes the whole body, and the shared `sent` makes
        // every later call return false.
        auto provider = [body, sent](size_t, httplib::DataSink& sink) {
            if (*sent) return false;
            *sent = true;
            sink.write(body->data(), body->size());
            return true;
        };
        res.status = 200;
        if (fault.kind == WebFault::kUnsized)
            res.set_content_provider("application/octet-stream", provider);
        else
            res.set_chunked_content_provider("application/octet-stream", provider);
        return true;
    }
    // The delay ends early only on Stop, with 503; otherwise the request goes on as if unfaulted,
    // so a file path is then served from disk.
    if (hasFault && fault.kind == WebFault::kTimeout) {
        std::unique_lock<std::mutex> g(lock);
        if (stopCv.wait_for(g, std::chrono::milliseconds(fault.delayMs), [this] { return stopping; })) {
            res.status = 503;
            return true;
        }
    }

    WebReply reply;
    if (handler) {
        reply = handler(r);
    } else if (hasFault && fault.kind == WebFault::kMalformed) {
        reply = WebReply::Text(std::string());
    } else if (method == "POST") {
        // A POST with no handler gets 404 here, since the file server never sees POSTs.
        reply.status = 404;
    } else {
        // Only non-POST requests fall through to the file server.
        return false;
    }
    // Malformed swaps only the body, keeping the handler's status and content type.
    if (hasFault && fault.kind == WebFault::kMalformed) reply.body = fault.body;
    res.status = reply.status;
    res.set_content(reply.body, reply.contentType.c_str());
    return true;
}

StandinWeb::StandinWeb(StandinService* service) : impl_(std::make_unique<Impl>())
{
    impl_->service = service;
    // An answer goes out whole at once, as web servers send theirs: without
    // this, every answer on a kept connection waits for the client's delayed
    // acknowledgement of its headers.
    impl_->server.set_tcp_nodelay(true);
    // Faults and GET handlers come before the file server; the body of a
    // POST is read only after routing starts, so POSTs go through a route.
    impl_->server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Unhandled lets httplib read the body and route the POST to the catch-all route below.
        if (req.method == "POST") return httplib::Server::HandlerResponse::Unhandled;
        return impl_->Dispatch(req, res) ? httplib::Server::HandlerResponse::Handled
                                         : httplib::Server::HandlerResponse::Unhandled;
    });
    // Dispatch's result is not needed here: every POST branch answers and returns true.
    impl_->server.Post(".*", [this](const httplib::Request& req, httplib::Response& res) { impl_->Dispatch(req, res); });
}

StandinWeb::~StandinWeb()
{
    Stop();
}

int StandinWeb::Start(int port, const std::string& root)
{
    // A second Start returns the port already bound.
    if (impl_->port >= 0) return impl_->port;
    // Fails when `root` cannot be mounted, before anything is bound.
    if (!impl_->server.set_mount_point("/", root)) return -1;
    {
        std::lock_guard<std::mutex> g(impl_->lock);
        // Clears the flag a previous Stop left, or every stall and delay would end at once with
        // 503.
        impl_->stopping = false;
    }
    // Query strings only defeat caches; the files are served whatever they say.
    impl_->port = port == 0 ? impl_->server.bind_to_any_port("127.0.0.1")
                            : (impl_->server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (impl_->port < 0) return -1;
    // The serving loop runs off this thread; Stop joins it.
    impl_->thread = ServeInBackground(impl_->server);
    return impl_->port;
}

// No-op when not started, so the destructor after an explicit Stop does nothing.
void StandinWeb::Stop()
{
    if (impl_->port < 0) return;
    {
        std::lock_guard<std::mutex> g(impl_->lock);
        // Set and notified before server.stop, so requests held by a stall or delay return 503 and
        // do not keep the stop waiting for them.
        impl_->stopping = true;
    }
    impl_->stopCv.notify_all();
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    // Lets a later Start bind again.
    impl_->port = -1;
}

std::string StandinWeb::BaseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(impl_->port);
}

StandinService* StandinWeb::Service() const
{
    return impl_->service;
}

void StandinWeb::Handle(const std::string& method, const std::string& path, Handler handler)
{
    std::lock_guard<std::mutex> g(impl_->lock);
    // Replaces an earlier handler for the same pair; it takes effect on the next request, even
    // while serving.
    impl_->handlers[{method, path}] = std::move(handler);
}

void StandinWeb::SetFault(const std::string& path, const WebFault& fault)
{
    std::lock_guard<std::mutex> g(impl_->lock);
    // One fault per path; a new one replaces the old.
    impl_->faults[path] = fault;
}

void StandinWeb::ClearFaults()
{
    std::lock_guard<std::mutex> g(impl_->lock);
    impl_->faults.clear();
}

void StandinWeb::Stall(const std::string& prefix)
{
    std::lock_guard<std::mutex> g(impl_->lock);
    // One prefix at a time; a later Stall replaces it.
    impl_->stalled = true;
    impl_->stallPrefix = prefix;
}

void StandinWeb::Unstall()
{
    {
        std::lock_guard<std::mutex> g(impl_->lock);
        // Notified after the lock is released, so woken requests can take it at once and find the
        // stall over.
        impl_->stalled = false;
    }
    impl_->stopCv.notify_all();
}

std::vector<WebRequest> StandinWeb::Requests() const
{
    std::lock_guard<std::mutex> g(impl_->lock);
    // A copy, so the caller reads it without the lock while requests keep arriving.
    return impl_->requests;
}

void StandinWeb::ClearRequests()
{
    std::lock_guard<std::mutex> g(impl_->lock);
    impl_->requests.clear();
}

RefusingPort::RefusingPort()
{
    // Bound and never listening: the kernel refuses every connection.
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return;
    port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort()
{
    // Closing the socket releases the port.
    if (fd_ >= 0) ::close(fd_);
}

std::string RefusingPort::BaseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

}  // namespace standin
