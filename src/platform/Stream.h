#pragma once
// Byte streams for downloads into and uploads from memory or files.
// A stream is used by one thread at a time.

#include <cstdint>
#include <string>
#include <vector>

namespace kavro {

class TStream {
public:
  virtual ~TStream() = default;
  // Reads up to count bytes; returns the number read, 0 at the end.
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Writes all count bytes or throws EInOutError.
  virtual void Write(const void* buffer, size_t count) = 0;
  virtual int64_t Size() const = 0;
  virtual int64_t Position() const = 0;
  // Moves to an absolute position (0..Size()).
  virtual void Seek(int64_t position) = 0;
  // Cuts or extends the stream at the current size to the given size.
  virtual void SetSize(int64_t size) = 0;
};

class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string data) : FData(data.begin(), data.end()) {}
  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  int64_t Size() const override { return static_cast<int64_t>(FData.size()); }
  int64_t Position() const override { return FPosition; }
  void Seek(int64_t position) override;
  void SetSize(int64_t size) override;
  std::string DataString() const { return std::string(FData.begin(), FData.end()); }

private:
  std::vector<char> FData;
  int64_t FPosition = 0;
};

// A file opened through a file descriptor it owns. The German error texts
// name the file; all failures raise EInOutError.
class TFileStream : public TStream {
public:
  enum class Mode { OpenRead, OpenReadWrite, Create /* create or truncate */, OpenOrCreate };
  TFileStream(const std::string& fileName, Mode mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  int64_t Size() const override;
  int64_t Position() const override { return FPosition; }
  void Seek(int64_t position) override;
  void SetSize(int64_t size) override;
  // Flushes the file's data to disk (fsync).
  void Sync();
  const std::string& FileName() const { return FFileName; }

private:
  std::string FFileName;
  int FHandle = -1;
  int64_t FPosition = 0;
};

}  // namespace kavro
