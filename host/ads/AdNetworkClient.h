// Our own client of one ad network, in place of the networks' client packages (none exists for
// this platform): it asks a configurable server for a banner picture or a status on a worker
// thread, and answers on the run loop it was given. The server speaks plain HTTP:
//   GET SERVER/adclient/NETWORK/banner?size=WxH&id=IDENTIFIER  -> 200 and a PNG picture
//   GET SERVER/adclient/NETWORK/STATUS?id=IDENTIFIER           -> 200 and "ready" when ready
//                                                                 (or another status word)
// and the network's pages (offer wall, video) are addresses on it that the caller opens.
// The identifier is a setting; the networks' keys and secrets are never sent or logged here.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/net/AsyncHttp.h"

namespace host {

struct AdPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // top row first
};

class AdNetworkClient {
 public:
  // `network` names it on the server ("INMOBI", ...); answers land on `loop`.
  AdNetworkClient(std::string network, RunLoop* loop);

  void SetServer(const std::string& address) { m_server = address; }
  void SetIdentifier(const std::string& id) { m_identifier = id; }
  const std::string& Network() const { return m_network; }

  // Asks for a banner of the size; `done` runs on the loop with the picture, or with null and a
  // reason. A newer request makes an older one's answer be dropped.
  using BannerDone = std::function<void(const AdPicture* picture, const std::string& error)>;
  void RequestBanner(int width, int height, BannerDone done);
  // The same for a picture at a whole address (a banner page of the maker's own server).
  void RequestPicture(const std::string& url, BannerDone done);
  // Asks whether something (a video for a hook) is ready; `done` runs on the loop.
  using StatusDone = std::function<void(bool ready)>;
  void RequestStatus(const std::string& what, StatusDone done);
  // The same, with the answer's text: `answered` is false when no 200 answer came.
  using AnswerDone = std::function<void(bool answered, const std::string& text)>;
  void RequestAnswer(const std::string& what, AnswerDone done);
  // The address of one of the network's pages ("offers", "video?hook=...").
  std::string PageAddress(const std::string& page) const;
  int RequestCount() const { return m_http.StartedCount(); }

 private:
  std::string m_network;
  std::string m_server;
  std::string m_identifier;
  AsyncHttp m_http;
};

}  // namespace host
