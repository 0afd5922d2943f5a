// A private CUPS scheduler started and ended by the test.
#include "CupsServer.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <csignal>

namespace scenerist::test {

namespace {

const QString kCupsd = QStringLiteral("/usr/sbin/cupsd");
const QString kLpadmin = QStringLiteral("/usr/sbin/lpadmin");
const QString kCupsDisable = QStringLiteral("/usr/sbin/cupsdisable");
const QString kPdfDriver = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");

bool writeFile(const QString& path, const QString& text) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  return file.write(text.toUtf8()) >= 0;
}

// Requests carry the user as the owner of the jobs, who may see their titles and documents.
ipp_t* newRequest(ipp_op_t operation) {
  ipp_t* request = ippNewRequest(operation);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  return request;
}

}  // namespace

QString CupsServer::unavailableReason() {
  for (const QString& program : {kCupsd, kLpadmin, kCupsDisable}) {
    if (access(QFile::encodeName(program).constData(), X_OK) != 0)
      return program + QStringLiteral(" is not installed (cups)");
  }
  if (!QFile::exists(kPdfDriver))
    return kPdfDriver + QStringLiteral(" is not installed (printer-driver-cups-pdf)");
  return {};
}

CupsServer::CupsServer(const QString& folder)
    : folder_(folder),
      socket_(folder + QStringLiteral("/cups.sock")),
      oldServer_(qgetenv("CUPS_SERVER")),
      oldServerRoot_(qgetenv("CUPS_SERVERROOT")) {
  for (const char* sub : {"cache", "spool/tmp", "log", "ssl"}) QDir(folder_).mkpath(sub);
  // Nothing is asked of the user: every operation is open to everyone on the private socket,
  // and job titles are not hidden from other users.
  const QString server = QStringLiteral(
                             "Listen %1\n"
                             "Browsing No\n"
                             "WebInterface No\n"
                             "LogLevel info\n"
                             "DefaultAuthType None\n"
                             "<Location />\n"
                             "  Order allow,deny\n"
                             "  Allow all\n"
                             "</Location>\n"
                             "<Policy default>\n"
                             "  JobPrivateAccess all\n"
                             "  JobPrivateValues none\n"
                             "  <Limit All>\n"
                             "    Order deny,allow\n"
                             "  </Limit>\n"
                             "</Policy>\n")
                             .arg(socket_);
  // Every file cupsd writes stays in the folder: state, cache, spool, logs, keys, printcap. A
  // file may be a queue's device (see addQueue).
  const QString files = QStringLiteral(
                            "ServerRoot %1\n"
                            "StateDir %1\n"
                            "CacheDir %1/cache\n"
                            "RequestRoot %1/spool\n"
                            "TempDir %1/spool/tmp\n"
                            "ServerKeychain %1/ssl\n"
                            "Printcap %1/printcap\n"
                            "AccessLog %1/log/access_log\n"
                            "ErrorLog %1/log/error_log\n"
                            "PageLog %1/log/page_log\n"
                            "FileDevice Yes\n")
                            .arg(folder_);
  if (!writeFile(folder_ + QStringLiteral("/cupsd.conf"), server) ||
      !writeFile(folder_ + QStringLiteral("/cups-files.conf"), files)) {
    error_ = QStringLiteral("cannot write the configuration in ") + folder_;
    return;
  }

  // libcups reads these once per thread; cupsSetServer makes it read them again. The server
  // root keeps the system's client.conf and lpoptions out as well.
  qputenv("CUPS_SERVER", QFile::encodeName(socket_));
  qputenv("CUPS_SERVERROOT", QFile::encodeName(folder_));
  cupsSetServer(QFile::encodeName(socket_).constData());

  process_.setProcessChannelMode(QProcess::MergedChannels);
  // A test that crashes or is killed by its time limit takes its scheduler with it.
  process_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
  process_.start(
      kCupsd, {QStringLiteral("-f"), QStringLiteral("-c"), folder_ + QStringLiteral("/cupsd.conf"),
               QStringLiteral("-s"), folder_ + QStringLiteral("/cups-files.conf")});
  if (!process_.waitForStarted(5000)) {
    error_ = QStringLiteral("cupsd did not start: ") + process_.errorString();
    return;
  }
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 20000) {
    if (process_.state() == QProcess::NotRunning) {
      error_ = QStringLiteral("cupsd ended: ") + QString::fromLocal8Bit(process_.readAll()) + log();
      return;
    }
    if (QFile::exists(socket_)) {
      http_t* http = httpConnect2(QFile::encodeName(socket_).constData(), ippPort(), nullptr,
                                  AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 1000, nullptr);
      if (http) {
        httpClose(http);
        ready_ = true;
        return;
      }
    }
    QThread::msleep(20);
  }
  error_ = QStringLiteral("cupsd did not answer on ") + socket_;
}

