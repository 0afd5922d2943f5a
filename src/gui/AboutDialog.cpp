// The about box.
#include "gui/AboutDialog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <algorithm>

#include "gui/Icons.h"

namespace scenerist {

namespace {

constexpr int kDesignedWidth = 298;
constexpr int kDesignedHeight = 226;

// The subject carries this fixed text whatever the version.
const QString kMailSubject = QStringLiteral("?Subject=Scenerist v1.0");

// Gives a label the look of a link only; it opens nothing until the constructor installs the
// dialog as its event filter. The parent owns the label.
QLabel* makeLink(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  QFont font = label->font();
  font.setUnderline(true);
  label->setFont(font);
  QPalette colors = label->palette();
  colors.setColor(QPalette::WindowText, Qt::blue);
  label->setPalette(colors);
  label->setCursor(Qt::PointingHandCursor);
  return label;
}

}  // namespace

// QStringLiteral works at compile time, so each of these four macros must expand to a string
// literal.
QString programVersion() { return QStringLiteral(SCENERIST_VERSION); }
QString programCopyright() { return QStringLiteral(SCENERIST_COPYRIGHT); }
QString homePageUrl() { return QStringLiteral(SCENERIST_HOMEPAGE); }
QString contactAddress() { return QStringLiteral(SCENERIST_CONTACT); }

// Rewrites the locale's short format one run of equal letters at a time, then formats the date
// with the result. For example, "dd.MM.yy" becomes "d.M.yyyy", so 7 March 2004 reads "7.3.2004".
QString shortNumericDate(const QDate& date, const QLocale& locale) {
  const QString format = locale.dateFormat(QLocale::ShortFormat);
  QString numeric;
  bool named = false;
  for (qsizetype i = 0; i < format.size();) {
    const QChar c = format[i];
    if (c == QLatin1Char('\'')) {
      // A quoted literal stays as it is, quotes and all.
      const qsizetype end = format.indexOf(QLatin1Char('\''), i + 1);
      // An unclosed quote takes the rest of the format. In "d 'de' M" the literal spans indexes 2
      // to 5, so stop is 6 and the d inside it is not taken for a day field.
      const qsizetype stop = end < 0 ? format.size() : end + 1;
      numeric += format.mid(i, stop - i);
      i = stop;
      continue;
    }
    qsizetype run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    if (c == QLatin1Char('d') || c == QLatin1Char('M')) {
      // One or two letters stand for a number, three or more for a day or month name.
      if (run > 2) named = true;
      numeric += c;
    } else if (c == QLatin1Char('y')) {
      numeric += QStringLiteral("yyyy");
    } else {
      numeric += format.mid(i, run);
    }
    i += run;
  }
  // A name anywhere discards the whole rewritten format, including the locale's field order and
  // separators.
  if (named) numeric = QStringLiteral("M/d/yyyy");
  return locale.toString(date, numeric);
}

QUrl AboutDialog::homePageLink() { return QUrl(homePageUrl()); }

QUrl AboutDialog::emailLink() {
  // The subject constant brings its own "?", so it can follow the address directly.
  return QUrl(QStringLiteral("mailto:") + contactAddress() + kMailSubject);
}

AboutDialog::AboutDialog(QWidget* parent, const QString& programFile) : QDialog(parent) {
  setObjectName(QStringLiteral("aboutDialog"));
  setWindowTitle(QStringLiteral("About"));
  setWindowIcon(programIcon());

  iconLabel = new QLabel(this);
  iconLabel->setObjectName(QStringLiteral("iconLabel"));
  iconLabel->setPixmap(programIcon().pixmap(32, 32));
  iconLabel->setFixedSize(32, 32);

  nameLabel = new QLabel(QStringLiteral("Scenerist"), this);
  nameLabel->setObjectName(QStringLiteral("nameLabel"));
  // Arial Black where it is installed; otherwise fontconfig's nearest heavy sans face.
  QFont heavy(QStringLiteral("Arial Black"));
  heavy.setStyleHint(QFont::SansSerif);
  heavy.setWeight(QFont::Black);
  heavy.setItalic(true);
  heavy.setPixelSize(24);
  nameLabel->setFont(heavy);
  QPalette navy = nameLabel->palette();
  navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
  nameLabel->setPalette(navy);

  versionLabel = new QLabel(QStringLiteral("v") + programVersion(), this);
  versionLabel->setObjectName(QStringLiteral("versionLabel"));
  dateLabel = new QLabel(this);
  dateLabel->setObjectName(QStringLiteral("dateLabel"));
  // Without a given file, the date is that of the running executable.
  const QFileInfo program(programFile.isEmpty() ? QCoreApplication::applicationFilePath()
                                                : programFile);
  const QDateTime modified = program.exists() ? program.lastModified() : QDateTime();
  // With no valid time the label stays empty.
  if (modified.isValid()) dateLabel->setText(shortNumericDate(modified.date()));
  copyrightLabel = new QLabel(programCopyright(), this);
  copyrightLabel->setObjectName(QStringLiteral("copyrightLabel"));
  commentsLabel = new QLabel(
      QStringLiteral("Click below to visit Scenerist home page and check for latest updates or "
                     "send feedback via email."),
      this);
  commentsLabel->setObjectName(QStringLiteral("commentsLabel"));
  commentsLabel->setWordWrap(true);
  urlLabel = makeLink(this, "urlLabel", homePageUrl());
  emailLabel = makeLink(this, "emailLabel", contactAddress());
  // QLabel has no clicked signal, so the dialog watches both links itself.
  for (QLabel* link : {urlLabel, emailLabel}) link->installEventFilter(this);

  okButton = new QPushButton(QStringLiteral("&OK"), this);
  okButton->setObjectName(QStringLiteral("okButton"));
  okButton->setDefault(true);
  okButton->setMinimumSize(75, 25);
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(12, 12, 12, 12);
  grid->setHorizontalSpacing(12);
  grid->addWidget(iconLabel, 0, 0, 2, 1, Qt::AlignTop);
  grid->addWidget(nameLabel, 0, 1);
  auto* versionRow = new QHBoxLayout;
  versionRow->addWidget(versionLabel);
  versionRow->addSpacing(12);
  versionRow->addWidget(dateLabel);
  versionRow->addStretch(1);
  grid->addLayout(versionRow, 1, 1);
  grid->addWidget(copyrightLabel, 2, 1);
  grid->addWidget(commentsLabel, 3, 0, 1, 2);
  grid->addWidget(urlLabel, 4, 0, 1, 2, Qt::AlignHCenter);
  grid->addWidget(emailLabel, 5, 0, 1, 2, Qt::AlignHCenter);
  grid->addWidget(okButton, 6, 0, 1, 2, Qt::AlignHCenter);
  grid->setColumnStretch(1, 1);

  const QSize hint = sizeHint();
  // The larger value wins in each direction: a hint of 320 by 200 gives 320 by 226, so larger
  // fonts still fit. The hint is meaningful only once the grid is filled.
  setFixedSize(std::max(kDesignedWidth, hint.width()), std::max(kDesignedHeight, hint.height()));
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  okButton->setFocus();
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
  // The type test must come first, because the cast is valid only for mouse events.
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // A link the system cannot open shows nothing; the box stays open.
    if (watched == urlLabel) QDesktopServices::openUrl(homePageLink());
    if (watched == emailLabel) QDesktopServices::openUrl(emailLink());
  }
  // The event is passed on even after a link was opened, so the label still gets its normal
  // handling.
  return QDialog::eventFilter(watched, event);
}

}  // namespace scenerist
