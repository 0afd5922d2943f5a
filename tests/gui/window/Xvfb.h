// A private X server for tests that run the real program.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace scenerist::test {

// Starts Xvfb on a display it picks itself (-displayfd) and answers ":N", or an empty string
// when it did not start. -noreset keeps the root window's state when the last client leaves.
inline QString startXvfb(QProcess& xvfb, const QString& screen) {
  xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"});
  if (!xvfb.waitForStarted(5000)) return {};
  QElapsedTimer clock;
  clock.start();
  while (!xvfb.canReadLine() && clock.elapsed() < 10000) xvfb.waitForReadyRead(200);
  const QString number = QString::fromLatin1(xvfb.readLine().trimmed());
  return number.isEmpty() ? QString() : QStringLiteral(":") + number;
}

inline void stopXvfb(QProcess& xvfb) {
  if (xvfb.state() == QProcess::NotRunning) return;
  xvfb.terminate();
  xvfb.waitForFinished(5000);
}

}  // namespace scenerist::test
