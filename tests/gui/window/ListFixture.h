// The main window fixture with scripted answers to questions and input boxes, and reads of the
// stored lists through the store itself.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <deque>
#include <optional>

#include "GuiFixture.h"
#include "gui/ImagePreview.h"
#include "gui/InputBox.h"
#include "system/CommaText.h"

namespace scenerist::test {

class ListFixture : public GuiFixture {
 protected:
  struct Prompt {
    QString caption;
    QString prompt;
    QString initial;
  };

  void SetUp() override {
    GuiFixture::SetUp();
    presenter_.setBoxHandler([this](const QString& text, MessageKind kind) {
      messages_ << text;
      if (kind != MessageKind::Confirmation) return MessageResult::Ok;
      if (answers_.empty()) return answer_;
      const MessageResult a = answers_.front();
      answers_.pop_front();
      return a;
    });
    presenter_.setInputHandler(
        [this](const QString& caption, const QString& prompt, QString* text) {
          prompts_.push_back({caption, prompt, *text});
          if (typed_.empty()) return false;
          const std::optional<QString> answer = typed_.front();
          typed_.pop_front();
          if (!answer) return false;
          *text = *answer;
          return true;
        });
  }

  // Stores a named list of paths (placements: Fit, 7, 9) without making it current.
  void storeList(const QString& name, const QStringList& paths) {
    RegistryKey reg(*store_);
    ASSERT_TRUE(reg.openKey(QStringLiteral("Software\\Scenerist\\Wallpapers\\") + name, true));
    for (int i = 0; i < paths.size(); ++i)
      reg.writeString(QStringLiteral("File%1").arg(i, 7, 10, QLatin1Char('0')),
                      formatItemValue({paths[i], {WallpaperStyle::Fit, 7, 9}}));
  }
  // The stored named lists as the store spells them, sorted.
  QStringList storedLists() {
    RegistryKey reg(*store_);
    QStringList names;
    if (reg.openKeyReadOnly(QStringLiteral("Software\\Scenerist\\Wallpapers")))
      names = reg.getKeyNames();
    names.sort();
    return names;
  }
  // The paths a stored named list holds, in order.
  QStringList storedPaths(const QString& name) {
    RegistryKey reg(*store_);
    QStringList paths;
    if (!reg.openKeyReadOnly(QStringLiteral("Software\\Scenerist\\Wallpapers"))) return paths;
    for (const auto& [value, text] : reg.readSectionStrings(name))
      paths << splitCommaText(text).value(0);
    return paths;
  }
  QString storedListName() { return readStoredWallpaperState(*store_).currentListName; }

  QStringList enginePaths() const {
    QStringList paths;
    for (const WallpaperItem& item : engine_->items()) paths << item.path;
    return paths;
  }
  QList<int> selectedRows(const MainWindow& form) const {
    QList<int> rows;
    for (const QModelIndex& i :
         child<WallpaperListView>(form, "wallpaperList")->selectionModel()->selectedIndexes())
      rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  QStringList rowTexts(const MainWindow& form) const {
    QStringList rows;
    auto* model = child<WallpaperListView>(form, "wallpaperList")->model();
    for (int i = 0; i < model->rowCount(); ++i) rows << model->index(i, 0).data().toString();
    return rows;
  }
  bool enabled(const MainWindow& form, const char* action) const {
    return form.findChild<QAction*>(QLatin1String(action))->isEnabled();
  }
  // Captions of a lists menu as shown ('&&' is one '&') with the checked ones marked by '*'.
  static QStringList menuItems(const QMenu* menu) {
    QStringList items;
    for (const QAction* a : menu->actions()) {
      QString caption = a->text();
      caption.replace(QStringLiteral("&&"), QStringLiteral("&"));
      items << (a->isChecked() ? u'*' + caption : caption);
    }
    return items;
  }

  std::deque<MessageResult> answers_;         // confirmation answers, then answer_
  std::deque<std::optional<QString>> typed_;  // input box answers; nullopt cancels
  std::vector<Prompt> prompts_;
};

}  // namespace scenerist::test
