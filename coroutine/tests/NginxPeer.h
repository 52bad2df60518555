#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

// A private nginx for one test suite: its own prefix, configuration and logs in a temp
// directory, run in the foreground as a child of the test and stopped by the destructor.
// Serves a plain and a TLS port on loopback with a CA made at start-up; the server
// certificate names "localhost" only.

namespace coro_test {

class NginxPeer {
public:
    NginxPeer() {
        char tmpl[] = "/tmp/coro_http_nginx_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            throw std::runtime_error("no temp dir");
        }
        dir_ = tmpl;
        std::filesystem::create_directories(dir_ / "www" / "up");
        std::filesystem::create_directories(dir_ / "www" / "sub");
        std::filesystem::create_directories(dir_ / "www" / "close");
        makeCertificates();
        plainPort_ = freePort();
        tlsPort_ = freePort();
        writeConfig();
    }
    ~NginxPeer() {
        stop();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Writes a file under the document root (path relative to it).
    void putFile(const std::string& rel, const std::string& content) const {
        std::ofstream(dir_ / "www" / rel, std::ios::binary) << content;
    }
    std::string readFile(const std::string& rel) const {
        std::ifstream in(dir_ / "www" / rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Starts nginx and waits until both ports accept; returns "" or the reason.
    std::string start() {
        pid_ = ::fork();
        if (pid_ == 0) {
            std::string prefix = dir_.string() + "/";
            std::string conf = (dir_ / "nginx.conf").string();
            std::string err = (dir_ / "error.log").string();
            ::execl("/usr/sbin/nginx", "nginx", "-p", prefix.c_str(), "-c", conf.c_str(), "-e", err.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid_ < 0) {
            return "fork failed";
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return "nginx exited at start: " + readText(dir_ / "error.log");
            }
            if (accepts(plainPort_) && accepts(tlsPort_)) {
                return "";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return "nginx did not start listening";
    }

    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    int plainPort() const { return plainPort_; }
    int tlsPort() const { return tlsPort_; }
    std::string plainUrl(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(plainPort_) + path;
    }
    std::string tlsUrl(const std::string& path, const std::string& host = "localhost") const {
        return "https://" + host + ":" + std::to_string(tlsPort_) + path;
    }
    std::string caFile() const { return (dir_ / "ca.pem").string(); }
    const std::filesystem::path& dir() const { return dir_; }

    static int freePort() {
        asio::io_context io;
        asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        return a.local_endpoint().port();
    }

private:
    static bool accepts(int port) {
        asio::io_context io;
        asio::ip::tcp::socket s(io);
        std::error_code ec;
        s.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)), ec);
        return !ec;
    }
    static std::string readText(const std::filesystem::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    void makeCertificates() {
        std::string cmd = "(cd " + dir_.string() +
                          " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
                          " -keyout ca.key -out ca.pem -days 2 -subj /CN=CoroHttpTestCA"
                          " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
                          " -keyout server.key -out server.csr -subj /CN=localhost"
                          " && printf 'subjectAltName=DNS:localhost\\n' > ext.cnf"
                          " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
                          " -out server.pem -days 2 -extfile ext.cnf) >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) {
            throw std::runtime_error("openssl could not make the test certificates");
        }
    }

    void writeConfig() {
        std::string d = dir_.string();
        std::ofstream conf(dir_ / "nginx.conf");
        conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << d << "/nginx.pid;\n"
             << "error_log " << d << "/error.log warn;\n"
             << "events { worker_connections 512; }\n"
             << "http {\n"
             << "  access_log off;\n"
             << "  client_body_temp_path " << d << "/body_tmp;\n  proxy_temp_path " << d << "/proxy_tmp;\n"
             << "  fastcgi_temp_path " << d << "/fcgi_tmp;\n  uwsgi_temp_path " << d << "/uwsgi_tmp;\n"
             << "  scgi_temp_path " << d << "/scgi_tmp;\n"
             << "  default_type application/octet-stream;\n"
             << "  keepalive_requests 100000;\n  sendfile on;\n"
             << "  server {\n"
             << "    listen 127.0.0.1:" << plainPort_ << ";\n"
             << "    listen 127.0.0.1:" << tlsPort_ << " ssl;\n"
             << "    ssl_certificate " << d << "/server.pem;\n    ssl_certificate_key " << d << "/server.key;\n"
             << "    root " << d << "/www;\n"
             << "    add_header X-Conn $connection always;\n"
             << "    location /up/ { dav_methods PUT DELETE; create_full_put_path on; client_max_body_size 0; }\n"
             << "    location /sub/ { sub_filter 'zz' 'yy'; sub_filter_once off; sub_filter_types *; }\n"
             << "    location /close/ { keepalive_timeout 0; }\n"
             << "  }\n}\n";
    }

    std::filesystem::path dir_;
    int plainPort_ = 0;
    int tlsPort_ = 0;
    pid_t pid_ = -1;
};

}  // namespace coro_test
