// Splitting a stored text into fields by the comma-text rules.
#pragma once

#include <QString>
#include <QStringList>

namespace scenerist {

// Splits text into fields. Characters with codes 1 to 32 around fields are skipped. A field that
// opens with a double quote runs to the next quote that is not doubled ("" stands for "), or to
// the end; any other field runs to the next comma or blank. Fields are separated by a comma or
// by blanks alone; a comma as the very last character adds one empty field. An empty or blank
// text gives no field.
QStringList splitCommaText(const QString& text);

}  // namespace scenerist
