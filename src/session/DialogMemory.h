// What the dialogs keep from one use to the next: a few values in a key of their own beside
// the options, so that the options record and its reading order stay as they are.
#pragma once

#include <QString>

namespace scenerist {

class RegistryStore;

inline constexpr const char* kDialogsKey = "Software\\Scenerist\\Dialogs";

// The names of the values kept.
inline constexpr const char* kAddDialogFolder = "AddDialogFolder";
inline constexpr const char* kAddSubfolders = "AddSubfolders";
inline constexpr const char* kReportDestination = "ReportDestination";
inline constexpr const char* kReportFileType = "ReportFileType";

// The value kept under name; empty when none is or the store cannot be read.
QString rememberedValue(RegistryStore& store, const char* name);
// Keeps value under name; a store that cannot be written forgets it, without a word.
void rememberValue(RegistryStore& store, const char* name, const QString& value);

}  // namespace scenerist
