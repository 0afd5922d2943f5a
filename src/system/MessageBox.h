// Message boxes: the only way the program talks to the user.
#pragma once

#include <QString>
#include <functional>

namespace scenerist {

enum class MessageKind { Information, Confirmation };
// The button that closed a box.
enum class MessageResult { Ok, Yes, No };

enum class MessageIcon { Information, Question };
enum class MessageButtons { Ok, YesNo };
struct MessageBoxStyle {
  QString caption;  // "Information" or "Confirmation"
  MessageIcon icon;
  MessageButtons buttons;
};
// Caption, icon and buttons of a kind.
MessageBoxStyle messageBoxStyleFor(MessageKind kind);

// Shows one modal box and answers the button pressed; the windows install one that shows a
// QMessageBox, tests install a recorder.
using MessagePresenter = std::function<MessageResult(const QString& text, MessageKind kind)>;
// Installs the presenter and answers the one it replaces (empty function: none installed).
MessagePresenter setMessagePresenter(MessagePresenter presenter);

// Shows text in the box of the kind. An information box always answers Ok; a question
// answers Yes only when Yes was pressed (closing the box counts as No). Without a
// presenter the text goes to stderr and the answer is Ok, or No for a question.
MessageResult showMessageBox(const QString& text, MessageKind kind);

}  // namespace scenerist
