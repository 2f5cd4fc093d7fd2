// The observer of the game's online-information sequence: turns every outcome of the server
// configuration (function 1) and of request 115 into the sequence's next status: 2 (the
// configuration is there, send the user information) or 4 (finished, release the components).
#pragma once
#include "online/arcnet/ArcnetComponent.h"

class UserInfoObserver : public ArcnetObserver {
 public:
  static const int kStatusSendUserInfo = 2;
  static const int kStatusFinished = 4;

  // status: the sequence's status word (not owned).
  explicit UserInfoObserver(int* status) : m_status(status) {}

  void OnNetworkError() override { Set(kStatusFinished); }
  void OnRequestTimeout(int) override { Set(kStatusFinished); }
  void OnRequestSuccess(int id, char*, int) override { Set(id == 115 ? kStatusFinished : kStatusSendUserInfo); }
  void OnRequestFailure(int, int) override { Set(kStatusFinished); }

 private:
  void Set(int status) {
    if (m_status) *m_status = status;
  }
  int* m_status = nullptr;
};
