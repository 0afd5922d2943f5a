// Reading and writing the dialogs' kept values.
#include "session/DialogMemory.h"

#include <exception>

#include "system/Registry.h"

namespace scenerist {

// Keeps the dialogs' small values as strings under one registry key that each call opens anew:
// reading opens it read-only, writing creates it when it is missing, and an exception from the
// store ends either call quietly.
QString rememberedValue(RegistryStore& store, const char* name) {
  try {
    RegistryKey reg(store);
    if (reg.openKeyReadOnly(QLatin1String(kDialogsKey))) return reg.readString(QLatin1String(name));
  } catch (const std::exception&) {
  }
  return {};
}

void rememberValue(RegistryStore& store, const char* name, const QString& value) {
  try {
    RegistryKey reg(store);
    if (reg.openKey(QLatin1String(kDialogsKey), true)) reg.writeString(QLatin1String(name), value);
  } catch (const std::exception&) {
  }
}

}  // namespace scenerist
