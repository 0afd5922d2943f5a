// The input box as a Qt dialog, or the presenter a test installed.
#include "gui/InputBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <utility>

namespace scenerist {
namespace {

InputPresenter& presenterSlot() {
  static InputPresenter presenter;
  return presenter;
}

}  // namespace

bool inputBox(const QString& caption, const QString& prompt, QString* text) {
  if (presenterSlot()) return presenterSlot()(caption, prompt, text);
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

InputPresenter setInputPresenter(InputPresenter presenter) {
  return std::exchange(presenterSlot(), std::move(presenter));
}

}  // namespace scenerist
