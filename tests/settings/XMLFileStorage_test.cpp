/*
 * Tests TXMLFileStorage, which keeps one XML document in memory, loads it from its file on first
 * use, and writes it back on Flush or destruction. The tests cover the exact bytes written, exact
 * string round trips, lookups without regard to letter case, and how text parses as integer,
 * boolean or enumeration. They also cover how path parts become element names, how TPersistent
 * objects are stored in declaration order, and how it copes with missing, malformed, oversized or
 * entity-laden files and interrupted writes. Paths use backslashes, and a leading part equal to
 * the root element is skipped. The last tests check ConfigurationFileName and window placements
 * stored per desktop size through TXMLStorageSection.
 */
#include "settings/XMLFileStorage.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>

#include "platform/TempDir.h"
#include "settings/ConfigurationPath.h"
#include "settings/WindowPlacement.h"

namespace kavro {
namespace {

namespace fs = std::filesystem;

using test::TTempDir;

std::string ReadAll(const std::string& file) { return TTempDir::Read(file); }

void WriteAll(const std::string& file, const std::string& bytes) {
  // The temporary stream is closed at the end of the statement, so the bytes are on disk before
  // the next line runs.
  std::ofstream(file, std::ios::binary) << bytes;
}

// A small settings-like object: the store must keep the declaration order,
// nest objects, and spell enumerations by name.
struct TNested : TPersistent {
  std::string Value;
  // A single string property, so a nested object is written as a child element that holds one
  // <Value>.
  std::vector<TPersistentProperty> PersistedProperties() override {
    return {TPersistentProperty::String("Value", [this] { return Value; },
                                        [this](const std::string& v) { Value = v; })};
  }
};

// Declares one property of each kind the store handles; the order of this list is the order of the
// child elements written under "FTP".
struct TSample : TPersistent {
  TSample() = default;
  TSample(std::string server, int64_t port, bool secure, int64_t mode, std::string inner)
      : Server(std::move(server)), Port(port), Secure(secure), Mode(mode) {
    Nested->Value = std::move(inner);
  }
  std::string Server;
  int64_t Port = 0;
  bool Secure = false;
  // Mode is an ordinal into the name list, so 2 is written as "mC".
  int64_t Mode = 0;  // "mA", "mB", "mC"
  std::shared_ptr<TNested> Nested = std::make_shared<TNested>();
  // Null, so the "Custom" property yields no object: the expected file has no <Custom> element,
  // and reads leave it null.
  std::shared_ptr<TNested> Unassigned;  // skipped in both directions

