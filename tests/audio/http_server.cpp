/*
 * Serves HTTP on the loopback address for the tests. The constructor binds an ephemeral port and
 * starts an accept thread, and that thread starts one worker thread per connection to run serve.
 * serve reads the request head, records it and, under the mutex, picks the routed handler or a
 * canned 400 or 404 reply; it then runs the handler with a Connection. Every blocking wait polls
 * in short steps, so the shared stopping_ flag set by the destructor ends all threads.
 */
#include "http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace testnet {
namespace {

// Each poll waits at most this long, so a stop is noticed within about 50 ms.
constexpr int kPollMs = 50;

// Binding to port 0 lets the kernel pick a free port, which getsockname then reads back into
// `port`. Throws when socket or bind fails, closing the socket in the bind case.
int boundSocket(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket");
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never any other address
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error("bind");
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

// Any code not listed gets the phrase "Status".
std::string statusText(int status) {
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    default: return "Status";
    }
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Reads the request head; false when the client sent none.
bool readRequest(int fd, const std::atomic<bool>& stopping, Request& req) {
    // A first byte of 0x16 is taken as a TLS handshake at once, without waiting for a complete
    // head.
    std::string head;
    while (!stopping && head.find("\r\n\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        char buf[2048];
        ssize_t got = ::recv(fd, buf, sizeof buf, 0);
        if (got <= 0) return false;
        head.append(buf, static_cast<size_t>(got));
        if (static_cast<unsigned char>(head[0]) == 0x16) {  // a TLS handshake
            req.path = "<tls>";
            return true;
        }
    }
    if (stopping) return false;
    size_t lineEnd = head.find("\r\n");
    std::string first = head.substr(0, lineEnd);
    // The path is the text between the first and last space of the request line: "GET /tone.mp3
    // HTTP/1.1" gives "/tone.mp3". With fewer than two spaces, the whole line becomes the path.
    size_t a = first.find(' '), b = first.rfind(' ');
    req.path = (a != std::string::npos && b > a) ? first.substr(a + 1, b - a - 1) : first;
    size_t pos = lineEnd + 2;
    while (pos < head.size()) {
        size_t end = head.find("\r\n", pos);
        std::string line = head.substr(pos, end - pos);
        pos = end + 2;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        // Leading spaces of the value are dropped; names are lower-cased, and a repeated name
        // keeps its last value.
        value.erase(0, value.find_first_not_of(' '));
        req.headers[lower(line.substr(0, colon))] = value;
    }
    return true;
}

}  // namespace

// Writes in pieces until every byte is out, checking the stop flag between polls. MSG_NOSIGNAL
// turns a closed peer into a failed send, which returns false, instead of a SIGPIPE.
bool Connection::send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        if (stopping_) return false;
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads and discards whatever the client sends until recv reports a close or an error.
bool Connection::hang() {
    while (!stopping_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        char buf[1024];
        if (::recv(fd_, buf, sizeof buf, 0) <= 0) return true;
    }
    return false;
}

HttpServer::HttpServer() {
    listenFd_ = boundSocket(port_);
    ::listen(listenFd_, 16);
    acceptor_ = std::thread(&HttpServer::acceptLoop, this);
}

HttpServer::~HttpServer() {
    // The stop flag is set first so acceptLoop exits. Joining the acceptor before the swap means
    // no worker is added afterwards. The workers are joined outside the lock, because serve takes
    // mutex_.
    stopping_ = true;
    acceptor_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        workers.swap(workers_);
    }
    for (std::thread& t : workers) t.join();
    ::close(listenFd_);
}

std::string HttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpServer::route(const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = std::move(handler);
}

std::vector<Request> HttpServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A copy, so callers can read it while workers keep appending.
    return requests_;
}

std::vector<std::string> HttpServer::paths() const {
    std::vector<std::string> out;
    for (const Request& r : requests()) out.push_back(r.path);
    return out;
}

void HttpServer::acceptLoop() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        workers_.emplace_back(&HttpServer::serve, this, fd);
    }
}

void HttpServer::serve(int fd) {
    Request req;
    // A connection that sends no head is closed without being recorded.
    if (readRequest(fd, stopping_, req)) {
        Handler handler;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(req);
            auto it = routes_.find(req.path);
            // The TLS marker takes precedence over any route.
            if (req.path == "<tls>") {
                handler = reply(400, "text/plain", "not TLS");
            } else if (it != routes_.end()) {
                handler = it->second;
            } else {
                handler = reply(404, "text/html", "<html><body>not here</body></html>");
            }
        }
        // The handler runs outside the lock, so a slow or hanging handler does not block other
        // connections, route or requests.
        Connection conn(fd, stopping_);
        handler(conn, req);
    }
    ::close(fd);
}

RefusedPort::RefusedPort() {
    // While this object holds the bind, no other socket takes the port, and connections to it are
    // refused.
    fd_ = boundSocket(port_);  // bound, never listening
}

RefusedPort::~RefusedPort() {
    ::close(fd_);
}

Handler reply(int status, const std::string& contentType, const std::string& body,
              const std::string& extraHeaders) {
    // Everything is captured by value, so the handler outlives its arguments. Each line in
    // extraHeaders must end in CRLF, and the result of send is ignored.
    return [=](Connection& c, const Request&) {
        c.send("HTTP/1.1 " + std::to_string(status) + " " + statusText(status) +
               "\r\nContent-Type: " + contentType + "\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" +
               body);
    };
}

Handler redirect(const std::string& location) {
    return reply(302, "text/html", "moved", "Location: " + location + "\r\n");
}

Handler silent() {
    return [](Connection& c, const Request&) { c.hang(); };
}

// HTTP/1.0 without a Content-Length, so the client cannot tell where the body ends; a `sent`
// larger than the body sends all of it.
Handler stallAfter(const std::string& contentType, const std::string& body, size_t sent) {
    return [=](Connection& c, const Request&) {
        if (c.send("HTTP/1.0 200 OK\r\nContent-Type: " + contentType + "\r\n\r\n" +
                   body.substr(0, sent)))
            c.hang();
    };
}

}  // namespace testnet
