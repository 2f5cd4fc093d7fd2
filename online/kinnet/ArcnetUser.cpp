// The social client's requests and reply parsers.
#include "online/kinnet/ArcnetUser.h"

#include <cstdlib>
#include <cstring>

#include "online/kinnet/KinnetManager.h"
#include "online/kinnet/KinnetRx.h"

namespace kinnet {

namespace {
// Builds the social client's requests as texts of '|'-separated tokens and turns success replies
// into the public fields of ArcnetUser. A send method puts Head's identity tokens in front of its
// own and passes the text to SendRequest, which goes out by GET or POST. A success reply arrives
// in OnUpdateSuccess, which runs ParseReply before it tells the observer, so the observer finds
// the fields filled. m_identityLock guards the uid and the user number, which are also set from
// outside the network thread. Cut limits texts by bytes, so a multi-byte character at the limit
// can be split.
std::string Cut(const std::string& text, size_t width) { return text.size() > width ? text.substr(0, width) : text; }

// The reply's values, split at '|' (a missing value reads as empty).
class Values {
 public:
  // Works from the length alone, so the data needs no terminating zero. Empty values keep their
  // place: "a||b" gives "a", "" and "b", and a '|' at the end gives one more empty value. Null or
  // empty data leaves the list empty, which Count still reports as 1.
  Values(const char* data, int length) {
    if (!data || length <= 0) return;
    const char* p = data;
    const char* end = data + length;
    for (;;) {
      const char* bar = static_cast<const char*>(std::memchr(p, '|', static_cast<size_t>(end - p)));
      const char* stop = bar ? bar : end;
      m_values.emplace_back(p, static_cast<size_t>(stop - p));
      if (!bar) break;
      p = bar + 1;
    }
  }
  std::string Get(size_t index) const { return index < m_values.size() ? m_values[index] : std::string(); }
  int Int(size_t index) const { return RX_API_ATOI(Get(index).c_str()); }
  // Bars in the reply plus one.
  size_t Count() const { return m_values.empty() ? 1 : m_values.size(); }

