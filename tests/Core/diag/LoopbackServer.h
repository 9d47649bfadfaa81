// A test server on loopback: a Python script from tests/servers started as a child, which writes the
// port it listens on to a file and its findings to files in a folder of its own.
#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <sys/socket.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace test {

class LoopbackServer {
public:
    LoopbackServer(const std::string& script, const std::string& mode, const std::string& name) {
        _dir = std::filesystem::current_path() / name;
        std::filesystem::remove_all(_dir);
        std::filesystem::create_directories(_dir);
        const std::string port_file = (_dir / "port").string();
        const std::string path = std::string(TARVOS_TEST_SERVERS) + "/" + script;
        _pid = fork();
        if (_pid == 0) {
            execlp("python3", "python3", path.c_str(), port_file.c_str(), _dir.c_str(), mode.c_str(), nullptr);
            _exit(127);
        }
        const std::string port = wait_file("port", 10000);
        _port = port.empty() ? 0 : std::stoi(port);
    }
    ~LoopbackServer() {
        if (_pid > 0) {
            kill(_pid, SIGKILL);
            int status = 0;
            waitpid(_pid, &status, 0);
        }
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return _port; }
    const std::filesystem::path& dir() const { return _dir; }

    // The file's content once it exists, or "" after timeout_ms.
    std::string wait_file(const std::string& name, int timeout_ms) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::filesystem::exists(_dir / name)) {
                std::ifstream in(_dir / name, std::ios::binary);
                std::stringstream s;
                s << in.rdbuf();
                return s.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return "";
    }

private:
    std::filesystem::path _dir;
    pid_t _pid = -1;
    int _port = 0;
};

// Lines of a text.
inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A loopback port on which nothing listens.
inline int closed_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

} // namespace test
