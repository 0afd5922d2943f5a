// Small guards the main window's commands share: each undoes its change on every path.
#pragma once

#include <QApplication>

namespace scenerist {

// The hourglass for a scope.
class TWaitCursor {
 public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Busy for a scope, cleared at its end (not put back: a command ends being busy).
class TBusyScope {
 public:
  explicit TBusyScope(bool& busy) : busy_(busy) { busy_ = true; }
  ~TBusyScope() { busy_ = false; }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  bool& busy_;
};

}  // namespace scenerist
