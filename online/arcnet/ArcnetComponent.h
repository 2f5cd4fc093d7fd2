// The base of the online library's request components and the observer they report to. A
// component reports each request's outcome once, to the last observer registered, from inside
// its owner's Update() call.
#pragma once

class ArcnetObserver {
 public:
  // The transaction failed, or the reply is malformed.
  virtual void OnNetworkError() = 0;
  // The request for this function number got no reply in time.
  virtual void OnRequestTimeout(int function) = 0;
  // Success; data is the reply after the status token (not owned, valid until the component's
  // next request or cancel; may be null with length 0).
  virtual void OnRequestSuccess(int id, char* data, int length) = 0;
  // The reply reported an error with this code.
  virtual void OnRequestFailure(int id, int code) = 0;
  virtual ~ArcnetObserver() = default;
};

class ArcnetComponent {
 public:
  ArcnetComponent() = default;
  virtual ~ArcnetComponent() = default;
  ArcnetComponent(const ArcnetComponent&) = delete;
  ArcnetComponent& operator=(const ArcnetComponent&) = delete;

  // The owner calls it once per frame while it waits for an outcome.
  virtual void Update() = 0;
  // Reports go to this observer (not owned) from now on.
  void RegisterObserver(ArcnetObserver* observer) { m_observer = observer; }
  int GetGameId() const { return m_gameId; }

 protected:
  ArcnetObserver* m_observer = nullptr;
  // The service's identifier of this game: the "i" field of every request.
  int m_gameId = 0;
};
