// The about box: the program's name, version, build date and copyright, and links to the home
// page and to the contact address.
#pragma once

#include <QDate>
#include <QDialog>
#include <QLocale>
#include <QString>
#include <QUrl>

class QLabel;
class QPushButton;

namespace scenerist {

// What the build gives the program: its version, copyright line, home page and contact address.
QString programVersion();
QString programCopyright();
QString homePageUrl();
QString contactAddress();

// The locale's short numeric date without leading zeros and with the full year ("3/7/2004",
// "7.3.2004"); a locale whose short date names the month gives month/day/year.
QString shortNumericDate(const QDate& date, const QLocale& locale = QLocale());

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  // programFile: the file whose modification date is shown as the build date.
  explicit AboutDialog(QWidget* parent = nullptr, const QString& programFile = QString());

  // Controls, named as their objectName.
  QLabel* iconLabel = nullptr;
  QLabel* nameLabel = nullptr;
  QLabel* versionLabel = nullptr;
  QLabel* dateLabel = nullptr;
  QLabel* copyrightLabel = nullptr;
  QLabel* commentsLabel = nullptr;
  QLabel* urlLabel = nullptr;
  QLabel* emailLabel = nullptr;
  QPushButton* okButton = nullptr;

  // What the two links open.
  static QUrl homePageLink();
  static QUrl emailLink();

 public slots:
  // Esc closes the box as OK does.
  void reject() override { accept(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace scenerist
