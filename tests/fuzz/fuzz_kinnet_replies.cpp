// The social client's replies from arbitrary bytes: the HTTP framing (the header's declared
// length), the reply head ("f|n|r|s|..."), every reply parser of the user component and the
// trophy list.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "online/arcnet/RxApi.h"
#include "online/kinnet/ArcnetUser.h"
#include "online/kinnet/KinnetManager.h"

static void Quiet(const char*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RX_SetDebugSink(Quiet);
  static kinnet::ArcnetUser* user = new kinnet::ArcnetUser();
  std::string bytes(reinterpret_cast<const char*>(data), size);

  long long total = kinnet::ArcnetSocket::TotalLength(bytes);
  if (total < -2 || total > kinnet::ArcnetSocket::kMaxBody) std::abort();

  static const int kFunctions[] = {53, 63, 64, 65, 67, 69, 70, 79, 81, 90, 99, 103};
  for (int function : kFunctions) {
    user->ParseReply(function, bytes.data(), static_cast<int>(bytes.size()));
    if (user->gameCount > kinnet::ArcnetUser::kMaxListEntries ||
        user->avatarCount > kinnet::ArcnetUser::kMaxListEntries || user->nText.size() > 15 ||
        user->avatarName.size() > 127 || user->gameIconCode.size() > 7) {
      std::abort();
    }
  }
  std::vector<TrophyInfo> list = KinnetManager::processTrophyList(bytes.data(), static_cast<int>(bytes.size()));
  if (list.size() > static_cast<size_t>(kinnet::ArcnetUser::kMaxListEntries)) std::abort();
  for (const TrophyInfo& t : list) {
    if (t.text1.size() > 127 || t.text2.size() > 127 || t.text4.size() > 127) std::abort();
  }

  // The reply head as the component reads a delivered body.
  user->GetHttp()->SetResponseData(const_cast<char*>(bytes.data()), static_cast<int>(bytes.size()));
  user->OnUpdateParse();
  return 0;
}
