// The base of every client of the '|'-token request protocol: a request is "f|number|i|game
// id|key|value...", scrambled (SSEncDec) and sent as the form value "b"; the reply is
// "f|number|r|s|payload" (success) or "f|number|r|e|code..." (error), kind "g" answering as
// number + 500. The component owns its ArcnetHttp, is polled by its owner and reports to one
// ArcnetObserver; subclasses read their functions' payloads in the success and failure hooks.
#pragma once
#include "online/arcnet/ArcnetComponent.h"
#include "online/arcnet/ArcnetHttp.h"

class ArcnetWebComponent : public ArcnetComponent {
 public:
  // A GET (and, where the rules say so, a POST) outstanding for longer than this is reported as
  // timed out.
  static const int kRequestTimeoutMs = 18000;
  // The form "b=" + scrambled request must fit this buffer (with its terminator).
  static const int kFormSize = 4096;
  // Reply tokens are read into buffers of these sizes.
  static const int kHeadTokenSize = 4096;
  static const int kTokenSize = 256;

  ArcnetWebComponent() = default;
  ~ArcnetWebComponent() override;

  void Update() override;
  // Send the request text; 1 when sent. A request that cannot be sent (too long, no service
  // address) returns 0 and is reported as a network error at the next Update().
  virtual int SendByGet(const char* request);
  virtual int SendByPost(const char* request);
  // Abandons the request; nothing is reported.
  virtual void Cancel();
  // Reads the reply head and reports. 0 for an empty reply, else 1. A reply naming another
  // function than the request's is logged and reported as a network error.
  virtual int OnUpdateParse();
  virtual int OnUpdateSuccess(int id);
  virtual int OnUpdateFailure(int id);
  // Takes the service's address, script version and game id from the server configuration.
  // 0 when the configured "ArcplayURL" is absent or not allowed (no address is set then).
  virtual int LoadConfig();

  // 'f' gives number, 'g' number + 500, any other kind -1.
  static int GetFunctionID(char kind, int number);
  // Copies the next reply token (up to '|' or the reply's end) into out and moves past it.
  // Returns the token's length, or -1 when it does not fit size (out is then empty; under the
  // rule that cuts long tokens, out holds its first size - 1 characters and the length is returned).
  int GetNextResponseToken(char* out, int size);
  // Whether the next token equals text.
  bool IsNextResponseStringToken(const char* text);
  // The next token as a decimal number (0 when empty or too long).
  int GetNextResponseIntToken();

  bool IsActive() const { return m_active; }
  const char* GetURL() const { return m_url; }
  ArcnetHttp* GetHttp() { return m_http; }

 protected:
  // Where a client of the protocol keeps other rules than the game's (the social client's
  // instance keeps each of these the other way).
  struct Rules {
    bool barAfterGet = false;         // a GET text without a closing '|' gets one
    bool zeroGroupAfterWhole = true;  // the scrambling's extra character after whole groups
    bool postsTimeOut = false;        // a POST times out as a GET does
    bool cancelAfterError = true;     // a failed transaction is cancelled before it is reported
    bool cutLongTokens = false;       // a reply token longer than its buffer is cut, not refused
  };

  enum PollOutcome { kPollWaiting, kPollDelivered, kPollTransportError, kPollTimedOut };
  // One poll of the outstanding request; on a transport error or time-out the request has been
  // cancelled and *function holds its function number.
  PollOutcome PollRequest(int* function);
  // The request scrambled under the rules (null: an empty text); the caller deletes it as an array.
  char* Scramble(const char* request) const;
  // Builds "b=" + scrambled request in form (kFormSize bytes). False when it does not fit.
  bool BuildForm(const char* request, char* form) const;
  // Reports to the observer; without one the outcome is logged and dropped.
  void NotifyNetworkError();
  void NotifyTimeout(int function);
  void NotifySuccess(int id, char* data, int length);
  void NotifyFailure(int id, int code);
  // Remaining reply bytes at the cursor.
  int RemainingReply() const;
  void SetText(char** field, const char* text);

  char* m_serverAddress = nullptr;
  char* m_path = nullptr;
  char* m_version = nullptr;
  char* m_url = nullptr;
  ArcnetHttp* m_http = nullptr;
  char* m_cursor = nullptr;
  int m_replyLength = 0;
  bool m_active = false;
  int m_startTime = 0;
  // The function number of the outstanding request (token 1 of a GET or a POST).
  int m_pendingFunction = -1;
  // A request refused before it reached the client: reported at the next Update().
  bool m_refused = false;
  Rules m_rules;

 private:
  char* m_replyEnd = nullptr;
};
