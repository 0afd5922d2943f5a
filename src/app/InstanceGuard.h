// The single-instance guard: one running program per user and file name.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace scenerist {

class InstanceGuard : public QObject {
  Q_OBJECT

 public:
  // What the running instance answers a request: status 0 for success, and a text for the
  // caller (an error for any other status).
  struct Reply {
    int status = 0;
    QString text;
  };
  // Sends the reply to the start that asked; later calls do nothing. The asker may be gone.
  using Replier = std::function<void(const Reply& reply)>;
  // Takes one request; it may answer at once or later, from the event loop.
  using RequestHandler = std::function<void(const QString& request, Replier reply)>;

  // instanceName: the executable's file name; empty takes the running program's.
  explicit InstanceGuard(QString instanceName = QString(), QObject* parent = nullptr);
  ~InstanceGuard() override;

  // The lock and socket name: user id and file name, in the user's runtime folder.
  static QString serverName(const QString& instanceName);

  // True for the first instance, which then listens for later starts. A later start asks
  // the first one to come forward and answers false once it has answered. A start that finds
  // the first one ending (holding the lock but no longer answering) waits until it is gone and
  // then runs as the first. A failure to listen is ignored: the program then runs as a first
  // instance that later starts wait for.
  bool start();
  // The same for a start that hands request to the running instance: false once it answered,
  // with its answer in *reply. True when no instance runs (or one ended without answering):
  // this process then holds the lock but does not listen, so later starts wait for release().
  bool start(const QString& request, Reply* reply);
  // Runs requests other than coming forward; without a handler they are refused.
  void setRequestHandler(RequestHandler handler) { handler_ = std::move(handler); }
  // Waits until the instance that holds the lock lets it go (it saved and ended).
  void waitForRelease();
  // Later starts no longer reach this instance: they wait for release().
  void stopListening();
  // Lets a waiting or later start run as the first; the destructor does it too.
  void release();

 signals:
  // A later start asked this instance to come forward.
  void activateRequested();

 private:
  void onNewConnection();
  bool acquire(const QString& request, Reply* reply);

  QString name_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
  RequestHandler handler_;
};

}  // namespace scenerist
