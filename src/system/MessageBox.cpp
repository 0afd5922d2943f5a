// Message boxes: the presenter the windows install, and the stderr stand-in before them.
#include "system/MessageBox.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace scenerist {
namespace {

std::mutex& presenterMutex() {
  static std::mutex m;
  return m;
}

MessagePresenter& presenterSlot() {
  static MessagePresenter presenter;
  return presenter;
}

}  // namespace

MessageBoxStyle messageBoxStyleFor(MessageKind kind) {
  if (kind == MessageKind::Confirmation)
    return {QStringLiteral("Confirmation"), MessageIcon::Question, MessageButtons::YesNo};
  return {QStringLiteral("Information"), MessageIcon::Information, MessageButtons::Ok};
}

MessagePresenter setMessagePresenter(MessagePresenter presenter) {
  std::lock_guard lock(presenterMutex());
  return std::exchange(presenterSlot(), std::move(presenter));
}

MessageResult showMessageBox(const QString& text, MessageKind shown) {
  MessagePresenter presenter;
  {
    std::lock_guard lock(presenterMutex());
    presenter = presenterSlot();
  }
  if (!presenter) {
    // Only before the windows exist (or in a tool): the text must not vanish.
    std::fprintf(stderr, "%s: %s\n", qPrintable(messageBoxStyleFor(shown).caption),
                 qPrintable(text));
    return shown == MessageKind::Confirmation ? MessageResult::No : MessageResult::Ok;
  }
  const MessageResult pressed = presenter(text, shown);
  if (shown == MessageKind::Information) return MessageResult::Ok;
  // Questions act only on a clear Yes.
  return pressed == MessageResult::Yes ? MessageResult::Yes : MessageResult::No;
}

}  // namespace scenerist
