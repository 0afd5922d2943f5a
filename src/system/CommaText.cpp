// Splitting a stored text into fields by the comma-text rules.
#include "system/CommaText.h"

namespace scenerist {
namespace {

bool isBlank(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }

void skipBlanks(const QString& text, qsizetype& i) {
  while (i < text.size() && isBlank(text[i])) ++i;
}

// The field whose opening quote is at i: up to the next quote that is not doubled ("" stands
// for one), or to the end of the text. Leaves i after the closing quote.
QString quotedField(const QString& text, qsizetype& i) {
  const qsizetype n = text.size();
  ++i;
  QString field;
  for (bool first = true;; first = false) {
    const qsizetype quote = text.indexOf(u'"', i);
    const qsizetype end = quote < 0 ? n : quote;
    const bool doubled = quote >= 0 && quote + 1 < n && text[quote + 1] == u'"';
    if (!doubled) {
      // Most fields hold no doubled quote: one copy of exactly their size.
      if (first) {
        field = text.mid(i, end - i);
      } else {
        field += QStringView(text).sliced(i, end - i);
      }
      i = quote < 0 ? n : quote + 1;
      return field;
    }
    field += QStringView(text).sliced(i, end - i);
    field += u'"';
    i = quote + 2;
  }
}

}  // namespace

QStringList splitCommaText(const QString& text) {
  QStringList fields;
  const qsizetype n = text.size();
  qsizetype i = 0;
  skipBlanks(text, i);
  while (i < n) {
    if (text[i] == u'"') {
      fields.append(quotedField(text, i));
    } else {
      const qsizetype start = i;
      while (i < n && text[i] != u',' && !isBlank(text[i])) ++i;
      fields.append(text.mid(start, i - start));
    }
    skipBlanks(text, i);
    if (i < n && text[i] == u',') {
      ++i;
      if (i == n) fields.append(QString());
      skipBlanks(text, i);
    }
  }
  return fields;
}

}  // namespace scenerist
