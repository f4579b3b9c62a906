/*
 * Draws 8192 random lower-case words of 1 to 9 letters from a seeded generator, then joins picks
 * from them with punctuation, spaces and line breaks until the length is reached.
 */
#include "helpers/made_up_text.h"

#include <random>
#include <vector>

std::string MadeUpText(size_t length, uint32_t seed) {
  constexpr uint32_t kWords = 8192;
  std::mt19937 random(seed);
  std::vector<std::string> words(kWords);
  for (std::string& word : words) {
    const uint32_t letters = 1 + random() % 4 + random() % 6;
    for (uint32_t i = 0; i < letters; ++i) word += static_cast<char>('a' + random() % 26);
  }
  std::string text;
  text.reserve(length + 16);
  size_t lineStart = 0;
  while (text.size() < length) {
    // The product of two uniform picks favours the low indexes, as word frequencies do.
    text += words[static_cast<uint64_t>(random() % kWords) * (random() % kWords) / kWords];
    if (random() % 11 == 0) text += random() % 3 == 0 ? "," : ".";
    // The check follows a whole word, so a line may run somewhat past 72 characters.
    if (text.size() - lineStart > 72) {
      text += '\n';
      lineStart = text.size();
    } else {
      text += ' ';
    }
  }
  text.resize(length);
  return text;
}
