// The main of the window benchmarks: a private HOME and XDG folders, the offscreen platform.
#pragma once

#include <QString>

// The private folder the benchmarks keep their stores and files in.
const QString& benchDir();
