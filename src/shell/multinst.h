// The single-instance guard (module multinst): one running program per user and file name.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

namespace scenerist {

class TInstanceGuard : public QObject {
  Q_OBJECT

 public:
  // instanceName: the executable's file name; empty takes the running program's.
  explicit TInstanceGuard(QString instanceName = QString(), QObject* parent = nullptr);
  ~TInstanceGuard() override;

  // The lock and socket name: user id and file name, in the user's runtime folder.
  static QString ServerName(const QString& instanceName);

  // True for the first instance, which then listens for later starts. A later start asks
  // the first one to come forward and answers false. A failure to listen is ignored: the
  // program then runs as a first instance without the guard.
  bool Start();

 signals:
  // A later start asked this instance to come forward.
  void ActivateRequested();

 private:
  void OnNewConnection();

  QString name_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
};

}  // namespace scenerist
