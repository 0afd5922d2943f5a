// The input box as a Qt dialog.
#include "gui/InputBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>

namespace scenerist {
bool inputBox(const QString& caption, const QString& prompt, QString* text) {
  QInputDialog dialog(QApplication::activeWindow());
  dialog.setObjectName(QStringLiteral("inputBox"));
  dialog.setWindowTitle(caption);
  dialog.setLabelText(prompt);
  dialog.setTextValue(*text);
  // The window manager cuts a title longer than the window: room for it, its icon and buttons.
  QFont titleFont = dialog.font();
  titleFont.setBold(true);
  constexpr int kFrameButtonsWidth = 160;
  // The dialog's layout sets its size from its controls: the line widens it.
  const QMargins margins = dialog.layout() ? dialog.layout()->contentsMargins() : QMargins();
  if (auto* edit = dialog.findChild<QLineEdit*>()) {
    edit->setMinimumWidth(QFontMetrics(titleFont).horizontalAdvance(caption) + kFrameButtonsWidth -
                          margins.left() - margins.right());
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  *text = dialog.textValue();
  return true;
}

}  // namespace scenerist
