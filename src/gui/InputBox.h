// The input box: one line of text asked for with a caption and a prompt.
#pragma once

#include <QString>

namespace scenerist {

// Shows a modal box with caption, prompt and text as its initial answer. True when the user
// confirms, with the answer in *text; false on Cancel or close, leaving *text alone.
bool inputBox(const QString& caption, const QString& prompt, QString* text);

}  // namespace scenerist
