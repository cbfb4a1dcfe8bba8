// A small HTTP/1.1 receiver on 127.0.0.1 for webhook tests: it records every
// request and answers each with the next scripted status (the last one
// repeats), closing the connection after every answer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrune::events::testing {

// Runs a scripted HTTP server on one background thread, which accepts a connection, reads a
// request, records it, answers and closes before taking the next. Connections are therefore
// handled one at a time, and a delayed answer holds up those queued behind it. The test thread
// reads copies of the recorded requests under the same mutex that the server thread uses to add
// them. A request is recorded before its delay and answer, so a test can see it while the client
// is still waiting.
struct ReceivedRequest {
  std::string request_line;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
  std::string body;
  std::chrono::steady_clock::time_point at;

  std::vector<std::string> values(const std::string& lower_name) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : headers)
      if (n == lower_name) out.push_back(v);
    return out;
  }
  // Gives the first of repeated headers and an empty string for a missing one; use values() to
  // tell a missing header from an empty one.
  std::string value(const std::string& lower_name) const {
    auto all = values(lower_name);
    return all.empty() ? std::string() : all.front();
  }
};

struct Answer {
  int status;
  std::string body;
  std::string extra_headers;  // full lines ending in \r\n
  int delay_ms = 0;           // wait before answering
  // A Content-Length larger than the body: the rest never comes, and the
  // connection stays open until the client closes it (at most 5 s).
  std::size_t declared_length = 0;
};

class LoopbackReceiver {
 public:
  // The script needs at least one answer, since handle() indexes up to its last element.
  explicit LoopbackReceiver(std::vector<Answer> script) : script_(std::move(script)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below, so receivers
    // can coexist.
    addr.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 64);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, once the socket is listening and the port is known.
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackReceiver() {
    // The flag must be set before the join, or serve() would not end. The socket is closed after
    // the join because the thread still polls it. A scripted delay is not cut short, so
    // destruction can wait for it.
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }

  int port() const { return port_; }
  std::vector<ReceivedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 20 ms limit brings the loop back to check stop_ even when no client connects.
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      handle(c);
      ::close(c);
    }
  }

  void handle(int c) {
    std::string data;
    char buf[4096];
    std::size_t header_end = std::string::npos;
    std::size_t content_length = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      data.append(buf, static_cast<std::size_t>(n));
      if (header_end == std::string::npos) {
        // Searches all data so far, so a blank line split across two reads is still found.
        header_end = data.find("\r\n\r\n");
        if (header_end != std::string::npos) {
          std::string lower = data.substr(0, header_end);
          for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
          auto at = lower.find("\r\ncontent-length:");
          // 17 is the length of the search text, line break included; stoul skips the space before
          // the digits.
          if (at != std::string::npos) content_length = std::stoul(lower.substr(at + 17));
        }
      }
      // The 4 covers the blank-line marker: with header_end 100 and a length of 20, reading stops
      // at 124 bytes.
      if (header_end != std::string::npos && data.size() >= header_end + 4 + content_length) break;
    }
    if (header_end == std::string::npos) return;
    ReceivedRequest r;
    r.at = std::chrono::steady_clock::now();
    std::size_t pos = data.find("\r\n");
    r.request_line = data.substr(0, pos);
    // pos sits on the line break before the next header. The last header's own line break is at
    // header_end, which ends the loop.
    while (pos < header_end) {
      std::size_t next = data.find("\r\n", pos + 2);
      std::string line = data.substr(pos + 2, next - pos - 2);
      auto colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        r.headers.emplace_back(name, value);
      }
      pos = next;
    }
    r.body = data.substr(header_end + 4, content_length);
    Answer answer;
    {
      std::lock_guard lock(mutex_);
      // The number of requests already recorded picks the answer: three answers are used as 0, 1,
      // 2, 2 and so on. Choosing and recording share one lock.
      answer = script_[std::min(requests_.size(), script_.size() - 1)];
      requests_.push_back(std::move(r));
    }
    if (answer.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer.delay_ms));
    const std::size_t length = std::max(answer.declared_length, answer.body.size());
    std::string response = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\nContent-Length: " +
                           std::to_string(length) + "\r\nConnection: close\r\n" + answer.extra_headers +
                           "\r\n" + answer.body;
    ::send(c, response.data(), response.size(), MSG_NOSIGNAL);
    if (length > answer.body.size()) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!stop_ && std::chrono::steady_clock::now() < until) {
        pollfd p{c, POLLIN, 0};
        // Reads and discards until recv reports that the client closed or failed.
        if (::poll(&p, 1, 20) > 0 && ::recv(c, buf, sizeof buf, 0) <= 0) break;
      }
    }
  }

  std::vector<Answer> script_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> requests_;
};

}  // namespace kestrune::events::testing
