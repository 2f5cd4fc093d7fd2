// The vCard address book.
#include "online/kinnet/AddressBook.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "host/Paths.h"

namespace kinnet {

namespace {
// Bounds on what a contacts file can make the parser hold; the line and file limits count bytes.
constexpr size_t kMaxPeople = 10000;
constexpr size_t kMaxAddresses = 64;
constexpr size_t kMaxLine = 4096;
constexpr size_t kMaxFile = 16 << 20;

std::string Upper(std::string s) {
  // The cast matters: toupper is undefined for the negative values a plain char can hold.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A vCard value: "\," "\;" "\\" and "\n" unescaped.
std::string Unescape(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept as it is.
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char c = value[++i];
      out += (c == 'n' || c == 'N') ? '\n' : c;
    } else {
      out += value[i];
    }
  }
  return out;
}

// The components of a structured value at unescaped ';'.
std::vector<std::string> Components(const std::string& value) {
  // Starts with one part, so even an empty value yields one empty component.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      // The escape pair is kept whole here and decoded once after the split, so "a\;b;c" gives
      // "a;b" and "c".
      parts.back() += value.substr(i, 2);
      ++i;
    } else if (value[i] == ';') {
      parts.emplace_back();
    } else {
      parts.back() += value[i];
    }
  }
  for (auto& p : parts) p = Unescape(p);
  return parts;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  // An all-blank text becomes empty, which lets the callers skip blank addresses and numbers.
  if (a == std::string::npos) return std::string();
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}
}  // namespace

// Works in two passes: folded lines are joined first, then a small state machine collects
// properties between BEGIN and END. Only a card that reaches its END is returned.
std::vector<AddressBookPerson> ParseVCards(const std::string& text) {
  // Unfold: a line that begins with a blank continues the one before.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty()) {
      // Only the one folding blank is removed; further blanks belong to the value. The size is
      // tested before appending, so a joined line can exceed kMaxLine by less than one more line.
      if (lines.back().size() < kMaxLine) lines.back() += line.substr(1);
    } else {
      lines.push_back(line);
    }
  }
  std::vector<AddressBookPerson> people;
  AddressBookPerson person;
  bool inCard = false, haveN = false;
  std::string fullName;
  for (const std::string& line : lines) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = Upper(line.substr(0, colon));
    const std::string value = line.substr(colon + 1);
    // Parameters go before the group prefix, so a dot inside a parameter is not taken for the
    // prefix: "ITEM1.EMAIL;TYPE=WORK" becomes "ITEM1.EMAIL", then "EMAIL".
    if (const size_t semi = name.find(';'); semi != std::string::npos) name.resize(semi);
    if (const size_t dot = name.find('.'); dot != std::string::npos) name = name.substr(dot + 1);  // item1.EMAIL
    // Tested before inCard so that it can open a card; a BEGIN inside an unfinished card discards
    // what was collected.
    if (name == "BEGIN" && Upper(Trim(value)) == "VCARD") {
      person = AddressBookPerson();
      inCard = true;
      haveN = false;
      fullName.clear();
    } else if (!inCard) {
      continue;
    } else if (name == "END" && Upper(Trim(value)) == "VCARD") {
      // Decided at END because FN may come before or after N. "Ana Maria Silva" splits into "Ana
      // Maria" and "Silva".
      if (!haveN && !fullName.empty()) {
        // Only a formatted name: its last word is the last name.
        const size_t space = fullName.rfind(' ');
        if (space == std::string::npos) person.firstName = fullName;
        else person.firstName = fullName.substr(0, space), person.lastName = fullName.substr(space + 1);
      }
      if (people.size() < kMaxPeople) people.push_back(person);
      inCard = false;
    } else if (name == "N") {
      const auto parts = Components(value);
      person.lastName = Trim(parts.size() > 0 ? parts[0] : "");
      person.firstName = Trim(parts.size() > 1 ? parts[1] : "");
      // An N with both names blank, such as "N:;;;;", does not count, so FN can still supply the
      // name.
      haveN = !person.lastName.empty() || !person.firstName.empty();
    } else if (name == "FN") {
      fullName = Trim(Unescape(value));
    } else if (name == "EMAIL") {
      const std::string mail = Trim(Unescape(value));
      if (!mail.empty() && person.emails.size() < kMaxAddresses) person.emails.push_back(mail);
    } else if (name == "TEL") {
      const std::string tel = Trim(Unescape(value));
      if (!tel.empty() && person.phones.size() < kMaxAddresses) person.phones.push_back(tel);
    }
  }
  return people;
}

std::string DisplayName(const AddressBookPerson& person) {
  std::string name;
  // The space stays even without a last name, so only a person with neither name gets "No Name".
  if (!person.firstName.empty()) name = person.firstName + " ";
  name += person.lastName;
  return name.empty() ? "No Name" : name;
}

// Makes a comparison key: ASCII is lowered and accented letters are looked up by code point. "É"
// is the bytes C3 89, code point 0xC9, entry 9 of kLatin1, so "e".
std::string FoldForSearch(const std::string& text) {
  // Latin-1 Supplement and Latin Extended-A letters to their base letters; everything else as it is.
  static const char kLatin1[] =  // U+00C0 .. U+00FF ('*': not a letter)
      "aaaaaaaceeeeiiiidnooooo*ouuuuytsaaaaaaaceeeeiiiidnooooo*ouuuuyty";
  static const char kExtA[] =  // U+0100 .. U+017F
      "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiiijjkkkllllllllllnnnnnnnnnoooooooorrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(std::tolower(c));
      ++i;
      continue;
    }
    uint32_t cp = 0;
    int len = 0;
    // The lead byte gives the sequence length and the top bits of the code point; a byte that
    // cannot lead a sequence is copied alone.
    if ((c & 0xE0) == 0xC0) cp = c & 0x1F, len = 2;
    else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, len = 3;
    else if ((c & 0xF8) == 0xF0) cp = c & 0x07, len = 4;
    else {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A sequence cut off by the end of the text is copied unchanged, which keeps the next loop
    // from reading past it.
    if (i + len > text.size()) {
      out += text.substr(i);
      break;
    }
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (cp >= 0xC0 && cp <= 0xFF && kLatin1[cp - 0xC0] != '*') {
      out += kLatin1[cp - 0xC0];
    } else if (cp >= 0x100 && cp < 0x100 + sizeof kExtA - 1) {
      out += kExtA[cp - 0x100];
    } else {
      out += text.substr(i, len);
    }
    i += len;
  }
  return out;
}

std::vector<AddressBookPerson> ReadAddressBook(const std::string& path) {
  std::ifstream file(path.empty() ? DefaultAddressBookPath() : path, std::ios::binary);
  // A file that cannot be opened gives an empty list, the same as one without cards.
  if (!file) return {};
  std::string text;
  text.resize(kMaxFile);
  file.read(&text[0], static_cast<std::streamsize>(kMaxFile));
  // A shorter file ends the read early, so the text is cut to the bytes that arrived. Of a file
  // over kMaxFile only the start is parsed.
  text.resize(static_cast<size_t>(file.gcount()));
  auto people = ParseVCards(text);
  // The order is by first name, then last name, ignoring case and accents; people with equal keys
  // keep their file order.
  std::stable_sort(people.begin(), people.end(), [](const AddressBookPerson& a, const AddressBookPerson& b) {
    return FoldForSearch(DisplayName(a)) < FoldForSearch(DisplayName(b));
  });
  return people;
}

std::string DefaultAddressBookPath() { return host::DocumentsDirPath() + "/contacts.vcf"; }

}  // namespace kinnet
