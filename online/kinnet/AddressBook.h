// The address book: people read from a vCard file (the desktop's contacts export), each with
// first and last name, e-mail addresses and telephone numbers in the file's order. Bounded: at
// most 10000 people of at most 64 addresses each; lines of any length are cut at 4096 bytes.
#pragma once
#include <string>
#include <vector>

namespace kinnet {

struct AddressBookPerson {
  std::string firstName;
  std::string lastName;
  std::vector<std::string> emails;
  std::vector<std::string> phones;
};

// The file's people, sorted by display name (case-insensitive); empty when it cannot be read.
std::vector<AddressBookPerson> ReadAddressBook(const std::string& path);
std::vector<AddressBookPerson> ParseVCards(const std::string& text);
// "First Last", "First " for a first name alone, "Last", or "No Name".
std::string DisplayName(const AddressBookPerson& person);
// The default contacts file: "contacts.vcf" in Documents.
std::string DefaultAddressBookPath();
// Lower case without diacritics (Latin letters): for comparing and searching names.
std::string FoldForSearch(const std::string& text);

}  // namespace kinnet
