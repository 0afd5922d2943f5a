// Splitting a stored text into fields by the comma-text rules.
#include "system/CommaText.h"

namespace scenerist {
namespace {

bool IsBlank(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }

}  // namespace

QStringList SplitCommaText(const QString& text) {
  QStringList fields;
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n && IsBlank(text[i])) ++i;
  while (i < n) {
    if (text[i] == u'"') {
      QString field;
      ++i;
      while (i < n) {
        if (text[i] == u'"') {
          if (i + 1 < n && text[i + 1] == u'"') {
            field += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        // Copy the run up to the next quote in one go; paths are long, quotes rare.
        const qsizetype quote = text.indexOf(u'"', i);
        const qsizetype end = quote < 0 ? n : quote;
        field += QStringView(text).mid(i, end - i);
        i = end;
      }
      fields.append(field);
    } else {
      const qsizetype start = i;
      while (i < n && text[i] != u',' && !IsBlank(text[i])) ++i;
      fields.append(text.mid(start, i - start));
    }
    while (i < n && IsBlank(text[i])) ++i;
    if (i < n && text[i] == u',') {
      ++i;
      if (i == n) fields.append(QString());
      while (i < n && IsBlank(text[i])) ++i;
    }
  }
  return fields;
}

}  // namespace scenerist