 private:
  std::vector<std::string> m_values;
};

// Splits like Values but at a chosen separator, and returns at least one part: "A^B^7" at '^'
// gives three, an empty text gives one empty part.
std::vector<std::string> SubValues(const std::string& text, char separator) {
  std::vector<std::string> out;
  size_t pos = 0;
  for (;;) {
    size_t at = text.find(separator, pos);
    out.push_back(text.substr(pos, at == std::string::npos ? std::string::npos : at - pos));
    if (at == std::string::npos) break;
    pos = at + 1;
  }
  return out;
}

std::string Sub(const std::vector<std::string>& parts, size_t index) {
  return index < parts.size() ? parts[index] : std::string();
}

// A name that begins with 's' gets "-" and its companion text, then ':' becomes '@'.
std::string SForm(const std::string& name, const std::string& companion, size_t width) {
  // With the companion "ab", "s:12" becomes "s:12-ab" and then "s@12-ab". Other names come back as
  // they are, without the cut, so callers cut the name beforehand.
  if (name.empty() || name[0] != 's') return name;
  std::string out = name + "-" + companion;
  for (char& c : out) {
    if (c == ':') c = '@';
  }
  return Cut(out, width);
}

// Passes on at most seven characters, so "12345678" goes in as "1234567" and a decimal number
// stays far inside the int32_t lists that take it.
int Digits7(const std::string& text) { return RX_API_ATOI(Cut(text, 7).c_str()); }
}  // namespace

ArcnetUser::~ArcnetUser() {
  clearUserGameList();
  clearUserState();
  clearUserInformation();
  clearUserAvatarList();
}

void ArcnetUser::SetIdentity(const char* uid) {
  // SetUID changes the uid that Head reads, so both hold this lock; otherwise a request could be
  // built from a half-written string.
  std::lock_guard<std::mutex> guard(m_identityLock);
  SetUID(uid);
}

int ArcnetUser::getUserNumber() {
  std::lock_guard<std::mutex> guard(m_identityLock);
  return RX_API_ATOI(userNumber.c_str());
}

void ArcnetUser::setUserNumber(const char* number) {
  std::lock_guard<std::mutex> guard(m_identityLock);
  // A null number clears the text. The width of 15 matches the one ParseReply uses when reply 81
  // sets the same field.
  userNumber = number ? Cut(number, 15) : std::string();
}

std::string ArcnetUser::Head(int function) {
  // For function 65, game 12 and uid "abc" the result is "f|65|i|12|u|abc". It ends without a bar,
  // so callers begin their own tokens with one. The mutex is not recursive: a method that already
  // holds it must not call Head.
  std::lock_guard<std::mutex> guard(m_identityLock);
  return "f|" + std::to_string(function) + "|i|" + std::to_string(m_gameId) + "|u|" + m_uid;
}

int ArcnetUser::SendRequest(int function, const std::string& text, bool post) {
  // The text carries the uid and the user's data: only its function and length are logged.
  RX_DEBUG_OUT("ArcnetUser::send f=%d len=%d\n", function, static_cast<int>(text.size()));
  return post ? SendByPost(text.c_str()) : SendByGet(text.c_str());
}

int ArcnetUser::sendGetUserStoreData(const char* key, const char* number) {
  // A missing key is reported to the observer inside this very call, before the 0 is returned, and
  // nothing is sent.
  if (!key) {
    if (m_observer) m_observer->OnRequestFailure(kGetUserStoreData, kMissingArgument);
    return 0;
  }
  std::string text = Head(kGetUserStoreData) + "|k|" + key;
  if (number) text += std::string("|un|") + number + "|";
  return SendRequest(kGetUserStoreData, text, false);
}

int ArcnetUser::sendSetUserStoreData(const char* key, const char* data) {
  if (!key) {
    if (m_observer) m_observer->OnRequestFailure(kSetUserStoreData, kMissingArgument);
    return 0;
  }
  // Only the key is required; null data is sent as an empty value.
  std::string text = Head(kSetUserStoreData) + "|k|" + key + "|d|" + (data ? data : "") + "|";
  return SendRequest(kSetUserStoreData, text, true);
}

int ArcnetUser::sendUploadUserPhoto(const char* data) {
  if (!data) {
    if (m_observer) m_observer->OnRequestFailure(kUploadUserPhoto, kMissingArgument);
    return 0;
  }
  std::string photo = data;
  // Takes off the "-" and companion text that SForm adds: "s@12-ab" is sent as "s@12". The '@'
  // stays, and without a '-' the whole name is kept, up to 63 bytes.
  if (!photo.empty() && photo[0] == 's') photo = Cut(photo.substr(0, photo.find('-')), 63);
  return SendRequest(kUploadUserPhoto, Head(kUploadUserPhoto) + "|d|" + photo + "|", true);
}

int ArcnetUser::sendAwardTrophy(const int* ids, int count) {
  if (!ids || count < 1) {
    if (m_observer) m_observer->OnRequestFailure(kAwardTrophy, kMissingArgument);
    return 0;
  }
  std::string list;
  for (int i = 0; i < count; ++i) list += std::to_string(ids[i]) + (i + 1 < count ? "," : "");
  return SendRequest(kAwardTrophy, Head(kAwardTrophy) + "|t|" + list + "|", false);
}

int ArcnetUser::sendGetGameTrophyList(int page) {
  std::string text = Head(kGetGameTrophyList) + "|";
  // -1 asks without a page token; any other number is sent as given.
  if (page != -1) text += "p|" + std::to_string(page) + "|";
  return SendRequest(kGetGameTrophyList, text, false);
}

void ArcnetUser::clearUserGameList() {
  gameNames.clear();
  gameTexts.clear();
  gameNumbers.clear();
  gameCount = 0;
}

void ArcnetUser::clearUserState() {
  stateText0.clear();
  stateText1.clear();
  stateNumber = -1;
  stateFlag = false;
}

void ArcnetUser::clearUserInformation() {
  infoText3.clear();
  infoText5.clear();
  infoFlag7 = false;
  infoText9.clear();
  infoText17.clear();
  infoText19.clear();
  infoFlag21 = false;
  infoText23.clear();
  infoNumber25 = 0;
  infoNumber27 = 0;
  // Replies 67 and 70 fill these fields too, so an 81 reply also discards what those had left
  // here.
  avatarName.clear();
  avatarText.clear();
  reputation = 0;
}

void ArcnetUser::clearUserAvatarList() {
  avatarNames.clear();
  avatarTexts.clear();
  avatarNumbers.clear();
  avatarCount = 0;
}

void ArcnetUser::ParseReply(int function, const char* data, int length) {
  Values all(data, length);
  // A reply may open with the pair "n|text|", which moves its values two places on. For function
  // 69, "n|7|42" puts "7" in nText and reads the score from "42", just as a plain "42" would.
  // value(k) allows for the shift; all.Get(k) counts from the very start.
  bool nPair = all.Get(0) == "n";
  switch (function) {
    // These replies drop the text of an earlier pair, so nText belongs to the latest of them;
    // other functions leave it alone unless they bring a pair.
    case 63: case 64: case 65: case 67: case 69: case 70: case 79: case 81: nText.clear(); break;
    default: break;
  }
  if (nPair) nText = Cut(all.Get(1), 15);
  size_t s = nPair ? 2 : 0;
  auto value = [&](size_t k) { return all.Get(s + k); };
  switch (function) {
    case 53: infoText9 = Cut(all.Get(1), 127); break;
    case 63: {
      clearUserGameList();
      size_t count = all.Count() - (nPair ? 1 : 0);
      if (count > static_cast<size_t>(kMaxListEntries)) {
        RX_DEBUG_OUT("[ArcnetUser] game list of %d entries cut\n", static_cast<int>(count));
        count = kMaxListEntries;
      }
      for (size_t i = 0; i < count; ++i) {
        // An entry is up to three parts joined by '^', and missing parts read as empty. The three
        // lists grow together, so one index names the same entry in each.
        std::vector<std::string> parts = SubValues(Cut(value(i), 255), '^');
        gameNames.push_back(Cut(Sub(parts, 0), 127));
        gameTexts.push_back(Cut(Sub(parts, 1), 127));
        gameNumbers.push_back(Digits7(Sub(parts, 2)));
      }
      gameCount = static_cast<int32_t>(count);
      break;
    }
    case 64: {
      clearUserState();
      // Each early break leaves the remaining fields as clearUserState set them. "t|2|a|X^Y^5"
      // sets the flag, the texts "X" and "Y" and the number 5; "t|1" leaves the flag false and
      // stops there.
      if (value(0) != "t") break;
      stateFlag = RX_API_ATOI(value(1).c_str()) != 1;
      if (!stateFlag || value(2) != "a") break;
      std::vector<std::string> parts = SubValues(value(3), '^');
      stateText0 = Cut(Sub(parts, 0), 127);
      stateText1 = Cut(Sub(parts, 1), 127);
      stateNumber = RX_API_ATOI(Sub(parts, 2).c_str());
      break;
    }
    case 65: userData = value(0); break;
    case 67: {
      std::vector<std::string> parts = SubValues(Cut(value(0), 511), ',');
      reputation = std::atof(Sub(parts, 0).c_str());
      reputationNumber1 = RX_API_ATOI(Sub(parts, 1).c_str());
      reputationNumber2 = RX_API_ATOI(Sub(parts, 2).c_str());
      break;
    }
    case 69: bestScore = RX_API_ATOI(value(0).c_str()); break;
    case 70:
      otherAvatarName.clear();
      otherAvatarText.clear();
      // Without the pair the reply fills avatarName and avatarText; with it, the values sit two
      // places further on and go to the otherAvatar fields, leaving the first two untouched.
      if (!nPair) {
        avatarName = Cut(all.Get(1), 63);
        avatarText = Cut(all.Get(3), 63);
        avatarName = SForm(avatarName, avatarText, 63);
      } else {
        otherAvatarName = Cut(all.Get(3), 63);
        otherAvatarText = Cut(all.Get(5), 63);
        otherAvatarName = SForm(otherAvatarName, otherAvatarText, 63);
      }
      break;
    case 79: trophyNumber = RX_API_ATOI(value(0).c_str()); break;
    case 81:
      clearUserInformation();
      {
        // Only userNumber needs the lock, as getUserNumber and setUserNumber may run on another
        // thread; the block releases it before the other fields are filled.
        std::lock_guard<std::mutex> guard(m_identityLock);
        userNumber = Cut(value(1), 15);
      }
      infoText3 = Cut(value(3), 15);
      infoText5 = Cut(value(5), 127);
      infoFlag7 = RX_API_ATOI(value(7).c_str()) != 0;
      infoText9 = Cut(value(9), 127);
      avatarName = Cut(value(11), 127);
      avatarText = Cut(value(13), 127);
      reputation = RX_API_ATOI(value(15).c_str());
      infoText17 = Cut(value(17), 127);
      infoText19 = Cut(value(19), 127);
      infoFlag21 = RX_API_ATOI(value(21).c_str()) != 0;
      infoText23 = Cut(value(23), 127);
      infoNumber25 = RX_API_ATOI(value(25).c_str());
      infoNumber27 = RX_API_ATOI(value(27).c_str());
      // Done last because it joins the name with avatarText, which must have been read by then.
      avatarName = SForm(avatarName, avatarText, 127);
      break;
    case 90:
      gameIconText = all.Get(1);
      gameIconCode = Cut(all.Get(3), 7);
      gameIconNumber = RX_API_ATOI(all.Get(5).c_str());
      break;
    // Keeps the whole reply as one text, bars included.
    case 99: attentionText = data && length > 0 ? std::string(data, static_cast<size_t>(length)) : ""; break;
    case 103: {
      clearUserAvatarList();
      size_t count = all.Count();
      if (count > static_cast<size_t>(kMaxListEntries)) {
        RX_DEBUG_OUT("[ArcnetUser] avatar list of %d entries cut\n", static_cast<int>(count));
        count = kMaxListEntries;
      }
      for (size_t i = 0; i < count; ++i) {
        std::vector<std::string> parts = SubValues(Cut(all.Get(i), 255), '^');
        std::string text = Cut(Sub(parts, 1), 127);
        avatarNames.push_back(SForm(Cut(Sub(parts, 0), 127), text, 127));
        avatarTexts.push_back(text);
        avatarNumbers.push_back(Digits7(Sub(parts, 2)));
      }
      avatarCount = static_cast<int32_t>(count);
      break;
    }
    default: break;
  }
}

int ArcnetUser::OnUpdateSuccess(int function) {
  int length = RemainingReply();
  ParseReply(function, m_cursor, length);
  // A fetched value is also written to the local save file, and the alert appears only when the
  // write succeeds. ParseReply must have run, since userData is what gets written.
  if (function == kGetUserStoreData) {
    KinnetManager* state = KinnetManager::Instance();
    if (state && state->SaveFileToLocal(state->GetSaveFileName().c_str(), userData.data(),
                                        static_cast<int>(userData.size()))) {
      state->StartAlert("Download done");
    }
  }
  if (m_observer) m_observer->OnRequestSuccess(function, m_cursor, length);
  return 1;
}

int ArcnetUser::OnUpdateFailure(int function) {
  int code = GetNextResponseIntToken();
  // The tokens are read in order: the code first, then the "u" mark, then the text after it, of
  // which 16 bytes are kept.
  if (function == 11 && code == 48 && IsNextResponseStringToken("u")) {
    char token[kTokenSize];
    GetNextResponseToken(token, sizeof token);
    errorUserText = Cut(token, 16);
  }
  if (m_observer) m_observer->OnRequestFailure(function, code);
  return 1;
}

}  // namespace kinnet