  std::vector<TPersistentProperty> PersistedProperties() override {
    using P = TPersistentProperty;
    return {
        P::String("Server", [this] { return Server; }, [this](const std::string& v) { Server = v; }),
        P::Integer("Port", [this] { return Port; }, [this](int64_t v) { Port = v; }),
        P::Boolean("Secure", [this] { return Secure; }, [this](bool v) { Secure = v; }),
        P::Enumeration("Mode", {"mA", "mB", "mC"}, [this] { return Mode; }, [this](int64_t v) { Mode = v; }),
        P::Object("Nested", [this] { return Nested; }),
        P::Object("Custom", [this] { return Unassigned; }),
    };
  }
};

TEST(XMLFileStorage, WritesTheExactFileFormat) {
  TTempDir dir;
  // The "sub" folder does not exist yet, so the write has to create it.
  const std::string file = dir / "sub/zoveziru.cfg";  // the folder is created on write
  {
    TXMLFileStorage storage(file);
    // Without this, destruction would write a second time, and the explicit Flush would not be the
    // only write whose result is checked.
    storage.SetWriteOnDestroy(false);
    TSample sample{"ftp.example.com", 21, true, 2, "a < b & c > d"};
    storage.WritePersistent("FTP", sample);
    // An empty value becomes a self-closing element, placed after the persisted properties of the
    // same parent.
    storage.WriteString("FTP\\PasswordEnc", "");
    // Parentheses are not allowed in element names and become underscores, as the expected
    // <NormPos_1920x1080_> shows.
    storage.WriteString("MainFTPForm\\NormPos(1920x1080)", "1,2,3,4");
    // "zoveziru" matches the root element, so this writes MainFTPForm\Flag.
    storage.WriteBoolean("zoveziru\\MainFTPForm\\Flag", false);  // the root name is skipped
    ASSERT_TRUE(storage.Flush()) << storage.LastError();
  }
  // The expected bytes show a UTF-8 BOM, an XML declaration, CR LF line ends, two-space
  // indentation, TRUE/FALSE for booleans, and &lt; &amp; &gt; escapes in text.
  EXPECT_EQ(ReadAll(file),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
            "<zoveziru>\r\n"
            "  <FTP>\r\n"
            "    <Server>ftp.example.com</Server>\r\n"
            "    <Port>21</Port>\r\n"
            "    <Secure>TRUE</Secure>\r\n"
            "    <Mode>mC</Mode>\r\n"
            "    <Nested>\r\n"
            "      <Value>a &lt; b &amp; c &gt; d</Value>\r\n"
            "    </Nested>\r\n"
            "    <PasswordEnc/>\r\n"
            "  </FTP>\r\n"
            "  <MainFTPForm>\r\n"
            "    <NormPos_1920x1080_>1,2,3,4</NormPos_1920x1080_>\r\n"
            "    <Flag>FALSE</Flag>\r\n"
            "  </MainFTPForm>\r\n"
            "</zoveziru>\r\n");
  // No temporary file is left beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path() + "/sub"), fs::directory_iterator()), 1);
}

TEST(XMLFileStorage, ValuesReadBackExactlyAfterAReload) {
  TTempDir dir;
  TXMLFileStorage storage(dir / "zoveziru.cfg");
  const std::string values[] = {
      "line1\r\nline2\r\n",           // a Base64 stored password wraps with CR LF
      "\ttabbed \"quoted\" 'single'",  //
      "  spaces kept  ",              //
      "Grüße ✓ 𝄞",                    // multi-byte UTF-8
      "]]> & <!-- -->",               //
  };
  // Each value gets its own element, S\V0 to S\V4.
  for (size_t i = 0; i < std::size(values); ++i) storage.WriteString("S\\V" + std::to_string(i), values[i]);
  ASSERT_TRUE(storage.Flush());
  // Reload drops the in-memory document and reads the file again, so the values below come from
  // disk.
  storage.Reload();
  for (size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(storage.ReadString("S\\V" + std::to_string(i), "missing"), values[i]) << i;
  // Characters XML cannot carry at all must not make the file unreadable.
  storage.WriteString("S\\Bad", std::string("a\x01" "b\xff", 4));
  ASSERT_TRUE(storage.Flush());
  storage.Reload();
  // U+0001 is not allowed in XML 1.0 and 0xFF is not valid UTF-8. Each is replaced by U+FFFD (EF
  // BF BD), so the file still parses.
  EXPECT_EQ(storage.ReadString("S\\Bad", ""), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(XMLFileStorage, ReadsAndUpdatesNamesWithoutRegardToCase) {
  TTempDir dir;
  const std::string file = dir / "zoveziru.cfg";
  // Hand-edited: LF line ends, no BOM, other letter case.
  WriteAll(file, "<?xml version=\"1.0\"?>\n<ZOVEZIRU>\n <ftp>\n  <SERVER>host</SERVER>\n </ftp>\n</ZOVEZIRU>\n");
  TXMLFileStorage storage(file);
  storage.SetWriteOnDestroy(false);
  // The lookup matches FTP to <ftp> and Server to <SERVER> regardless of case.
  EXPECT_EQ(storage.ReadString("FTP\\Server", ""), "host");
  // A leading root name is skipped in any letter case.
  EXPECT_EQ(storage.ReadString("zoveziru\\Ftp\\server", ""), "host");
  EXPECT_TRUE(storage.PathExists("Ftp"));
  EXPECT_FALSE(storage.PathExists("FTP\\Port"));

  // The write reuses the existing <SERVER> element and keeps its spelling, so ChildNames still
  // lists one child.
  storage.WriteString("FTP\\Server", "other");  // updates the element that reads find
  EXPECT_EQ(storage.ChildNames("FTP"), std::vector<std::string>{"SERVER"});
  EXPECT_EQ(storage.ReadString("ftp\\SERVER", ""), "other");
}

TEST(XMLFileStorage, ValueEncodings) {
  TTempDir dir;
  TXMLFileStorage storage(dir / "zoveziru.cfg");
  storage.SetWriteOnDestroy(false);
  struct Case {
    const char* text;
    // An element that exists but does not hold a valid 32-bit integer reads as -1, not as the
    // default 7. Spaces around the number and a leading "+" are accepted, so " 12 " gives 12 and
    // "+4" gives 4.
    int64_t integer;  // default 7
    // Only "0", "false", "no" and "n" read as false, in any letter case. Any other text, including
    // "" and "abc", reads as true.
    bool boolean;     // default false
    // An enumeration matches a name without regard to case ("PCCUSTOM" gives 2), or a number in
    // range used as an ordinal ("2" gives 2). Anything else, such as "5", "-3" or "abc", keeps the
    // current value 1.
    int64_t enumeration;  // current value 1
  };
  const Case cases[] = {
      {"42", 42, true, 1},          {"-3", -3, true, 1},     {" 12 ", 12, true, 1},
      {"0", 0, false, 0},           {"2", 2, true, 2},       {"5", 5, true, 1},  // ordinal out of range keeps
      {"", -1, true, 1},            {"abc", -1, true, 1},    {"99999999999", -1, true, 1},
      {"TRUE", -1, true, 1},        {"yes", -1, true, 1},    {"y", -1, true, 1},
      {"False", -1, false, 1},      {"NO", -1, false, 1},    {"n", -1, false, 1},
      {"pcsystem", -1, true, 1},    {"PCCUSTOM", -1, true, 2},
      {"2147483647", 2147483647, true, 1},  {"-2147483648", INT32_MIN, true, 1},
      {"2147483648", -1, true, 1},          {"+4", 4, true, 1},
  };
  const std::vector<std::string> names = {"pcNone", "pcSystem", "pcCustom"};
  for (const Case& c : cases) {
    // Every case overwrites the same element V, so each read sees only that case's text.
    storage.WriteString("V", c.text);
    EXPECT_EQ(storage.ReadInteger("V", 7), c.integer) << '"' << c.text << '"';
    EXPECT_EQ(storage.ReadBoolean("V", false), c.boolean) << '"' << c.text << '"';
    EXPECT_EQ(storage.ReadEnumeration("V", names, 1), c.enumeration) << '"' << c.text << '"';
  }
  // Missing elements give the defaults.
  EXPECT_EQ(storage.ReadInteger("Missing", 7), 7);
  // Only a missing element gives the default for each of the four readers.
  EXPECT_TRUE(storage.ReadBoolean("Missing", true));
  EXPECT_EQ(storage.ReadEnumeration("Missing", names, 2), 2);
  EXPECT_EQ(storage.ReadString("Missing", "dflt"), "dflt");
}

TEST(XMLFileStorage, ElementNameRule) {
  // Names keep only letters, digits, '-', '.', ':' and '_'. Other characters become '_', one per
  // character even when it spans several UTF-8 bytes. Names with white space, a leading digit or
  // no characters are refused.
  const std::pair<const char*, const char*> cases[] = {
      {"Server", "Server"},
      {"NormPos(1920x1080)", "NormPos_1920x1080_"},
      {"a-b.c:d_e", "a-b.c:d_e"},
      {"Grüße", "Gr__e"},  // one "_" per character, not per byte
      {"Name with space", nullptr},
      {"tab\there", nullptr},
      {"1abc", nullptr},  // not an XML name: the file would become unreadable
      {"", nullptr},
  };
  for (const auto& [name, expected] : cases) {
    std::string result;
    // ElementName returns false for a refused name, and result is then not checked.
    EXPECT_EQ(TXMLFileStorage::ElementName(name, result), expected != nullptr) << name;
    if (expected) {
      EXPECT_EQ(result, expected);
    }
  }
  TTempDir dir;
  TXMLFileStorage storage(dir / "zoveziru.cfg");
  storage.SetWriteOnDestroy(false);
  // A write under a refused name throws EConfigurationError, while a read of it just returns the
  // default.
  EXPECT_THROW(storage.WriteString("FTP\\Bad Name", "x"), EConfigurationError);
  EXPECT_EQ(storage.ReadString("FTP\\Bad Name", "dflt"), "dflt");
}

TEST(XMLFileStorage, PersistentObjectsRoundTripInOrder) {
  TTempDir dir;
  TXMLFileStorage storage(dir / "zoveziru.cfg");
  storage.SetWriteOnDestroy(false);
  TSample written{"h", 990, true, 1, "inner"};
  storage.WritePersistent("Obj", written);
  TSample read;
  // "obj" finds the "Obj" element written above, because lookups ignore letter case.
  storage.ReadPersistent("obj", read);
  EXPECT_EQ(read.Server, "h");
  EXPECT_EQ(read.Port, 990);
  EXPECT_TRUE(read.Secure);
  EXPECT_EQ(read.Mode, 1);
  EXPECT_EQ(read.Nested->Value, "inner");

  // Missing properties keep the current values.
  TSample current{"keep", 5, true, 2, "keep too"};
  // "Other" was never written: every property, including the nested object's, keeps the value it
  // had.
  storage.ReadPersistent("Other", current);
  EXPECT_EQ(current.Server, "keep");
  EXPECT_EQ(current.Port, 5);
  EXPECT_EQ(current.Nested->Value, "keep too");
}

TEST(XMLFileStorage, ReloadAndMissingFile) {
  TTempDir dir;
  const std::string file = dir / "zoveziru.cfg";
  TXMLFileStorage storage(file);
  storage.SetWriteOnDestroy(false);
  // A missing file is no error; it reads as an empty document.
  EXPECT_FALSE(storage.PathExists("FTP"));
  storage.WriteString("FTP\\Server", "unsaved");
  // Reload discards the unsaved write, and because nothing was flushed no file is created.
  storage.Reload();  // a missing file gives an empty document
  EXPECT_FALSE(storage.PathExists("FTP"));
  EXPECT_FALSE(fs::exists(file));

  // The file is read once; a change on disk shows only after Reload.
  storage.WriteString("FTP\\Server", "saved");
  ASSERT_TRUE(storage.Flush());
  // Edits the file behind the storage's back; the cached document still holds "saved" until
  // Reload.
  WriteAll(file, "<zoveziru><FTP><Server>edited</Server></FTP></zoveziru>");
  EXPECT_EQ(storage.ReadString("FTP\\Server", ""), "saved");
  storage.Reload();
  EXPECT_EQ(storage.ReadString("FTP\\Server", ""), "edited");
}

TEST(XMLFileStorage, WritesOnceMoreWhenDestroyed) {
  TTempDir dir;
  const std::string file = dir / "zoveziru.cfg";
  {
    TXMLFileStorage storage(file);
    // The section prefixes every path with MainFTPForm\.
    TXMLStorageSection mainStorage(storage, "MainFTPForm");
    // The scope ends without a Flush, so the value reaches the file only through the write on
    // destruction, which is on by default.
    mainStorage.WriteString("Protocol", "WebDAV");
  }
  TXMLFileStorage again(file);
  again.SetWriteOnDestroy(false);
  EXPECT_EQ(again.ReadString("MainFTPForm\\Protocol", ""), "WebDAV");
}

TEST(XMLFileStorage, MalformedFileFailsToLoadAndIsReplacedAtTheNextWrite) {
  TTempDir dir;
  const std::string file = dir / "zoveziru.cfg";
  // The closing </FTP> does not match the open <Server>, so the file is not well-formed.
  WriteAll(file, "<zoveziru><FTP><Server>x</FTP></zoveziru>");
  TXMLFileStorage storage(file);
  storage.SetWriteOnDestroy(false);
  try {
    // The first access loads the file and throws; the message has to name the file.
    storage.ReadString("FTP\\Server", "");
    FAIL() << "a malformed file must fail to load";
  } catch (const EConfigurationError& e) {
    EXPECT_NE(e.Message().find("zoveziru.cfg"), std::string::npos) << e.Message();
  }
  // The failed load leaves an empty document and is not retried, so reads give defaults.
  EXPECT_EQ(storage.ReadString("FTP\\Server", "dflt"), "dflt");  // the document is now empty
  storage.WriteString("FTP\\Server", "new");
  // The write replaces the malformed file with a complete new document.
  ASSERT_TRUE(storage.Flush());
  TXMLFileStorage again(file);
  again.SetWriteOnDestroy(false);
  EXPECT_EQ(again.ReadString("FTP\\Server", ""), "new");
}

TEST(XMLFileStorage, OversizedFileIsRefusedAndLeftAlone) {
  TTempDir dir;
  const std::string file = dir / "zoveziru.cfg";
  WriteAll(file, "<zoveziru>");
  // resize_file pads with zero bytes, so the size is one byte over the limit.
  fs::resize_file(file, TXMLFileStorage::kMaxFileSize + 1);
  TXMLFileStorage storage(file);
  storage.SetWriteOnDestroy(false);
  // The oversized file is refused before parsing.
  EXPECT_THROW(storage.ReadString("FTP\\Server", ""), EConfigurationError);
  storage.WriteString("FTP\\Server", "new");
  // Flush also refuses, so the file keeps its exact size rather than being overwritten by a
  // near-empty document.
  EXPECT_FALSE(storage.Flush());
  EXPECT_EQ(fs::file_size(file), TXMLFileStorage::kMaxFileSize + 1);
}

TEST(XMLFileStorage, EntitiesAndExternalReferencesAreNotExpanded) {
  TTempDir dir;
  const std::string secret = dir / "secret.txt";
  WriteAll(secret, "top secret");
  const std::string file = dir / "zoveziru.cfg";
  // The DOCTYPE declares an external entity that refers to the local secret file.
  WriteAll(file, "<?xml version=\"1.0\"?>\n<!DOCTYPE zoveziru [<!ENTITY x SYSTEM \"file://" + secret +
                     "\">]>\n<zoveziru><FTP><Server>&x;</Server></FTP></zoveziru>\n");
  TXMLFileStorage storage(file);
  storage.SetWriteOnDestroy(false);
  // The element exists but the reference expands to nothing, so the result is "" and not the
  // default.
  EXPECT_EQ(storage.ReadString("FTP\\Server", "dflt"), "");
  // The in-memory document holds none of the referenced file's content.
  EXPECT_EQ(storage.Serialize().find("top secret"), std::string::npos);
}

TEST(XMLFileStorage, FailedFlushLeavesTheOriginalIntact) {
  TTempDir dir;
  const std::string file = dir / "zoveziru.cfg";
  {
    TXMLFileStorage storage(file);
    storage.SetWriteOnDestroy(false);
    storage.WriteString("FTP\\Server", "original");
    ASSERT_TRUE(storage.Flush());
  }
  const std::string before = ReadAll(file);

  TXMLFileStorage storage(file);
  storage.SetWriteOnDestroy(false);
  storage.WriteString("FTP\\Server", "changed");
  // A 64 KiB value makes the new file pass the 4096-byte limit set below.
  storage.WriteString("Big\\Value", std::string(64 * 1024, 'x'));
  // Let the write run out of space half-way: the process may not write files
  // larger than 4 KiB (works for root as well, unlike permissions).
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG instead of ending the
  // process.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool flushed = storage.Flush();
  // The limit and signal handler are restored right after Flush, so the checks below and later
  // tests can write files again.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);

  // The failed Flush has to report false, set LastError, keep the old bytes in the target, and
  // leave only that one file in the folder.
  EXPECT_FALSE(flushed);
  EXPECT_FALSE(storage.LastError().empty());
  EXPECT_EQ(ReadAll(file), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
      << "the temporary file is removed";
}

TEST(ConfigurationPath, BesideTheExecutableOrThePerUserFolder) {
  TTempDir dir;
  // A folder that can take new files gets the configuration file beside the executable.
  EXPECT_EQ(ConfigurationFileName(dir.Path(), "/xdg", "/home/u"), dir.Path() + "/zoveziru.cfg");
  // /proc does not take new files, not even from root.
  EXPECT_EQ(ConfigurationFileName("/proc", "/xdg", "/home/u"), "/xdg/kavro-transfer/zoveziru.cfg");
  // An empty second argument falls back to the third with ".config/kavro-transfer" appended.
  EXPECT_EQ(ConfigurationFileName("/proc", "", "/home/u"), "/home/u/.config/kavro-transfer/zoveziru.cfg");
  // A relative second argument is ignored just like an empty one.
  EXPECT_EQ(ConfigurationFileName("/does/not/exist", "relative", "/home/u"),
            "/home/u/.config/kavro-transfer/zoveziru.cfg");
  EXPECT_FALSE(ExecutableFolder().empty());
}

TEST(WindowPlacement, PrefersTheValuesOfTheCurrentDesktopSize) {
  TTempDir dir;
  TXMLFileStorage storage(dir / "zoveziru.cfg");
  storage.SetWriteOnDestroy(false);
  TXMLStorageSection mainStorage(storage, "MainFTPForm");
  TWindowPlacement small;
  small.FormVersion = 1;
  small.ShowCmd = 3;
  small.PixelsPerInch = 96;
  small.NormPos = {10, 20, 810, 620};
  // Each write stores NormPos under a key for that desktop size and also replaces the plain value.
  // The later 1920x1080 write therefore leaves the plain value at the large rectangle.
  WriteWindowPlacement(mainStorage, small, 1024, 768);
  TWindowPlacement large = small;
  large.NormPos = {0, 0, 1900, 1000};
  WriteWindowPlacement(mainStorage, large, 1920, 1080);

  // The desktop size becomes part of the element name, with parentheses replaced by underscores.
  EXPECT_EQ(storage.ReadString("MainFTPForm\\NormPos_1024x768_", ""), "10,20,810,620");
  TWindowPlacement read;
  // The stored 1024x768 size finds its own NormPos along with the other fields.
  ASSERT_TRUE(ReadWindowPlacement(mainStorage, read, 1024, 768));
  EXPECT_EQ(read.NormPos, small.NormPos);
  EXPECT_EQ(read.ShowCmd, 3);
  EXPECT_EQ(read.PixelsPerInch, 96);
  // There is no entry for 800x600, so the plain value, last written for 1920x1080, is used.
  ASSERT_TRUE(ReadWindowPlacement(mainStorage, read, 800, 600));  // unknown size: the plain value
  EXPECT_EQ(read.NormPos, large.NormPos);

  TXMLStorageSection empty(storage, "Other");
  // A section with nothing stored makes ReadWindowPlacement return false.
  EXPECT_FALSE(ReadWindowPlacement(empty, read, 800, 600));
}

}  // namespace
}  // namespace kavro
