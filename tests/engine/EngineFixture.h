// A fresh registry store file for each engine test.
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
    storePath_ = QString::fromStdString(makeTempDir("store")) + QStringLiteral("/registry.db");
    store_ = std::make_unique<RegistryStore>(storePath_);
  }
  void TearDown() override { store_.reset(); }

  // Writes string values into a key, creating it, in the order given.
  void writeStrings(const QString& key, const QList<QPair<QString, QString>>& values) {
    RegistryKey reg(*store_);
    ASSERT_TRUE(reg.openKey(key, true));
    for (const auto& v : values) reg.writeString(v.first, v.second);
  }
  QStringList valueNames(const QString& key) {
    RegistryKey reg(*store_);
    return reg.openKeyReadOnly(key) ? reg.getValueNames() : QStringList();
  }
  QString readString(const QString& key, const QString& name) {
    RegistryKey reg(*store_);
    return reg.openKeyReadOnly(key) ? reg.readString(name) : QStringLiteral("<no key>");
  }
  bool keyExists(const QString& key) {
    RegistryKey reg(*store_);
    return reg.openKeyReadOnly(key);
  }

  QString storePath_;
  std::unique_ptr<RegistryStore> store_;
};

}  // namespace scenerist::test
