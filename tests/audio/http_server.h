// A small HTTP server on 127.0.0.1 (an ephemeral port) for the stream
// tests: one thread per connection, routes by path, records every request.
#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testnet {

struct Request {
    std::string path;                            // "<tls>" for a TLS hello
    std::map<std::string, std::string> headers;  // names lower-cased
};

class Connection {
public:
    Connection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
    // false once the client has gone or the server stops.
    bool send(const std::string& bytes);
    // Waits until the client closes the connection or the server stops;
    // true when the client closed it.
    bool hang();
    bool stopping() const { return stopping_; }

private:
    int fd_;
    const std::atomic<bool>& stopping_;
};

using Handler = std::function<void(Connection&, const Request&)>;

class HttpServer {
public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const;
    void route(const std::string& path, Handler handler);
    std::vector<Request> requests() const;
    std::vector<std::string> paths() const;

private:
    void acceptLoop();
    void serve(int fd);

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Handler> routes_;
    std::vector<Request> requests_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

// A port on 127.0.0.1 where nobody listens: connecting is refused.
class RefusedPort {
public:
    RefusedPort();
    ~RefusedPort();
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Canned handlers.
Handler reply(int status, const std::string& contentType, const std::string& body,
              const std::string& extraHeaders = "");
Handler redirect(const std::string& location);
Handler silent();
// Headers and the first `sent` bytes of body, then nothing more.
Handler stallAfter(const std::string& contentType, const std::string& body, size_t sent);

}  // namespace testnet
