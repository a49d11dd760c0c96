#pragma once
// A scripted HTTP peer on 127.0.0.1 (ephemeral port) for the engine's wire
// cases. Each request it reads (request line, headers, a Content-Length
// body) is recorded; it is answered with the next scripted reply, raw bytes
// exactly as given. Connections are served one after the other.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kavro::test {

struct TRecordedRequest {
  std::string RequestLine;
  std::vector<std::string> HeaderLines;  // "Name: Value" exactly as received
  std::string Body;
  int Connection = 0;                    // 1 for the first accepted connection
  // Value of the first header of that name (ASCII case-insensitive), "" when absent.
  std::string Header(const std::string& name) const;
  int HeaderCount(const std::string& name) const;
};

struct TReply {
  std::string Raw;          // bytes to send; empty with CloseAfter: drop the request
  bool CloseAfter = false;  // close the connection after sending
  int DelayMs = 0;          // wait before sending
};

class TFakeHttpServer {
public:
  TFakeHttpServer();
  ~TFakeHttpServer();
  TFakeHttpServer(const TFakeHttpServer&) = delete;
  TFakeHttpServer& operator=(const TFakeHttpServer&) = delete;

  uint16_t Port() const { return FPort; }
  std::string Url(const std::string& path) const;
  void Reply(const std::string& raw, bool closeAfter = false, int delayMs = 0);
  std::vector<TRecordedRequest> Requests();
  int Connections();

private:
  void Run();
  bool Serve(int socket, int connection);

  int FListen = -1;
  int FWake[2] = {-1, -1};
  uint16_t FPort = 0;
  std::mutex FMutex;
  std::deque<TReply> FReplies;
  std::vector<TRecordedRequest> FRequests;
  int FConnections = 0;
  std::thread FThread;
};

// A complete answer with Content-Length.
std::string Answer(const std::string& status, const std::string& body = std::string(),
                   const std::string& extraHeaders = std::string());

}  // namespace kavro::test
