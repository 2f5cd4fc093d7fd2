// The social client's replies from arbitrary bytes: the HTTP framing (the client's instance
// completes a reply only at its declared length), the reply head ("f|n|r|s|..."), every reply parser of the user component and the
// trophy list.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "online/arcnet/ArcnetHttpReply.h"
#include "online/arcnet/RxApi.h"
#include "online/kinnet/ArcnetUser.h"
#include "online/kinnet/KinnetManager.h"

static void Quiet(const char*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RX_SetDebugSink(Quiet);
  static kinnet::ArcnetUser* user = new kinnet::ArcnetUser();
  std::string bytes(reinterpret_cast<const char*>(data), size);

  // Whole and in pieces of 7: a body is never longer than what came after the header, and the
  // same pieces after a reset frame the same way.
  ArcnetHttpReply whole, pieces;
  whole.SetDeclaredLengthOnly(true);
  pieces.SetDeclaredLengthOnly(true);
  if (whole.Append(bytes.data(), static_cast<int>(bytes.size())) == ArcnetHttpReply::kComplete &&
      whole.Body().size() > bytes.size())
    std::abort();
  ArcnetHttpReply::Result first = ArcnetHttpReply::kNeedMore, again = ArcnetHttpReply::kNeedMore;
  for (ArcnetHttpReply::Result* result : {&first, &again}) {
    pieces.Reset();
    for (size_t at = 0; at < bytes.size() && *result == ArcnetHttpReply::kNeedMore; at += 7)
      *result = pieces.Append(bytes.data() + at, static_cast<int>(std::min<size_t>(7, bytes.size() - at)));
  }
  if (first != again) std::abort();
  if (whole.OnClosed() != ArcnetHttpReply::kMalformed) std::abort();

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