CupsServer::~CupsServer() {
  stop();
  cupsSetServer(nullptr);
  if (oldServer_.isNull()) {
    qunsetenv("CUPS_SERVER");
  } else {
    qputenv("CUPS_SERVER", oldServer_);
  }
  if (oldServerRoot_.isNull()) {
    qunsetenv("CUPS_SERVERROOT");
  } else {
    qputenv("CUPS_SERVERROOT", oldServerRoot_);
  }
  QDir(folder_).removeRecursively();
}

void CupsServer::stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(10000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

QString CupsServer::log() const {
  QFile file(folder_ + QStringLiteral("/log/error_log"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

bool CupsServer::run(const QString& program, const QStringList& arguments) {
  QProcess tool;
  tool.setProcessChannelMode(QProcess::MergedChannels);
  tool.start(program, arguments);
  if (!tool.waitForFinished(20000) || tool.exitStatus() != QProcess::NormalExit ||
      tool.exitCode() != 0) {
    error_ = program + u' ' + arguments.join(u' ') + QStringLiteral(": ") +
             QString::fromLocal8Bit(tool.readAll());
    return false;
  }
  return true;
}

bool CupsServer::addQueue(const QString& name, const QString& pageSize) {
  // The driver's backend is private to root, so a scheduler run by another user refuses its
  // device; the null file stands in then. Either way the printer is stopped before a job
  // comes: every job stays, with its document, in the private spool, and nothing is written
  // outside the test's folders.
  const QString device =
      geteuid() == 0 ? QStringLiteral("cups-pdf:/") : QStringLiteral("file:///dev/null");
  return run(kLpadmin, {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                        device, QStringLiteral("-P"), kPdfDriver, QStringLiteral("-o"),
                        QStringLiteral("PageSize=") + pageSize}) &&
         run(kCupsDisable, {name});
}

bool CupsServer::setDefault(const QString& name) {
  return run(kLpadmin, {QStringLiteral("-d"), name});
}

std::vector<CupsJob> CupsServer::jobs(const QString& queue) const {
  ipp_t* request = newRequest(IPP_OP_GET_JOBS);
  const QByteArray uri = "ipp://localhost/printers/" + queue.toUtf8();
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
  static const char* const wanted[] = {"job-id", "job-name", "copies"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr,
                wanted);
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  std::vector<CupsJob> found;
  if (!response) return found;
  // One group of attributes for each job, the groups split by an attribute without a name.
  CupsJob job;
  auto flush = [&] {
    if (job.id > 0) found.push_back(job);
    job = {};
  };
  for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
    if (ippGetGroupTag(a) != IPP_TAG_JOB || !ippGetName(a)) {
      flush();
      continue;
    }
    const QByteArray attribute = ippGetName(a);
    if (attribute == "job-id") job.id = ippGetInteger(a, 0);
    if (attribute == "job-name") job.title = QString::fromUtf8(ippGetString(a, 0, nullptr));
    if (attribute == "copies") job.copies = ippGetInteger(a, 0);
  }
  flush();
  ippDelete(response);
  return found;
}

bool CupsServer::fetchDocument(int jobId, const QString& file) const {
  const int fd = open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  ipp_t* request = newRequest(IPP_OP_CUPS_GET_DOCUMENT);
  const QByteArray uri = "ipp://localhost/jobs/" + QByteArray::number(jobId);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "document-number", 1);
  ipp_t* response = cupsDoIORequest(CUPS_HTTP_DEFAULT, request, "/", -1, fd);
  close(fd);
  const bool ok = response && cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE;
  ippDelete(response);
  return ok;
}

}  // namespace scenerist::test
