// Inputs for whole-program tests: words and numbers that compress well and code at about a
// megabyte a second, and bytes that do not compress at all; the same for the same seed.
#pragma once

#include <cstdint>
#include <random>
#include <string>

inline std::string SampleText(size_t length, uint32_t seed) {
  static const char* const kWords[] = {"model ", "context ", "escape ", "order ", "run ", "symbol ", "byte "};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < length) {
    text += kWords[random() % 7];
    text += std::to_string(random() % 100000);
    text += random() % 9 == 0 ? "\n" : " ";
  }
  text.resize(length);
  return text;
}

inline std::string SampleRandomBytes(size_t length, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(length, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}
