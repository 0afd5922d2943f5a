// Runs a main window command the way its tool button or menu item does: through its action.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QWidget>

namespace scenerist::test {

inline void triggerAction(QWidget& window, const char* name) {
  auto* action = window.findChild<QAction*>(QLatin1String(name));
  ASSERT_NE(action, nullptr) << name;
  ASSERT_TRUE(action->isEnabled()) << name;
  action->trigger();
}

}  // namespace scenerist::test
