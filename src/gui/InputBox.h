// The input box: one line of text asked for with a caption and a prompt.
#pragma once

#include <QString>
#include <functional>

namespace scenerist {

// Shows a modal box with caption, prompt and text as its initial answer. True when the user
// confirms, with the answer in *text; false on Cancel or close, leaving *text alone.
bool inputBox(const QString& caption, const QString& prompt, QString* text);

// Tests answer input boxes without a modal loop; answers the presenter it replaces (an empty
// function means the Qt dialog).
using InputPresenter =
    std::function<bool(const QString& caption, const QString& prompt, QString* text)>;
InputPresenter setInputPresenter(InputPresenter presenter);

}  // namespace scenerist
