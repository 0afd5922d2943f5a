// The about box: its version and date texts, its links, and Enter and Esc closing it.
#include <QDesktopServices>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

#include "GuiFixture.h"
#include "ModalDialogs.h"
#include "TriggerAction.h"
#include "gui/AboutDialog.h"

namespace scenerist::test {
namespace {

// Checks the about box: its texts, its date in several locales, its links and the keys that close
// it. Dates are made repeatable by a program file with a fixed modification time and by the
// default locale, which a test sets before it builds the dialog. Links are caught by an object
// registered as Qt's URL handler, so no browser or mail program starts. The last test opens the
// box through the main window's command.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls << url; }
};

class AboutDialogTest : public GuiFixture {
 protected:
  void TearDown() override {
    // The default locale belongs to the whole process, so a test that changed it would otherwise
    // affect those that run later.
    QLocale::setDefault(QLocale::c());
    GuiFixture::TearDown();
  }
  // A program file last modified at noon on the given day.
  QString programModifiedOn(const QDate& day) {
    // The literal is split because E is a hex digit: written together, the escape would swallow
    // it.
    const QString path = makeFile("scenerist", QByteArray("\x7f"
                                                          "ELF"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    EXPECT_TRUE(file.setFileTime(QDateTime(day, QTime(12, 0)), QFileDevice::FileModificationTime));
    return path;
  }
};

TEST_F(AboutDialogTest, DateIsTheLocalesShortNumericDateWithoutLeadingZeros) {
  // Month and day are different single digits, so a swapped order or a leading zero would show.
  const QDate day(2004, 3, 7);
  const struct {
    const char* locale;
    const char* text;
  } cases[] = {
      {"en_US", "3/7/2004"}, {"C", "3/7/2004"},        {"de_DE", "7.3.2004"}, {"en_GB", "7/3/2004"},
      {"sv_SE", "2004-3-7"}, {"ko_KR", "2004. 3. 7."}, {"ja_JP", "2004/3/7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(shortNumericDate(day, QLocale(QLatin1String(c.locale))), c.text);
  }
  // Two-digit parts must come through whole.
  EXPECT_EQ(shortNumericDate(QDate(2024, 11, 25), QLocale(QStringLiteral("en_US"))), "11/25/2024");
}

TEST_F(AboutDialogTest, VersionDateAndCopyrightFromTheBuildAndTheProgramFile) {
  const QString program = programModifiedOn(QDate(2004, 3, 7));
  const struct {
    const char* locale;
    QString file;
    const char* date;
  } cases[] = {
      {"en_US", program, "3/7/2004"},
      {"de_DE", program, "7.3.2004"},
      {"en_US", dir_ + "/missing", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale + std::string(" ") + c.file.toStdString());
    // Set before the dialog is built, which is given no locale of its own.
    QLocale::setDefault(QLocale(QLatin1String(c.locale)));
    AboutDialog about(nullptr, c.file);
    EXPECT_EQ(about.versionLabel->text(), "v" SCENERIST_VERSION);
    EXPECT_EQ(about.dateLabel->text(), c.date);
    EXPECT_EQ(about.copyrightLabel->text(), SCENERIST_COPYRIGHT);
  }
  // Without a file named, the running program's own date.
  QLocale::setDefault(QLocale(QStringLiteral("en_US")));
  AboutDialog about;
  EXPECT_EQ(
      about.dateLabel->text(),
      shortNumericDate(QFileInfo(QCoreApplication::applicationFilePath()).lastModified().date()));
  EXPECT_EQ(about.windowTitle(), "About");
  EXPECT_EQ(about.nameLabel->text(), "Scenerist");
  EXPECT_GE(about.width(), 298);
  EXPECT_GE(about.height(), 226);
  // Arial Black where installed, otherwise a heavy face fontconfig finds.
  EXPECT_GE(QFontInfo(about.nameLabel->font()).weight(), int(QFont::Bold));
  EXPECT_EQ(about.nameLabel->palette().color(QPalette::WindowText), QColor(0, 0, 128));
}

// The links name the home page and the address the build was given, and open them.
TEST_F(AboutDialogTest, LinksOpenTheHomePageAndAMailWithTheFixedSubject) {
  AboutDialog about;
  EXPECT_EQ(about.urlLabel->text(), SCENERIST_HOMEPAGE);
  EXPECT_EQ(about.emailLabel->text(), SCENERIST_CONTACT);
  about.show();
  UrlRecorder recorder;
  const QUrl home(QStringLiteral(SCENERIST_HOMEPAGE));
  // Qt calls the handler's slot by its name, which is why UrlRecorder needs Q_OBJECT and a slot
  // called open taking a QUrl.
  QDesktopServices::setUrlHandler(home.scheme(), &recorder, "open");
  QDesktopServices::setUrlHandler("mailto", &recorder, "open");
  QTest::mouseClick(about.urlLabel, Qt::LeftButton);
  QTest::mouseClick(about.emailLabel, Qt::LeftButton);
  // A click on a label that is no link: three clicks must leave two recorded addresses.
  QTest::mouseClick(about.copyrightLabel, Qt::LeftButton);
  // The handlers point at a local object, so they are removed before it goes out of scope.
  QDesktopServices::unsetUrlHandler(home.scheme());
  QDesktopServices::unsetUrlHandler("mailto");
  ASSERT_EQ(recorder.urls.size(), 2);
  EXPECT_EQ(recorder.urls[0], home);
  const QUrl mail = recorder.urls[1];
  EXPECT_EQ(mail.scheme(), "mailto");
  EXPECT_EQ(mail.path(), SCENERIST_CONTACT);
  EXPECT_EQ(QUrlQuery(mail).queryItemValue("Subject", QUrl::FullyDecoded), "Scenerist v1.0");
  EXPECT_TRUE(about.isVisible());
}

// The window's About command runs the box modally; Enter and Esc both close it as OK.
TEST_F(AboutDialogTest, EnterAndEscCloseTheBoxOpenedByTheCommand) {
  MainWindow& form = mainWindow(false);
  // Return and the keypad's Enter are separate keys in Qt, so both are tried.
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    SCOPED_TRACE(key);
    bool ran = false;
    // A QPointer turns null when its object is destroyed, which the last check of the loop relies
    // on.
    QPointer<AboutDialog> shown;
    // Queued before the command is triggered, because the trigger does not return until the modal
    // box has closed.
    onNextModal([&](QWidget* modal) {
      shown = qobject_cast<AboutDialog*>(modal);
      ASSERT_NE(shown, nullptr);
      ran = true;
      EXPECT_TRUE(shown->okButton->isDefault());
      EXPECT_EQ(shown->focusWidget(), shown->okButton);
      QTest::keyClick(shown->focusWidget(), key);
      EXPECT_FALSE(shown->isVisible());
      // Esc rejects a plain QDialog, so getting Accepted for it takes handling of the dialog's
      // own.
      EXPECT_EQ(shown->result(), QDialog::Accepted);
    });
    triggerAction(form, "actionAbout");
    EXPECT_TRUE(ran);
    EXPECT_EQ(shown, nullptr);  // destroyed once closed
  }
}

}  // namespace
}  // namespace scenerist::test

#include "AboutDialogTest.moc"
