// The main of GoogleTest programs that need a QCoreApplication (Qt Multimedia does).
#include <QCoreApplication>

#include <gtest/gtest.h>

// Under LeakSanitizer: what the sound system's client library keeps when it finds no sound
// server (Qt Multimedia asks it once per process). Nothing of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libpulse.so\n";
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
