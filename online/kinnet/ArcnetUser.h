// The social client's user component: its five requests (get and set a stored value, upload a
// photo, award trophies, fetch the game's trophy list) as '|'-token texts, and the parsers that
// turn success replies into fields. Only the uid and user-number setters are called off the
// network thread; the identity texts are guarded by their own lock.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "online/kinnet/KinnetWebComponent.h"

namespace kinnet {

class ArcnetUser : public ArcnetWebComponent {
 public:
  enum Function {
    kGetUserStoreData = 65,
    kSetUserStoreData = 66,
    kUploadUserPhoto = 71,
    kAwardTrophy = 85,
    kGetGameTrophyList = 86
  };
  // Failure code reported when a request's required argument is missing.
  static constexpr int kMissingArgument = -100;
  // Entries of a list reply beyond this many are dropped (logged).
  static constexpr int kMaxListEntries = 4096;

  ArcnetUser() = default;
  ~ArcnetUser() override;

  // Each returns 1 when sent, 0 when not (a missing argument is reported at once as failure -100).
  int sendGetUserStoreData(const char* key, const char* userNumber);
  int sendSetUserStoreData(const char* key, const char* data);
  int sendUploadUserPhoto(const char* data);
  int sendAwardTrophy(const int* ids, int count);
  int sendGetGameTrophyList(int page);

  int OnUpdateSuccess(int function) override;
  int OnUpdateFailure(int function) override;

  // Runs the parser of the function on a success reply's data (no observer, no files).
  void ParseReply(int function, const char* data, int length);

  void SetIdentity(const char* uid);
  int getUserNumber();
  void setUserNumber(const char* number);

  void clearUserGameList();
  void clearUserState();
  void clearUserInformation();
  void clearUserAvatarList();

  // The fields the replies fill (texts cut to their widths).
  std::string userNumber, infoText3, errorUserText, infoText5;
  bool infoFlag7 = false;
  std::string infoText9, infoText17, infoText19;
  bool infoFlag21 = false;
  std::string infoText23;
  int32_t infoNumber25 = 0, infoNumber27 = 0;
  std::vector<std::string> gameNames, gameTexts, avatarNames, avatarTexts;
  std::vector<int32_t> avatarNumbers, gameNumbers;
  int32_t avatarCount = 0, gameCount = 0;
  std::string stateText0, stateText1;
  int32_t stateNumber = -1;
  bool stateFlag = false;
  double reputation = 0;
  std::string avatarName, avatarText;
  int32_t reputationNumber1 = 0, reputationNumber2 = 0;
  int32_t trophyNumber = 0;
  int32_t bestScore = -1;
  std::string otherAvatarName, otherAvatarText;
  std::string userData;
  std::string nText;
  std::string gameIconText, gameIconCode;
  int32_t gameIconNumber = 0;
  std::string attentionText;

 private:
  int SendRequest(int function, const std::string& text, bool post);
  std::string Head(int function);

  std::mutex m_identityLock;
};

}  // namespace kinnet
