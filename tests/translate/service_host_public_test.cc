// The program's own build posts to the host of the build's setting, on port 80.
#include <gtest/gtest.h>

#include "translate/service_host.h"

namespace tolmaro {
namespace {

TEST(ServiceHost, PublicBuildPostsToTheConfiguredHost) {
  EXPECT_EQ(ServiceHost(), TOLMARO_EXPECTED_SERVICE_HOST);
  EXPECT_EQ(TranslateEndpoint(), "http://" TOLMARO_EXPECTED_SERVICE_HOST "/translate_a/t");
  EXPECT_EQ(SpeechEndpoint(), "http://" TOLMARO_EXPECTED_SERVICE_HOST "/translate_tts");
}

}  // namespace
}  // namespace tolmaro
