// Message boxes and the colour depth text.
#include "system/Toolz.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstdio>
#include <mutex>
#include <utility>

namespace scenerist {
namespace {

// Built on the first call, so a presenter may be installed even while other files are still
// initialising their statics.
std::mutex& PresenterMutex() {
  static std::mutex m;
  return m;
}

TMessagePresenter& PresenterSlot() {
  static TMessagePresenter presenter;
  return presenter;
}

}  // namespace

// Every kind other than mkConfirmation gets the information box.
TMessageBoxStyle MessageBoxStyleFor(int kind) {
  if (kind == mkConfirmation)
    return {QStringLiteral("Confirmation"), TMessageIcon::Question, TMessageButtons::YesNo};
  return {QStringLiteral("Information"), TMessageIcon::Information, TMessageButtons::Ok};
}

TMessagePresenter SetMessagePresenter(TMessagePresenter presenter) {
  std::lock_guard lock(PresenterMutex());
  return std::exchange(PresenterSlot(), std::move(presenter));
}

TMessageResult ShowMessageBox(const QString& text, int kind) {
  // An unknown kind becomes mkInformation here, so a presenter meets only two kinds.
  const TMessageKind shown = kind == mkConfirmation ? mkConfirmation : mkInformation;
  TMessagePresenter presenter;
  {
    // The presenter is copied under the lock and called after it is released. A modal box can stay
    // open for long, and a presenter that itself calls ShowMessageBox or SetMessagePresenter would
    // deadlock on this non-recursive mutex.
    std::lock_guard lock(PresenterMutex());
    presenter = PresenterSlot();
  }
  if (!presenter) {
    // Only before the windows exist (or in a tool): the text must not vanish.
    std::fprintf(stderr, "%s: %s\n", qPrintable(MessageBoxStyleFor(shown).Caption),
                 qPrintable(text));
    return shown == mkConfirmation ? mrNo : mrOk;
  }
  const TMessageResult pressed = presenter(text, shown);
  // Whatever the presenter returned, an information box answers mrOk.
  if (shown == mkInformation) return mrOk;
  // Questions act only on a clear Yes.
  return pressed == mrYes ? mrYes : mrNo;
}

QString ColorDepthText(int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1:
      return QStringLiteral("MonoChrome");
    case 16:
      return QStringLiteral("16-Bit");
    case 24:
      return QStringLiteral("24-Bit");
    case 32:
      return QStringLiteral("32-Bit");
    case 64:
      return QStringLiteral("64-Bit");
    default:
      return {};
  }
}

// Depths without a text of their own stay empty: 24 gives "24-Bit", 30 gives nothing.
QString ColorDepthText() {
  if (!qGuiApp) return {};
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? ColorDepthText(screen->depth()) : QString();
}

}  // namespace scenerist
