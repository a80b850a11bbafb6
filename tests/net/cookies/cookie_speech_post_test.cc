// The cookie store inside a client, over the wire: the cookies that the translation answer sets
// go back in the speech post, byte for byte, and nothing passes to the next client.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/service_client.h"
#include "tests/support/scripted_server.h"

namespace tolmaro::net {
namespace {

using test::Script;
using test::ScriptedServer;

TEST(CookieSpeechPost, CarriesTheTranslationAnswersCookies) {
  const std::string translation_answer =
      "HTTP/1.1 200 OK\r\n"
      "Content-Type: text/javascript; charset=UTF-8\r\n"
      "Set-Cookie: NID=511=abc; expires=Wed, 09-Jun-2027 10:18:14 GMT; path=/; "
      "domain=.127.0.0.1; HttpOnly\r\n"
      "Set-Cookie: TR=stays; Max-Age=3600\r\n"             // default path /translate_a
      "Set-Cookie: SEC=s; Path=/; Secure\r\n"              // never over plain HTTP
      "Set-Cookie: EMPTY=; Path=/\r\n"                     // stored, not sent
      "Set-Cookie: SHORT=gone; Path=/; Max-Age=5\r\n"      // expired by the speech post
      "Set-Cookie: BAD=\x01x; Path=/\r\n"                  // control byte: rejected
      "Set-Cookie: ELSE=x; Path=/; Domain=.example.com\r\n"  // another domain: rejected
      "Set-Cookie: a=1; Path=/, b=2; expires=Wed, 09-Jun-2027 10:18:14 GMT; Path=/\r\n"
      "Set-Cookie: V2=old; Path=/\r\n"
      "Set-cookie2: V2=new; Version=\"1\"; Path=\"/\"\r\n"
      "Content-Length: 23\r\n"
      "\r\n"
      "[[[\"trans\":\"hello\",\"\"]]";
  const std::string speech_answer = "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nID3";
  ScriptedServer server({Script::Answer(translation_answer), Script::Answer(speech_answer),
                         Script::Answer(speech_answer)});

  std::int64_t now = 1800000000;  // Fri, 15 Jan 2027 08:00:00 GMT
  ClientOptions options;
  options.connect_timeout = std::chrono::seconds(5);
  options.read_timeout = std::chrono::seconds(10);
  options.clock = [&now] { return std::chrono::system_clock::time_point(std::chrono::seconds(now)); };
  {
    ServiceClient client(options);
    AnswerBuffer text;
    client.PostForm(server.Url("/translate_a/t"), {"q=1"}, text);
    now += 10;  // the speech post comes later
    AnswerBuffer bytes;
    client.PostForm(server.Url("/translate_tts"), {"q=hello"}, bytes);
    EXPECT_EQ(bytes, "ID3");
  }
  {
    ServiceClient next_run(options);
    AnswerBuffer bytes;
    next_run.PostForm(server.Url("/translate_tts"), {"q=again"}, bytes);
  }
  ASSERT_TRUE(server.WaitForConnections(3));
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].find("Cookie"), std::string::npos) << requests[0];
  EXPECT_EQ(requests[1],
            "POST /translate_tts HTTP/1.0\r\n"
            "Connection: keep-alive\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: 7\r\n"
            "Host: " + server.HostPort() + "\r\n"
            "Accept: text/html, */*\r\n"
            "Accept-Encoding: identity\r\n"
            "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
            "Cookie: NID=511=abc; a=1; b=2; V2=new\r\n"
            "Cookie2: $Version=\"1\"\r\n"
            "\r\n"
            "q=hello");
  EXPECT_EQ(requests[2].find("Cookie"), std::string::npos) << requests[2];
  EXPECT_TRUE(server.Problems().empty());
}

}  // namespace
}  // namespace tolmaro::net
