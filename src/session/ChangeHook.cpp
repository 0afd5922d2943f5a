// The command after each change: one at a time, the newest change waiting, output dropped.
#include "session/ChangeHook.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

namespace scenerist {

// Runs a user's command line as a child process and reports how it went. run() starts a command,
// or parks it in next_ while process_ is set. start() splits the line into words, passes the
// change on in the environment and arms the kill timer. Each outcome, a line that cannot be split
// included, goes through ended(), which clears process_, emits the signals and starts the parked
// command.
std::optional<QStringList> splitCommandLine(const QString& line) {
  QStringList words;
  QString word;
  // Tells an empty quoted word from no word: a '' b gives three words, the middle one empty.
  // Pieces that touch join up, so 'my pic'.png is the one word my pic.png.
  bool inWord = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (c == u' ' || c == u'\t' || c == u'\n') {
      if (inWord) words << word;
      word.clear();
      inWord = false;
    } else if (c == u'\'') {
      const qsizetype end = line.indexOf(u'\'', i + 1);
      if (end < 0) return std::nullopt;
      word += line.mid(i + 1, end - i - 1);
      inWord = true;
      i = end;
    } else if (c == u'"') {
      inWord = true;
      for (++i;; ++i) {
        if (i >= line.size()) return std::nullopt;
        const QChar d = line[i];
        if (d == u'"') break;
        if (d == u'\\' && i + 1 < line.size() &&
            QStringView(u"$`\"\\\n").contains(line[i + 1])) {
          if (line[++i] != u'\n') word += line[i];
        } else {
          word += d;
        }
      }
    } else if (c == u'\\') {
      if (++i >= line.size()) return std::nullopt;
      // A backslash before a line's end joins the lines.
      if (line[i] != u'\n') {
        word += line[i];
        inWord = true;
      }
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words << word;
  return words;
}

ChangeHook::ChangeHook(QObject* parent) : QObject(parent), killTimer_(new QTimer(this)) {
  setObjectName(QStringLiteral("changeHook"));
  killTimer_->setSingleShot(true);
  connect(killTimer_, &QTimer::timeout, this, [this] {
    if (!process_) return;
    killed_ = true;
    process_->kill();
  });
}

// The signals are cut before the kill, or finished would reach ended() and start the parked
// command during destruction.
ChangeHook::~ChangeHook() {
  if (!process_) return;
  // A command still running is not waited for at exit.
  process_->disconnect(this);
  process_->kill();
  process_->waitForFinished(1000);
}

void ChangeHook::run(const QString& commandLine, const Change& change) {
  if (commandLine.trimmed().isEmpty()) return;
  if (process_) {
    next_.emplace(commandLine, change);
    return;
  }
  start(commandLine, change);
}

void ChangeHook::start(const QString& commandLine, const Change& change) {
  std::optional<QStringList> words = splitCommandLine(commandLine);
  // Set before the split is checked, because ended() compares it with toldFor_ even for a line
  // that never ran.
  runningLine_ = commandLine;
  if (!words || words->isEmpty()) {
    ended(QStringLiteral("The command after a change is incomplete (an unclosed quote?): %1").arg(commandLine));
    return;
  }
  QStringList args = std::move(*words);
  const QString program = args.takeFirst();
  process_ = new QProcess(this);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("SCENERIST_WALLPAPER"), change.wallpaper);
  env.insert(QStringLiteral("SCENERIST_RENDERED"), change.rendered);
  env.insert(QStringLiteral("SCENERIST_LIST"), change.list);
  process_->setProcessEnvironment(env);
  // Whatever it prints is dropped: megabytes of it must not pile up here.
  process_->setStandardInputFile(QProcess::nullDevice());
  process_->setStandardOutputFile(QProcess::nullDevice());
  process_->setStandardErrorFile(QProcess::nullDevice());
  killed_ = false;
  connect(process_, &QProcess::errorOccurred, this, [this, program](QProcess::ProcessError error) {
    // A crash also raises finished, which reports it; a failed start does not, so it must be
    // handled here.
    if (error != QProcess::FailedToStart) return;
    ended(QStringLiteral("The command after a change could not be started: %1: %2")
              .arg(program, process_->errorString()));
  });
  connect(process_, &QProcess::finished, this,
          [this, program](int exitCode, QProcess::ExitStatus status) {
            // Tested first: a killed process can also report an abnormal exit and would be called
            // a crash.
            if (killed_) {
              ended(QStringLiteral("The command after a change was stopped after %1 s: %2")
                        .arg(killAfterMs_ / 1000.0)
                        .arg(program));
            } else if (status != QProcess::NormalExit) {
              ended(QStringLiteral("The command after a change crashed: %1").arg(program));
            } else if (exitCode != 0) {
              ended(QStringLiteral("The command after a change ended with status %1: %2")
                        .arg(exitCode)
                        .arg(program));
            } else {
              ended(QString());
            }
          });
  // Armed before the process starts, because a failed start may be reported from inside start().
  // In the other order ended() would stop the timer too early and it would run on against a later
  // command.
  killTimer_->start(killAfterMs_);
  process_->start(program, args);
}

void ChangeHook::ended(const QString& failure) {
  killTimer_->stop();
  if (process_) {
    process_->disconnect(this);
    // Deletion is put off because ended() can be running inside one of this process's own signals.
    process_->deleteLater();
    process_ = nullptr;
  }
  if (failure.isEmpty()) {
    toldFor_.reset();
  } else if (toldFor_ != runningLine_) {
    // If line A fails twice, only the first failure is told. If B then fails it is told, and so is
    // A after that, since only the last line told is remembered.
    toldFor_ = runningLine_;
    emit failed(failure);
  }
  emit finished();
  if (next_) {
    auto [line, change] = std::move(*next_);
    // Emptied before start(), which can come straight back to ended() for a line that does not
    // split and would otherwise find the same command again.
    next_.reset();
    start(line, change);
  }
}

}  // namespace scenerist
