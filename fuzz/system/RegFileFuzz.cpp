// Fuzzes the .reg parser: never crashes, and what it accepts writes back to the same sections.
#include <QByteArray>
#include <cstdint>

#include "system/RegFile.h"

namespace {

bool holdsNul(const QList<scenerist::regfile::RegSection>& sections) {
  for (const auto& s : sections) {
    for (const auto& v : s.values) {
      if (v.text.contains(QChar(0))) return true;  // trailing NULs are dropped as regedit does
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace scenerist::regfile;
  const ParseResult first =
      parse(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  if (!first.ok()) {
    if (first.errorLine <= 0 || !first.sections.isEmpty()) __builtin_trap();
    return 0;
  }
  // UTF-16 keeps every code unit, so the comparison sees the parser's own work only.
  const ParseResult again = parse(write(first.sections, Encoding::Utf16));
  if (!again.ok()) __builtin_trap();
  if (!holdsNul(first.sections) && again.sections != first.sections) __builtin_trap();
  return 0;
}
