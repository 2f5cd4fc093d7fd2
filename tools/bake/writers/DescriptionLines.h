// The baker's line-based source descriptions: '#' starts a comment, blank lines are skipped,
// and each remaining line comes out as its first word and a stream over the rest.
#pragma once
#include <sstream>
#include <string>

namespace bake {

class DescriptionLines {
 public:
  explicit DescriptionLines(const std::string& text) : m_lines(text) {}
  // The next line that has a word; false at the end of the text.
  bool Next(std::string* word, std::istringstream* rest) {
    std::string line;
    while (std::getline(m_lines, line)) {
      ++m_number;
      const size_t hash = line.find('#');
      if (hash != std::string::npos) line.resize(hash);
      rest->clear();
      rest->str(line);
      if (*rest >> *word) return true;
    }
    return false;
  }
  // The 1-based number of the line last returned.
  int Number() const { return m_number; }

 private:
  std::istringstream m_lines;
  int m_number = 0;
};

}  // namespace bake
