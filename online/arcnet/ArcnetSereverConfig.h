// The server configuration: asks the platform's configuration script (function 1) where the
// online service is, keeps the answer in a process-wide key/value table, caches it in
// "serverConfig.sav" in Documents and falls back to that cache when the download fails. The
// game id comes from the bundle's "oconf.bar" ("QID"); the script's host is the "ConfigHost"
// setting there, with the path "/ope/ServerConfig.php".
#pragma once
#include <map>
#include <string>

#include "online/arcnet/ArcnetWebComponent.h"

struct GameDate {
  int year = 0;       // local year - 1900
  int dayOfYear = 0;  // 0 = 1 January
};

class ArcnetSereverConfig : public ArcnetWebComponent {
 public:
  // A downloaded configuration lacking a required key is reported as this failure code.
  static const int kMissingKeyCode = 40;
  static const int kFunction = 1;

  explicit ArcnetSereverConfig(const char* gameVersion);
  ~ArcnetSereverConfig() override = default;

  // Returns 0 with result -1 when no game id or version is known (nothing sent); 1 with
  // result 1 when the configuration is already loaded (nothing sent, nothing reported);
  // 1 with result 0 when the request went out (the outcome comes through the observer).
  int SendGetServerConfig(int& result);

  void Update() override;
  int OnUpdateSuccess(int id) override;
  int OnUpdateFailure(int id) override;
  // Reads "oconf.bar": the game id and the script's address. 0 when the file is missing.
  int LoadConfig() override;

  // The value of a key, or the empty text.
  static const char* GetValue(const char* key);
  static const char* GetArcPlayURL() { return GetValue("ArcplayURL"); }
  static const char* GetPhpVer() { return GetValue("RXPHPVerNo"); }
  static int GetQid() { return m_webConfig_qid; }
  static bool IsLoaded() { return s_isLoadConfig != 0; }
  static void GetCurTimeDate(GameDate* date);
  // Forgets the loaded configuration (a new run of the sequence, tests).
  static void ResetLoaded();

  // Writes "serverConfig.sav"; 1 when written.
  int SaveServerConfig();
  // 1 when a complete configuration is loaded (now or before) from "serverConfig.sav".
  int loadConfigFromLocal();

  const GameDate& GetCachedDate() const { return m_cachedDate; }

 private:
  // Reads key/value token pairs up to an empty key into the table (first value kept).
  void ReadPairs();
  static bool HasRequiredKeys();
  static bool Insert(const std::string& key, const std::string& value);

  static std::map<std::string, std::string> s_urlMap;
  static unsigned char s_isLoadConfig;
  static char s_GameVersion[50];
  static const char s_emptyUrl[];
  static int m_webConfig_qid;

  GameDate m_cachedDate;
  GameDate m_currentDate;
};
