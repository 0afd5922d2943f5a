// Opening the help pages.
#include "gui/HelpPage.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace scenerist {

QString helpNotOpenedText(const QString& page) {
  return QStringLiteral(
             "The help could not be opened in a web browser.\n"
             "Open this file in a browser to read it:\n") +
         QDir::toNativeSeparators(page);
}

void openHelpPage(const QString& page, QObject* owner,
                  const std::function<void(const QString&)>& report) {
  if (!QFileInfo::exists(page)) return;
  const QUrl url = QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath());
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) {
    // Qt looks for other openers and browsers by name, and a test may hold the file scheme.
    if (!QDesktopServices::openUrl(url)) report(helpNotOpenedText(page));
    return;
  }
  // Run here rather than through Qt, which starts xdg-open detached and never learns that it
  // found no browser (it then ends with 3 or 4).
  auto* process = new QProcess(owner);
  process->setProgram(opener);
  process->setArguments({QString::fromLatin1(url.toEncoded())});  // as the toolkit hands it over
  // A browser run in the foreground may write a lot that nobody reads.
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  QObject::connect(process, &QProcess::finished, process,
                   [process, page, report](int code, QProcess::ExitStatus status) {
                     if (status != QProcess::NormalExit || code != 0)
                       report(helpNotOpenedText(page));
                     process->deleteLater();
                   });
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [process, page, report](QProcess::ProcessError error) {
                     if (error != QProcess::FailedToStart) return;
                     report(helpNotOpenedText(page));
                     process->deleteLater();
                   });
  process->start();
}

}  // namespace scenerist
