// The input box as a Qt dialog, or the presenter a test installed.
#include "gui/InputBox.h"

#include <QApplication>
#include <QInputDialog>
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
  if (dialog.exec() != QDialog::Accepted) return false;
  *text = dialog.textValue();
  return true;
}

InputPresenter setInputPresenter(InputPresenter presenter) {
  return std::exchange(presenterSlot(), std::move(presenter));
}

}  // namespace scenerist
