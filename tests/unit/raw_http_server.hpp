/*
 * Serves one test from a background thread. The constructor opens a loopback port and starts the
 * serve loop, which accepts a connection, parses the request head, records it and passes it to the
 * test's handler. The handler runs on that thread while the test's own thread reads the recorded
 * headers and the request count, so those are guarded by a mutex and an atomic. The destructor
 * raises a stop flag and joins, so a handler that stalls on purpose has to watch stopping() or
 * destruction blocks.
 */
#pragma once
// A bare HTTP/1.1 server on 127.0.0.1 for download tests: it answers exactly
// what the test writes (status, Content-Range, cut-off or stalled bodies),
// which a full server library would rewrite. One connection at a time, each
// closed after its answer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace bwtest {

struct RawRequest {
    std::string path;
    std::map<std::string, std::string> headers;  // names as sent
};

class RawHttpServer {
public:
    // Writes the whole answer to the connection (or stalls, or cuts it short).
    using Handler = std::function<void(const RawRequest&, int fd, const RawHttpServer&)>;

    explicit RawHttpServer(Handler handler) : handler_(std::move(handler)) {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // sin_port stays zero, so the kernel picks a free port and tests running side by side do
        // not collide.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_fd_, 16);
        // Reads back the port the kernel chose; url() depends on it.
        socklen_t len = sizeof addr;
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, once the port is known and each member is initialised, including those
        // declared after thread_.
        thread_ = std::thread([this] { serve(); });
    }
    ~RawHttpServer() {
        stopping_ = true;
        // Joined before the close, so the loop cannot poll a descriptor that is already closed.
        thread_.join();
        ::close(listen_fd_);
    }
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    bool stopping() const { return stopping_; }
    // The last request's headers; "<absent>" for a header it did not carry.
    std::string seen(const std::string& name) const {
        // Names match exactly as the client sent them, case included. The value is copied out
        // under the lock, as the next request overwrites last_.
        std::lock_guard lock(mutex_);
        auto it = last_.headers.find(name);
        return it == last_.headers.end() ? "<absent>" : it->second;
    }
    int requests() const { return requests_; }

    static void send_all(int fd, const std::string& bytes) {
        size_t at = 0;
        while (at < bytes.size()) {
            // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client
            // that hung up into an error return instead of a SIGPIPE that would end the test
            // program.
            ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return;
            at += static_cast<size_t>(n);
        }
    }
    // A complete answer with the body and its length.
    static std::string answer(int status, const std::string& reason, const std::string& body,
                              const std::string& extra_headers = "") {
        // Each line in extra_headers must bring its own CRLF, because the blank line that ends the
        // head follows directly.
        return "HTTP/1.1 " + std::to_string(status) + " " + reason +
               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" + extra_headers +
               "\r\n" + body;
    }

private:
    void serve() {
        while (!stopping_) {
            pollfd p{listen_fd_, POLLIN, 0};
            // The 20 ms timeout bounds how long a raised stop flag goes unnoticed while no client
            // connects.
            if (::poll(&p, 1, 20) <= 0) continue;
            int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            RawRequest request;
            if (read_request(fd, request)) {
                {
                    std::lock_guard lock(mutex_);
                    last_ = request;
                }
                // Recorded and counted before the handler answers, so a client that has its answer
                // finds both up to date.
                ++requests_;
                handler_(request, fd, *this);
            }
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
    }

    static bool read_request(int fd, RawRequest& request) {
        std::string head;
        char buf[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            // The five seconds apply to each wait for more bytes, not to the whole head.
            if (::poll(&p, 1, 5000) <= 0) return false;
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            head.append(buf, static_cast<size_t>(n));
        }
        size_t line_end = head.find("\r\n");
        std::string first = head.substr(0, line_end);
        size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is the 2 characters from 4:
        // "/a".
        request.path = first.substr(sp1 + 1, sp2 - sp1 - 1);
        size_t at = line_end + 2;
        while (true) {
            size_t end = head.find("\r\n", at);
            if (end == at || end == std::string::npos) break;
            std::string line = head.substr(at, end - at);
            size_t colon = line.find(':');
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            // A repeated header keeps its last value.
            request.headers[line.substr(0, colon)] = value;
            at = end + 2;
        }
        return true;
    }

    Handler handler_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    RawRequest last_;
};

}  // namespace bwtest
