#pragma once
// Waiting in tests that need Qt's event loop to make progress.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>

namespace tolmaro::test {

// Lets Qt work until `done` holds or `limit_ms` has passed; whether it held.
inline bool ProcessUntil(const std::function<bool()>& done, int limit_ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limit_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace tolmaro::test
