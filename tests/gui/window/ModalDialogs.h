// Acting on a modal dialog a command opens: the command's own exec() does not return until the
// dialog closes, so the act runs from inside that dialog's event loop.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace scenerist::test {

// Runs act on the next modal dialog to appear (checked on each pass of the event loop), once.
inline void onNextModal(std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(0);
  QWidget* before = QApplication::activeModalWidget();
  QObject::connect(timer, &QTimer::timeout, [timer, before, act = std::move(act)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == before || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(modal);
  });
  timer->start();
}

// Closes the next modal dialog as its close box does.
inline void closeNextModal() {
  onNextModal([](QWidget* dialog) { dialog->close(); });
}

}  // namespace scenerist::test
