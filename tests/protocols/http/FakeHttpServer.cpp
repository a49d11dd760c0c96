/*
 * Runs a loopback HTTP peer on one background thread that accepts connections one at a time. For
 * each request it splits the head at the blank line, reads a Content-Length body, records the
 * request and answers with the next queued raw reply. A self-pipe wakes both the accept wait and
 * the per-connection read wait so the destructor can stop the thread. The mutex guards the reply
 * queue, the recorded requests and the connection counter, which the test thread reads while the
 * server thread writes them.
 */
#include "FakeHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace kavro::test {
namespace {

// Converts through unsigned char, since passing a negative char value to std::tolower is
// undefined.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Scans the headers in the order they arrived and returns the first match. Blanks after the colon
// are skipped, but trailing blanks and tabs stay in the value.
std::string TRecordedRequest::Header(const std::string& name) const {
  for (const std::string& line : HeaderLines) {
    const size_t colon = line.find(':');
    if (colon != std::string::npos && Lower(line.substr(0, colon)) == Lower(name)) {
      size_t v = colon + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      return line.substr(v);
    }
  }
  return {};
}

// Compares the text before the first colon. A line with no colon is compared whole, because substr
// with npos takes the rest of the line.
int TRecordedRequest::HeaderCount(const std::string& name) const {
  int n = 0;
  for (const std::string& line : HeaderLines)
    if (Lower(line.substr(0, line.find(':'))) == Lower(name)) ++n;
  return n;
}

// Content-Length is always computed from body, so extraHeaders must end each line in CRLF and must
// not carry its own Content-Length.
std::string Answer(const std::string& status, const std::string& body, const std::string& extraHeaders) {
  return "HTTP/1.1 " + status + "\r\n" + extraHeaders + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// Binds to port 0 on loopback so the kernel picks a free port, which is read back with getsockname
// into FPort. The thread starts last, after the listener and the wake pipe exist.
TFakeHttpServer::TFakeHttpServer() {
  FListen = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(FListen, 8) != 0)
    throw std::runtime_error("fake server: bind/listen failed");
  socklen_t len = sizeof addr;
  getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len);
  FPort = ntohs(addr.sin_port);
  // FWake is the self-pipe: a byte written to [1] makes [0] readable and ends every poll in Run
  // and Serve.
  if (::pipe(FWake) != 0) throw std::runtime_error("fake server: pipe failed");
  FThread = std::thread([this] { Run(); });
}

// The stop byte must be written before join, otherwise the thread would stay blocked in poll; the
// descriptors are closed only after the thread has finished using them.
TFakeHttpServer::~TFakeHttpServer() {
  const char stop = 'x';
  (void)!::write(FWake[1], &stop, 1);
  FThread.join();
  ::close(FListen);
  ::close(FWake[0]);
  ::close(FWake[1]);
}

std::string TFakeHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(FPort) + path;
}

// Queues a reply. Each recorded request consumes one from the front across all connections, so
// replies must be queued in the order the requests will arrive.
void TFakeHttpServer::Reply(const std::string& raw, bool closeAfter, int delayMs) {
  std::lock_guard<std::mutex> lock(FMutex);
  FReplies.push_back({raw, closeAfter, delayMs});
}

// Returns a copy taken under the lock, so requests recorded later don't appear in it.
std::vector<TRecordedRequest> TFakeHttpServer::Requests() {
  std::lock_guard<std::mutex> lock(FMutex);
  return FRequests;
}

int TFakeHttpServer::Connections() {
  std::lock_guard<std::mutex> lock(FMutex);
  return FConnections;
}

// The wake pipe is checked before accept, so a pending stop wins over a pending client.
// Connections are served inline, so a second client waits in the listen backlog until the first
// one is closed.
void TFakeHttpServer::Run() {
  for (;;) {
    pollfd fds[2] = {{FListen, POLLIN, 0}, {FWake[0], POLLIN, 0}};
    ::poll(fds, 2, -1);
    if (fds[1].revents) return;
    const int client = ::accept(FListen, nullptr, nullptr);
    if (client < 0) continue;
    int connection;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      // The counter is incremented before use, so the first accepted connection is numbered 1.
      connection = ++FConnections;
    }
    // Serve returns false only when it is woken for a stop; any other end of a connection,
    // including a peer close, goes back to accept.
    const bool stop = !Serve(client, connection);
    ::close(client);
    if (stop) return;
  }
}

// Returns false when the server is being stopped.
bool TFakeHttpServer::Serve(int socket, int connection) {
  std::string buffer;
  // Each call appends one recv's worth to buffer; a peer close and a recv error both return 0.
  auto fill = [&]() -> int {  // 1 data, 0 peer closed, -1 stop
    pollfd fds[2] = {{socket, POLLIN, 0}, {FWake[0], POLLIN, 0}};
    ::poll(fds, 2, -1);
    if (fds[1].revents) return -1;
    char chunk[65536];
    const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
    if (n <= 0) return 0;
    buffer.append(chunk, static_cast<size_t>(n));
    return 1;
  };
  for (;;) {
    size_t end;
    // Bytes past the header terminator stay in buffer, so a body or a pipelined next request is
    // taken from there before recv is called again.
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      const int r = fill();
      // A peer close returns true, which keeps the server accepting; a stop returns false.
      if (r <= 0) return r == 0;
    }
    TRecordedRequest request;
    request.Connection = connection;
    const std::string head = buffer.substr(0, end);
    buffer.erase(0, end + 4);
    size_t pos = head.find("\r\n");
    request.RequestLine = head.substr(0, pos);
    // Each header runs from just past one CRLF to the next, and the last runs to npos because head
    // ends before the blank line. For example, "GET / HTTP/1.1\r\nA: 1" gives the request line and
    // one header, "A: 1".
    while (pos != std::string::npos) {
      const size_t next = head.find("\r\n", pos + 2);
      request.HeaderLines.push_back(head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2));
      pos = next;
    }
    const std::string length = request.Header("Content-Length");
    // Without Content-Length the body is taken as empty; strtoull stops at the first non-digit.
    const size_t bodySize = length.empty() ? 0 : std::strtoull(length.c_str(), nullptr, 10);
    while (buffer.size() < bodySize) {
      const int r = fill();
      if (r <= 0) return r == 0;
    }
    request.Body = buffer.substr(0, bodySize);
    buffer.erase(0, bodySize);

    TReply reply;
    bool haveReply = false;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FRequests.push_back(request);
      // The request is recorded even when no reply is queued; in that case the connection is
      // closed without an answer.
      if (!FReplies.empty()) {
        reply = FReplies.front();
        FReplies.pop_front();
        haveReply = true;
      }
    }
    if (!haveReply) return true;
    // The delay sleeps on the server thread, so a stop during it takes effect only after it ends.
    if (reply.DelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.DelayMs));
    size_t sent = 0;
    while (sent < reply.Raw.size()) {
      // MSG_NOSIGNAL keeps a send to a peer that has already closed from raising SIGPIPE; a failed
      // send ends the connection.
      const ssize_t n = ::send(socket, reply.Raw.data() + sent, reply.Raw.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return true;
      sent += static_cast<size_t>(n);
    }
    // An empty Raw with CloseAfter sends nothing and closes right after reading the request, which
    // is how a silently dropped idle connection is scripted.
    if (reply.CloseAfter) return true;
  }
}

}  // namespace kavro::test
