// Slow and idle clients against a running local translation service: N connections that send
// half a request head and then stall (or trickle one byte every 200 ms), and meanwhile normal
// translation posts, each timed. Also: when the service closed the stalled connections.
//
//   tolmaro-local-service --port 0 --phrase-table --quiet &    # prints "listening 127.0.0.1:P"
//   local_service_slow_clients P [stall|trickle] [N=64] [POSTS=5]
//
// Prints the median time of a normal post without slow clients, then with them, then how many
// slow connections the service had closed after how long. A post that gets no answer within 60 s
// counts as 60 s.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One normal translation post, as the program sends it; the seconds until the answer ended
// (60 when none came).
double Post(int port) {
  const auto start = Clock::now();
  const int fd = Connect(port);
  if (fd < 0) return 60;
  const std::string body = "ie=UTF-8&text=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82&tl=en&sl=ru&client=x";
  const std::string request =
      "POST /translate_a/t HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) +
      "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body;
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  const auto deadline = start + std::chrono::seconds(60);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (answer.rfind("HTTP/1.", 0) != 0 || answer.compare(8, 5, " 200 ") != 0) {
    std::printf("  a post got no translation: %.40s\n", answer.c_str());
    return 60;
  }
  return seconds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: local_service_slow_clients PORT [stall|trickle] [N] [POSTS]\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it comes, also into a pipe
  const int port = std::atoi(argv[1]);
  const bool trickle = argc > 2 && std::strcmp(argv[2], "trickle") == 0;
  const int count = argc > 3 ? std::atoi(argv[3]) : 64;
  const int posts = argc > 4 ? std::atoi(argv[4]) : 5;

  std::vector<double> alone;
  for (int k = 0; k < posts; ++k) alone.push_back(Post(port));
  std::printf("normal post alone: median %.1f ms (%d posts)\n", Median(alone) * 1000, posts);

  std::vector<int> slow;
  for (int k = 0; k < count; ++k) {
    const int fd = Connect(port);
    if (fd < 0) break;
    const char* half = "POST /translate_a/t HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-";
    ::send(fd, half, std::strlen(half), MSG_NOSIGNAL);
    slow.push_back(fd);
  }
  const auto slow_start = Clock::now();
  std::atomic<bool> done{false};
  std::vector<Clock::time_point> closed_at(slow.size(), Clock::time_point{});
  std::thread clients([&] {
    // Trickling clients send one more byte every 200 ms; both kinds watch for the service's
    // close.
    while (!done) {
      for (std::size_t k = 0; k < slow.size(); ++k) {
        if (closed_at[k] != Clock::time_point{}) continue;
        pollfd p{slow[k], POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) {
          char c[256];
          if (::recv(slow[k], c, sizeof c, MSG_DONTWAIT) <= 0) closed_at[k] = Clock::now();
          continue;
        }
        if (trickle && ::send(slow[k], "X", 1, MSG_NOSIGNAL) < 0) closed_at[k] = Clock::now();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::vector<double> meanwhile;
  for (int k = 0; k < posts; ++k) meanwhile.push_back(Post(port));
  std::printf("normal posts one after another with %zu %s clients:", slow.size(),
              trickle ? "trickling" : "stalled");
  for (const double t : meanwhile) std::printf(" %.1f", t * 1000);
  std::printf(" ms (the first waits for the slow ones ahead of it, if any)\n");
  // Wait (bounded) for the service to close the slow connections.
  const auto wait_until = slow_start + std::chrono::seconds(40);
  for (;;) {
    const auto closed = std::count_if(closed_at.begin(), closed_at.end(),
                                      [](auto t) { return t != Clock::time_point{}; });
    if (static_cast<std::size_t>(closed) == slow.size() || Clock::now() > wait_until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  done = true;
  clients.join();
  std::vector<double> after;
  for (const auto t : closed_at) {
    if (t != Clock::time_point{})
      after.push_back(std::chrono::duration<double>(t - slow_start).count());
  }
  std::printf("slow connections closed by the service: %zu of %zu within 40 s", after.size(),
              slow.size());
  if (!after.empty()) {
    std::printf(", first after %.1f s, last after %.1f s",
                *std::min_element(after.begin(), after.end()),
                *std::max_element(after.begin(), after.end()));
  }
  std::printf("\n");
  for (const int fd : slow) ::close(fd);
  return 0;
}
