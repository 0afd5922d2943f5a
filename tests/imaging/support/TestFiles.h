// Reading, writing and naming the files of the codec tests.
#pragma once

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/ImageReader.h"
#include "support/TestEnv.h"

namespace scenerist::test {

inline std::vector<uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string writeTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = makeTempDir() + "/" + name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The error a file's reading raises, or nothing when it reads.
inline std::string errorOf(const std::string& path) {
  try {
    imaging::readImage(path);
  } catch (const imaging::ImageError& e) {
    return e.what();
  }
  return "";
}

// A file name as a test name: anything but letters and digits becomes '_'.
inline std::string testName(std::string name) {
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

inline void putLe32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

}  // namespace scenerist::test
