#pragma once
// An HTTP or HTTPS server on 127.0.0.1 run by a test: routes are added to
// server() before start(); the HTTPS form makes its certificate at test time.
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "test_support.hpp"

namespace bwtest {

class LocalServer {
public:
    explicit LocalServer(bool tls = false) : tls_(tls) {
        if (!tls) {
            server_ = std::make_unique<httplib::Server>();
            return;
        }
        const std::string cmd =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
            "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
            dir_.at("key.pem") + "' -out '" + dir_.at("cert.pem") + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) std::abort();
        server_ = std::make_unique<httplib::SSLServer>(dir_.at("cert.pem").c_str(), dir_.at("key.pem").c_str());
    }
    ~LocalServer() {
        stopping_ = true;
        if (thread_.joinable()) {
            server_->stop();
            thread_.join();
        }
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    httplib::Server& server() { return *server_; }
    void start() {
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // "http://127.0.0.1:PORT" (or https).
    std::string base() const { return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return base() + path; }
    // The certificate to trust (HTTPS form).
    std::string ca_file() const { return dir_.at("cert.pem"); }
    // True once the destructor began: handlers that stall wait on it.
    bool stopping() const { return stopping_; }

private:
    bool tls_;
    TempDir dir_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
};

}  // namespace bwtest
