// Scope guards the main window's commands share: each sets something at its start and undoes it
// at the scope's end, also when an error passes.
#pragma once

#include <QApplication>
#include <QWidget>

namespace scenerist {

// The hourglass for a scope.
class WaitCursorScope {
 public:
  WaitCursorScope() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursorScope() { QApplication::restoreOverrideCursor(); }
  WaitCursorScope(const WaitCursorScope&) = delete;
  WaitCursorScope& operator=(const WaitCursorScope&) = delete;
};

// A flag set for a scope; at its end the old value comes back.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = old_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool old_;
};

// A widget's drawing frozen for a scope.
class FrozenUpdatesScope {
 public:
  explicit FrozenUpdatesScope(QWidget* widget) : widget_(widget) {
    widget_->setUpdatesEnabled(false);
  }
  ~FrozenUpdatesScope() { widget_->setUpdatesEnabled(true); }
  FrozenUpdatesScope(const FrozenUpdatesScope&) = delete;
  FrozenUpdatesScope& operator=(const FrozenUpdatesScope&) = delete;

 private:
  QWidget* widget_;
};

}  // namespace scenerist
