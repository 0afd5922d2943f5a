// A private CUPS scheduler for the print tests: its own configuration, spool and logs in a
// folder of the test's, listening only on a local socket there, so no system printer and no
// system spool is ever seen or touched.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace scenerist::test {

struct CupsJob {
  int id = 0;
  QString title;
  int copies = 1;  // a job without the attribute prints once
};

class CupsServer {
 public:
  // Why the server cannot run on this machine (a missing program or driver), or empty.
  static QString unavailableReason();

  // Starts cupsd in folder and points this process's libcups (and so Qt's printing) at it.
  explicit CupsServer(const QString& folder);
  // Stops cupsd, points libcups back at the default server and removes the folder.
  ~CupsServer();
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;

  // Whether cupsd came up and answers; error() says why not.
  bool running() const { return ready_; }
  QString error() const { return error_; }
  // The scheduler's error log, for failure messages.
  QString log() const;

  // Adds an accepting queue with the PDF-writer driver whose jobs stay in the spool (the
  // printer is stopped), so they can be inspected instead of being written somewhere outside.
  bool addQueue(const QString& name, const QString& pageSize);
  bool setDefault(const QString& name);

  // Every job of the queue, with the attributes the tests look at.
  std::vector<CupsJob> jobs(const QString& queue) const;
  // The first document of a job as the scheduler holds it, written to file.
  bool fetchDocument(int jobId, const QString& file) const;

 private:
  bool run(const QString& program, const QStringList& arguments);
  void stop();

  QString folder_;
  QString socket_;
  QProcess process_;
  bool ready_ = false;
  QString error_;
  QByteArray oldServer_;
  QByteArray oldServerRoot_;
};

}  // namespace scenerist::test
