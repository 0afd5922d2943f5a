// The thumbnails sheet as the page drives it, timed: make photo-like inputs, load a list of
// them into the sheet (cold or warm cache), and scroll a loaded sheet from end to end.
//
//   thumbnails_bench make DIR COUNT WIDTH HEIGHT   a few JPEGs, then COUNT names linked to them
//   thumbnails_bench load DIR [scroll]             the sheet of DIR's files; with scroll, also
//                                                  scrolled from top to bottom and back
// XDG_CACHE_HOME names the cache; QT_QPA_PLATFORM=offscreen is set unless given.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "gui/ThumbnailModel.h"
#include "gui/ThumbnailsView.h"

using namespace scenerist;

namespace {

double residentMiB() {
  QFile statm("/proc/self/statm");
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

// Processor time of the whole process (all threads), user and system.
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Processor time of the calling thread alone: what the user-interface thread itself spent,
// whatever else the machine runs.
qint64 threadCpuMicroseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Gradients, shapes and noise: compresses about as a photograph does.
QImage photoLike(int width, int height, quint32 seed) {
  QImage image(width, height, QImage::Format_RGB32);
  QRandomGenerator random(seed);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, 0, height);
  sky.setColorAt(0, QColor::fromHsv(int(random.bounded(360)), 120, 230));
  sky.setColorAt(1, QColor::fromHsv(int(random.bounded(360)), 160, 90));
  painter.fillRect(image.rect(), sky);
  painter.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 300; ++i) {
    painter.setBrush(QColor::fromHsv(int(random.bounded(360)), int(random.bounded(256)),
                                     int(random.bounded(256)), 140));
    painter.setPen(Qt::NoPen);
    const int size = int(random.bounded(width / 4)) + 8;
    painter.drawEllipse(int(random.bounded(width)), int(random.bounded(height)), size, size);
  }
  painter.end();
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int n = int(random.bounded(24)) - 12;
      const QRgb p = row[x];
      row[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                    std::clamp(qBlue(p) + n, 0, 255));
    }
  }
  return image;
}

int make(const QString& dir, int count, int width, int height) {
  QDir().mkpath(dir + "/originals");
  QStringList originals;
  for (int i = 0; i < 4; ++i) {
    originals << dir + QString("/originals/photo%1.jpg").arg(i);
    if (!photoLike(width, height, 17 + i).save(originals.last(), "JPEG", 90)) return 1;
  }
  // Names linked to the few files: each is a file of its own to the cache (its own URI).
  for (int i = 0; i < count; ++i) {
    const QString name = dir + QString("/img%1.jpg").arg(i, 5, 10, QChar('0'));
    QFile::remove(name);
    if (::link(QFile::encodeName(originals[i % 4]).constData(),
               QFile::encodeName(name).constData()))
      return 1;
  }
  return 0;
}

int load(const QString& dir, bool scroll) {
  QStringList paths;
  for (const QString& name : QDir(dir).entryList({"*.jpg"}, QDir::Files, QDir::Name))
    paths << dir + u'/' + name;
  ThumbnailModel model(ThumbnailCache::forUser("bench"));
  ThumbnailsView view;
  view.setModel(&model);
  view.resize(900, 700);
  view.show();
  QCoreApplication::processEvents();
  const double before = residentMiB();

  // The longest the user-interface thread went without running its timers. Wall time includes
  // waiting for a core on a busy machine; the thread's own processor time between two ticks is
  // the work that held it.
  QElapsedTimer sinceTick;
  qint64 longestGap = 0;
  qint64 lastCpu = threadCpuMicroseconds();
  qint64 longestWork = 0;
  QTimer ticker;
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longestGap = std::max(longestGap, sinceTick.restart());
    const qint64 now = threadCpuMicroseconds();
    longestWork = std::max(longestWork, now - lastCpu);
    lastCpu = now;
  });

  QElapsedTimer clock;
  const double cpuBefore = cpuSeconds();
  clock.start();
  sinceTick.start();
  lastCpu = threadCpuMicroseconds();
  ticker.start();
  model.load(paths);
  while (model.loading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const qint64 loadMs = clock.elapsed();
  ticker.stop();
  std::printf(
      "sheet of %lld: %lld ms (cpu %.2f s), %d rows, longest block %lld ms (its own work %.1f "
      "ms), RSS %+.0f MiB\n",
      static_cast<long long>(paths.size()), static_cast<long long>(loadMs),
      cpuSeconds() - cpuBefore, model.rowCount(), static_cast<long long>(longestGap),
      double(longestWork) / 1000.0, residentMiB() - before);
  if (!scroll) return 0;

  // A page at a time down to the end and back, each step painted before the next.
  QScrollBar* bar = view.verticalScrollBar();
  qint64 worstStep = 0;
  qint64 worstStepWork = 0;
  longestGap = 0;
  longestWork = 0;
  lastCpu = threadCpuMicroseconds();
  int steps = 0;
  sinceTick.restart();
  ticker.start();
  clock.restart();
  for (int pass = 0; pass < 2; ++pass) {
    for (int value = pass ? bar->maximum() : 0; pass ? value >= 0 : value <= bar->maximum();
         value += pass ? -bar->pageStep() : bar->pageStep()) {
      QElapsedTimer step;
      step.start();
      const qint64 stepCpu = threadCpuMicroseconds();
      bar->setValue(value);
      view.viewport()->repaint();
      QCoreApplication::processEvents();
      worstStep = std::max(worstStep, step.elapsed());
      worstStepWork = std::max(worstStepWork, threadCpuMicroseconds() - stepCpu);
      ++steps;
    }
  }
  ticker.stop();
  // Answers for the rows last shown still come in: let them, then count the memory.
  while (model.thumbnailer().outstanding() > 0) QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  std::printf(
      "scrolled %d pages in %lld ms: slowest step %lld ms (its own work %.1f ms), longest "
      "block %lld ms (its own work %.1f ms), RSS %+.0f MiB over the empty sheet\n",
      steps, static_cast<long long>(clock.elapsed()), static_cast<long long>(worstStep),
      double(worstStepWork) / 1000.0, static_cast<long long>(longestGap),
      double(longestWork) / 1000.0, residentMiB() - before);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() >= 6 && args[1] == "make")
    return make(args[2], args[3].toInt(), args[4].toInt(), args[5].toInt());
  if (args.size() >= 3 && args[1] == "load") return load(args[2], args.size() > 3);
  std::fprintf(stderr, "usage: thumbnails_bench make DIR COUNT WIDTH HEIGHT | load DIR [scroll]\n");
  return 2;
}
