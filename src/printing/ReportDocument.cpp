// The intermediate file's format: a tag, the geometry, then each page's items.
#include "printing/ReportDocument.h"

#include <QDataStream>
#include <QIODevice>
#include <stdexcept>

namespace scenerist::printing {

namespace {

// Saves a report to a device and reads it back as a QDataStream with a fixed order of fields. A
// byte before each item tells a text (0) from a picture (1). saveDocument with writeFont and
// writeImage mirrors loadDocument with readFont and readImage, so a field added on one side needs
// the same place on the other, and a new kVersion so that older files are refused. Both sides set
// the same stream version, which keeps Qt's encoding of strings and numbers alike.
constexpr quint32 kMagic = 0x53525054;  // "SRPT"
constexpr quint32 kVersion = 1;

void writeFont(QDataStream& out, const ReportFont& font) {
  out << font.family << font.pointSize << font.bold;
}

ReportFont readFont(QDataStream& in) {
  ReportFont font;
  in >> font.family >> font.pointSize >> font.bold;
  return font;
}

void writeImage(QDataStream& out, const QImage& image) {
  // Only the two 32-bit formats are stored, so a row is exactly width * 4 bytes without padding.
  // Other formats are converted, to ARGB32 if they have an alpha channel and to RGB32 if not.
  const QImage pixels = image.isNull() || image.format() == QImage::Format_ARGB32 ||
                                image.format() == QImage::Format_RGB32
                            ? image
                            : image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                            : QImage::Format_RGB32);
  // A null image goes out as 0 by 0 with no rows, and readImage turns that back into a null image.
  out << qint32(pixels.width()) << qint32(pixels.height()) << qint32(pixels.format());
  for (int y = 0; y < pixels.height(); ++y) {
    // Raw data keeps the machine's own byte order, unlike the << operators, so writer and reader
    // must share it.
    out.writeRawData(reinterpret_cast<const char*>(pixels.constScanLine(y)),
                     static_cast<int>(pixels.width() * 4));
  }
}

QImage readImage(QDataStream& in) {
  qint32 width = 0, height = 0, format = 0;
  in >> width >> height >> format;
  // Reads past the end of the stream give 0, so a cut file also ends up here; the status check in
  // loadDocument then reports it.
  if (width <= 0 || height <= 0) return {};
  // Must precede the cast and the row loop, which counts on 4 bytes a pixel.
  if (format != QImage::Format_ARGB32 && format != QImage::Format_RGB32) {
    throw std::runtime_error("The report's intermediate file is damaged");
  }
  QImage image(width, height, static_cast<QImage::Format>(format));
  if (image.isNull()) throw std::runtime_error("Not enough memory for a report picture");
  for (int y = 0; y < height; ++y) {
    if (in.readRawData(reinterpret_cast<char*>(image.scanLine(y)), width * 4) != width * 4) {
      throw std::runtime_error("The report's intermediate file is damaged");
    }
  }
  return image;
}

}  // namespace

void saveDocument(const ReportDocument& document, QIODevice& device) {
  QDataStream out(&device);
  out.setVersion(QDataStream::Qt_6_4);
  const PageGeometry& page = document.page;
  out << kMagic << kVersion << page.width << page.height << page.left << page.top << page.right
      << page.bottom << document.xdpi << document.ydpi << quint32(document.pages.size());
  for (const ReportPage& p : document.pages) {
    out << quint32(p.items.size());
    for (const ReportItem& item : p.items) {
      if (const auto* text = std::get_if<TextItem>(&item)) {
        // Anchor and align are stored as their enum numbers, so reordering those enums changes the
        // meaning of saved files.
        out << quint8(0) << text->x << text->y << quint8(text->anchor) << quint8(text->align)
            << text->text;
        writeFont(out, text->font);
      } else {
        const auto& picture = std::get<PictureItem>(item);
        out << quint8(1) << picture.rect.x << picture.rect.y << picture.rect.width
            << picture.rect.height;
        writeImage(out, picture.image);
      }
    }
  }
  // The stream keeps its first error, so one check covers all the writes above.
  if (out.status() != QDataStream::Ok) {
    throw std::runtime_error("Could not write the report's intermediate file");
  }
}

ReportDocument loadDocument(QIODevice& device) {
  QDataStream in(&device);
  in.setVersion(QDataStream::Qt_6_4);
  quint32 magic = 0, version = 0, pageCount = 0;
  in >> magic >> version;
  if (magic != kMagic || version != kVersion) {
    throw std::runtime_error("The report's intermediate file is damaged");
  }
  ReportDocument document;
  PageGeometry& page = document.page;
  in >> page.width >> page.height >> page.left >> page.top >> page.right >> page.bottom >>
      document.xdpi >> document.ydpi >> pageCount;
  // Both loops watch the status, so a damaged count in the billions stops where the data ends
  // instead of piling up empty items.
  for (quint32 i = 0; i < pageCount && in.status() == QDataStream::Ok; ++i) {
    ReportPage p;
    quint32 itemCount = 0;
    in >> itemCount;
    for (quint32 j = 0; j < itemCount && in.status() == QDataStream::Ok; ++j) {
      quint8 kind = 0;
      in >> kind;
      if (kind == 0) {
        TextItem text;
        quint8 anchor = 0, align = 0;
        in >> text.x >> text.y >> anchor >> align >> text.text;
        text.anchor = static_cast<TextItem::Anchor>(anchor);
        text.align = static_cast<TextItem::Align>(align);
        text.font = readFont(in);
        p.items.emplace_back(std::move(text));
      } else {
        PictureItem picture;
        in >> picture.rect.x >> picture.rect.y >> picture.rect.width >> picture.rect.height;
        picture.image = readImage(in);
        p.items.emplace_back(std::move(picture));
      }
    }
    document.pages.push_back(std::move(p));
  }
  // After a short read the last page may hold half-read items, so the whole document is given up.
  if (in.status() != QDataStream::Ok) {
    throw std::runtime_error("The report's intermediate file is damaged");
  }
  return document;
}

}  // namespace scenerist::printing
