// The scripted server itself, driven by a plain blocking socket client.
#include "tests/support/scripted_server.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_socket.h"

namespace tolmaro::test {
namespace {

using namespace std::chrono_literals;
using sock::Handle;

Handle Connect(int port) {
  Handle fd = sock::NewTcpSocket();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  sock::SetReceiveTimeout(fd, 10000);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

void SendAll(Handle fd, const std::string& bytes) {
  ASSERT_EQ(::send(fd, bytes.data(), static_cast<int>(bytes.size()), sock::kSendFlags),
            static_cast<int>(bytes.size()));
}

// Reads until the peer closes or resets; `error` gets the error of a failed read (0 on EOF).
std::string ReadToEnd(Handle fd, int& error) {
  std::string all;
  char buffer[4096];
  for (;;) {
    const auto got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got > 0) {
      all.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    error = got == 0 ? 0 : sock::LastError();
    return all;
  }
}

// Reads exactly `count` bytes (fewer when the peer ends the connection first).
std::string ReadBytes(Handle fd, std::size_t count) {
  std::string all;
  char buffer[4096];
  while (all.size() < count) {
    const auto got =
        ::recv(fd, buffer, static_cast<int>(std::min(sizeof buffer, count - all.size())), 0);
    if (got <= 0) break;
    all.append(buffer, static_cast<std::size_t>(got));
  }
  return all;
}

TEST(ScriptedServer, RecordsRequestsAndAnswersEachConnectionByItsScript) {
  const std::string request = "POST /x HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc";
  ScriptedServer server(
      {Script::Answer("first"), Script().ReadBytes(4).Send("second").ReadBytes(1).Reset()});
  EXPECT_EQ(server.Url("/p"), "http://127.0.0.1:" + std::to_string(server.Port()) + "/p");

  int error = -1;
  Handle fd = Connect(server.Port());
  SendAll(fd, request);
  EXPECT_EQ(ReadToEnd(fd, error), "first");
  EXPECT_EQ(error, 0) << "graceful close reads as end of stream";
  sock::Close(fd);

  // The second and the third connection both follow the last script: the reset is seen. (The
  // client waits for it with nothing unread: under Wine a reset that comes behind unread bytes
  // reads as an orderly close.)
  for (int i = 0; i < 2; ++i) {
    fd = Connect(server.Port());
    SendAll(fd, "abcd");
    EXPECT_EQ(ReadBytes(fd, 6), "second");
    SendAll(fd, "e");
    EXPECT_EQ(ReadToEnd(fd, error), "");
    EXPECT_EQ(error, sock::kConnectionReset);
    sock::Close(fd);
  }
  ASSERT_TRUE(server.WaitForConnections(3));
  std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0], request);
  EXPECT_EQ(requests[1], "abcde");
  EXPECT_TRUE(server.Problems().empty());
}

TEST(ScriptedServer, SilentConnectionEndsWhenThePeerCloses) {
  ScriptedServer server({Script().StaySilent(30s)});
  Handle fd = Connect(server.Port());
  SendAll(fd, "hello");
  EXPECT_FALSE(server.WaitForConnections(1, 200ms)) << "the server must stay on the connection";
  sock::Close(fd);
  ASSERT_TRUE(server.WaitForConnections(1));
  EXPECT_EQ(server.Requests().at(0), "hello");
}

TEST(ScriptedServer, DestructorEndsAWaitingScriptPromptly) {
  Handle fd = sock::kInvalid;
  {
    ScriptedServer server({Script().StaySilent(60s)});
    fd = Connect(server.Port());
    // Leaving the scope must not wait for the 60 s of silence.
  }
  int error = -1;
  EXPECT_EQ(ReadToEnd(fd, error), "");
  EXPECT_NE(error, sock::kTimedOut) << "the socket is closed, not left to time out";
  sock::Close(fd);
}

}  // namespace
}  // namespace tolmaro::test
