// The user's command after each change: for colour schemes taken from the picture, status
// bars and the like. Runs beside the program, never holding up a change.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QProcess;
class QTimer;

namespace scenerist {

// Words as a POSIX shell splits them: blanks between, '...' taken as written, "..." with a
// backslash escaping only $ ` " and itself, a backslash outside quotes taking the next
// character. Nothing is expanded and ; | & < > are plain characters. Nothing for an unclosed
// quote or a backslash at the end.
std::optional<QStringList> splitCommandLine(const QString& line);

class ChangeHook : public QObject {
  Q_OBJECT

 public:
  static constexpr int kKillAfterMs = 60000;

  explicit ChangeHook(QObject* parent = nullptr);
  ~ChangeHook() override;

  // What the command is told: the list's file, the rendered picture, the list's name.
  struct Change {
    QString wallpaper;
    QString rendered;
    QString list;
  };
  // Starts commandLine for change (split as a shell would, no shell run), or, while one runs,
  // keeps it as the next to start in place of any kept before. An empty line runs nothing.
  void run(const QString& commandLine, const Change& change);
  // How long a command may run before it is killed.
  void setKillAfterMs(int ms) { killAfterMs_ = ms; }
  bool isRunning() const { return process_ != nullptr; }

 signals:
  // A command failed: told once until a command succeeds again or the line changes.
  void failed(const QString& message);
  // A command ended, whatever its outcome.
  void finished();

 private:
  void start(const QString& commandLine, const Change& change);
  void ended(const QString& failure);

  QProcess* process_ = nullptr;
  QTimer* killTimer_;
  int killAfterMs_ = kKillAfterMs;
  QString runningLine_;
  bool killed_ = false;
  std::optional<std::pair<QString, Change>> next_;
  // The line whose failure was told; cleared by a success.
  std::optional<QString> toldFor_;
};

}  // namespace scenerist
