#pragma once
// A scripted server for transport tests: listens on 127.0.0.1 (ephemeral
// port) and runs a script for every accepted connection on a thread of its
// own. The script talks plain TCP and can start TLS with a server context.

#include <openssl/ssl.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavro::test {

class TPeer {
public:
  TPeer(int fd, int index) : FFd(fd), FIndex(index) {}
  ~TPeer();
  TPeer(const TPeer&) = delete;
  TPeer& operator=(const TPeer&) = delete;

  int Index() const { return FIndex; }  // 0 for the first connection
  int Fd() const { return FFd; }

  // One line without its LF (a CR stays); "" at the end of the stream.
  std::string ReadLine();
  // Lines up to and including the empty line, joined with "\n".
  std::string ReadHead();
  // Everything until the client closes (for TLS: close notification or EOF).
  std::string ReadAll();
  std::string ReadExactly(size_t count);
  void Send(const std::string& data);
  // Accepts a TLS handshake on this connection; returns false on failure.
  bool StartTls(SSL_CTX* context);
  SSL* Ssl() const { return FSsl; }
  // For TLS: the client's close notification arrived.
  bool GotCloseNotify() const { return FGotCloseNotify; }
  // Closes without TLS close notification.
  void CloseAbruptly();
  // Sends the TLS close notification, then closes.
  void Close();

private:
  int RawRead(char* buffer, int size);
  int FFd;
  int FIndex;
  SSL* FSsl = nullptr;
  std::string FPending;
  bool FGotCloseNotify = false;
};

class TTestServer {
public:
  using TScript = std::function<void(TPeer&)>;
  explicit TTestServer(TScript script);
  ~TTestServer();
  int Port() const { return FPort; }
  int Accepted() const { return FAccepted.load(); }

private:
  void AcceptLoop();
  TScript FScript;
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FAccepted{0};
  std::thread FThread;
  std::mutex FLock;
  std::vector<std::thread> FPeers;
};

}  // namespace kavro::test
