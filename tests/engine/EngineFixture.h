// A fresh registry store file for each engine test, installed as the default store.
#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>

#include "support/TestEnv.h"
#include "system/Registry.h"

// Readable strings in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace scenerist::test {

class EngineFixture : public testing::Test {
 protected:
  void SetUp() override {
    storePath_ = QString::fromStdString(MakeTempDir("store")) + QStringLiteral("/registry.db");
    store_ = std::make_unique<RegistryStore>(storePath_);
    RegistryStore::SetDefault(store_.get());
  }
  void TearDown() override {
    RegistryStore::SetDefault(nullptr);
    store_.reset();
  }

  // Writes string values into a key, creating it, in the order given.
  void WriteStrings(const QString& key, const QList<QPair<QString, QString>>& values) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    for (const auto& v : values) reg.WriteString(v.first, v.second);
  }
  QStringList ValueNames(const QString& key) {
    TRegistry reg;
    return reg.OpenKeyReadOnly(key) ? reg.GetValueNames() : QStringList();
  }
  QString ReadString(const QString& key, const QString& name) {
    TRegistry reg;
    return reg.OpenKeyReadOnly(key) ? reg.ReadString(name) : QStringLiteral("<no key>");
  }
  bool KeyExists(const QString& key) {
    TRegistry reg;
    return reg.OpenKeyReadOnly(key);
  }

  QString storePath_;
  std::unique_ptr<RegistryStore> store_;
};

}  // namespace scenerist::test
