// `kinnetTexts`: the social client's captions, buttons and alerts in its ten languages. The
// current language is the one the client was opened with; screens look texts up each time they
// build, so the next screen built follows a change.
#pragma once

namespace kinnet {

constexpr int kTextRows = 28;
constexpr int kTextLanguages = 10;

// Rows the client names.
enum KinnetTextRow {
  kTextLanguageCode = 0,
  kTextNoConnection = 1,
  kTextOk = 2,
  kTextServiceName = 3,
  kTextInbox = 4,
  kTextFriends = 5,
  kTextHome = 6,
  kTextGames = 7,
  kTextSelectRecipient = 8,
  kTextNoCamera = 9,
  kTextEmptyMessage = 10,
  kTextDone = 11,
  kTextCancel = 12,
  kTextInteract = 13,
  kTextEmail = 14,
  kTextSend = 15,
  kTextRecommendVia = 16,
  kTextSendMessage = 17,
  kTextChooseMail = 18,
  kTextNewMessage = 19,
  kTextCompareGames = 20,
  kTextInviteToPlay = 21,
  kTextDeleteFriend = 22,
  kTextAddAsFriend = 23,
  kTextEdit = 24,
  kTextRate = 25,
  kTextThumbsUp = 26,
  kTextThumbsDown = 27,
};

// The entry row x 10 + language; an unknown row is empty, an unknown language English.
const char* KinnetText(int row, int language);
// In the current language.
const char* KinnetText(int row);
void SetKinnetLanguage(int language);
int KinnetLanguage();

}  // namespace kinnet
