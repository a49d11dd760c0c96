#pragma once
// A scripted FTP server inside the test process, on 127.0.0.1 with an
// ephemeral port, for the wire cases real servers do not produce.
//
// Without a script it behaves like a small, well-behaved server over an
// in-memory file tree: greeting, HOST, AUTH TLS (a self-signed certificate
// made at start-up), USER/PASS, FEAT, PBSZ/PROT, EPSV/PASV, LIST/MLSD, RETR,
// STOR/APPE, REST, the folder commands, ABOR and QUIT. A test changes single
// answers with Script() (raw reply texts used once each, in order) or replaces
// a command's handling with On(), using the session primitives to split or
// delay replies, close the connection, cut a transfer and so on. Every command
// line is recorded; the test asserts the exact transcript.
//
// Threads: one accept thread and one thread per control connection. The
// configuration members are set before the client connects; Commands() and the
// file tree accessors may be called at any time.

#include <openssl/ssl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kavro::test {

class FakeFtpServer;

class FakeFtpSession {
public:
  FakeFtpSession(FakeFtpServer& server, int fd, int index);
  ~FakeFtpSession();

  FakeFtpServer& Server() { return FServer; }
  int Index() const { return FIndex; }

  // Control connection.
  void Send(const std::string& raw);  // bytes as they are
  void Reply(const std::string& line) { Send(line + "\r\n"); }
  std::string ReadLine();             // without CR LF; empty at end of input
  bool ControlReadable(int timeoutMs);
  void StartTls();
  void Close();                       // closes the control connection
  bool Closed() const { return FFd < 0; }

  // Data connection of the current passive request.
  uint16_t OpenPassive();
  bool AcceptData(int timeoutMs = 10000);  // TLS when PROT P is in force
  bool SendData(const std::string& bytes);  // false when the client closed it
  std::string ReceiveData();                // until the client closes it
  void CloseData();
  bool DataTlsResumed() const { return FDataResumed; }

  // State the default handlers keep.
  std::string Cwd = "/";
  bool Tls = false;
  bool ProtP = false;
  int64_t RestOffset = 0;
  std::string Type = "A";

  void Run();

private:
  FakeFtpServer& FServer;
  int FFd;
  int FIndex;
  SSL* FSsl = nullptr;
  std::string FBuffer;
  int FListenFd = -1;
  int FDataFd = -1;
  SSL* FDataSsl = nullptr;
  bool FDataResumed = false;
  SSL_SESSION* FLastSession = nullptr;

  friend class FakeFtpServer;
};

class FakeFtpServer {
public:
  using Handler = std::function<void(FakeFtpSession& session, const std::string& arg)>;
  // A scripted reply that closes the control connection instead of answering.
  static constexpr const char* kClose = "<close>";

  FakeFtpServer();
  ~FakeFtpServer();
  FakeFtpServer(const FakeFtpServer&) = delete;
  FakeFtpServer& operator=(const FakeFtpServer&) = delete;

  uint16_t Port() const { return FPort; }

  // Configuration (set before connecting).
  std::string Greeting = "220 Fake FTP server ready";
  std::vector<std::string> Features = {"EPRT", "EPSV", "MLSD", "MLST type*;size*;modify*;", "PASV",
                                       "REST STREAM", "SIZE", "UTF8", "PBSZ", "PROT", "AUTH TLS"};
  bool FeatRefused = false;            // FEAT answered 500
  std::string PasvAddress = "127,0,0,1";
  std::string Password = "secret";
  bool RequireSslReuse = false;        // like vsftpd's require_ssl_reuse
  bool ListDotEntries = false;         // "." and ".." in LIST and MLSD
  std::string AbortReplies = "426 Connection closed; transfer aborted.\r\n226 Abort successful.\r\n";
  size_t TransferChunk = 32768;

  // The next uses of Verb answer with these raw replies, one per use.
  void Script(const std::string& verb, std::vector<std::string> replies);
  // Replaces the handling of Verb (after any scripted replies are used up).
  void On(const std::string& verb, Handler handler);

  // Every command line received, in order, over all connections.
  std::vector<std::string> Commands() const;
  std::vector<std::string> Commands(int session) const;
  int SessionCount() const;
  int DataResumedCount() const { return FDataResumed; }
  int DataTlsCount() const { return FDataTls; }

  // In-memory file tree; paths are absolute ("/a/b").
  void AddDir(const std::string& path);
  void AddFile(const std::string& path, const std::string& content);
  bool HasFile(const std::string& path) const;
  bool HasDir(const std::string& path) const;
  std::string File(const std::string& path) const;

  // Path of the PEM file with the server's self-signed certificate.
  static std::string CertificateFile();

private:
  friend class FakeFtpSession;
  void AcceptLoop();
  void Dispatch(FakeFtpSession& s, const std::string& line);
  void Default(FakeFtpSession& s, const std::string& verb, const std::string& arg);
  void Transfer(FakeFtpSession& s, const std::function<bool(FakeFtpSession&)>& body);
  std::string Resolve(const FakeFtpSession& s, const std::string& arg) const;
  std::string Listing(const FakeFtpSession& s, const std::string& dir, bool mlsd) const;

  int FListenFd = -1;
  uint16_t FPort = 0;
  std::atomic<bool> FStopping{false};
  std::thread FAcceptThread;
  mutable std::mutex FMutex;  // guards everything below
  std::vector<std::thread> FThreads;
  std::vector<FakeFtpSession*> FSessions;
  std::vector<std::pair<int, std::string>> FCommands;
  std::map<std::string, std::vector<std::string>> FScripts;
  std::map<std::string, Handler> FHandlers;
  std::set<std::string> FDirs{"/"};
  std::map<std::string, std::string> FFiles;
  std::atomic<int> FDataResumed{0};
  std::atomic<int> FDataTls{0};
};

}  // namespace kavro::test
