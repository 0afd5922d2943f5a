// Opening a help page in the desktop's browser, and saying where the page is when that fails.
#pragma once

#include <QString>
#include <functional>

class QObject;

namespace scenerist {

// The words shown when no browser could show page, naming the page.
QString helpNotOpenedText(const QString& page);

// Opens page, an installed HTML file, through the desktop's opener (xdg-open, else whatever
// Qt finds). When no opener exists, it cannot start, or it ends reporting a failure,
// report gets helpNotOpenedText, possibly later from the event loop while owner lives. A
// missing page opens nothing and reports nothing.
void openHelpPage(const QString& page, QObject* owner,
                  const std::function<void(const QString&)>& report);

}  // namespace scenerist
