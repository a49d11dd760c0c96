// parse-listing on saved listings: the format line, then one JSON line per
// entry, exactly as ls prints them.

#include <gtest/gtest.h>

#include "app/CliRun.h"

namespace kavro {
namespace {

using test::RunCli;

// Each case runs the built program on a saved listing file and compares its whole standard output.
// The first two Unix cases differ only in --now. Entries whose listed date has no year move back
// by one when now is 2026-01-10: 2026-03-03 becomes 2025-03-03. The entry dated 2025-12-24 keeps
// its year in both cases.
TEST(CliParseListing, SavedListings) {
  const std::string dir = KAVRO_CLI_LISTINGS;
  const struct {
    std::vector<std::string> Args;
    const char* Out;
  } cases[] = {
      {{"parse-listing", "--now", "2026-12-13T10:00:00", dir + "/unix.txt"},
       R"({"format": "Unix"}
{"name": "Ordner", "type": "dir", "size": 4096, "modified": "2026-03-03T14:05:00", "permissions": "drwxr-xr-x"}
{"name": "Weihnachten \"2025\".txt", "type": "file", "size": 123456, "modified": "2025-12-24T00:00:00", "permissions": "-rw-r--r--"}
{"name": "link", "type": "symlink", "size": 7, "modified": "2026-11-30T09:15:00", "permissions": "lrwxrwxrwx"}
)"},
      // Early in the year a date without a year lies in the year before.
      {{"parse-listing", "--now", "2026-01-10T10:00:00", dir + "/unix.txt"},
       R"({"format": "Unix"}
{"name": "Ordner", "type": "dir", "size": 4096, "modified": "2025-03-03T14:05:00", "permissions": "drwxr-xr-x"}
{"name": "Weihnachten \"2025\".txt", "type": "file", "size": 123456, "modified": "2025-12-24T00:00:00", "permissions": "-rw-r--r--"}
{"name": "link", "type": "symlink", "size": 7, "modified": "2025-11-30T09:15:00", "permissions": "lrwxrwxrwx"}
)"},
      {{"parse-listing", "--mlsd", dir + "/mlsd.txt"},
       R"({"format": "MLST"}
{"name": ".", "type": "dir", "size": -1, "modified": "2026-12-01T12:00:00", "permissions": ""}
{"name": "bericht.pdf", "type": "file", "size": 42, "modified": "2026-11-30T08:15:00", "permissions": "r"}
{"name": "archiv", "type": "dir", "size": -1, "modified": "2026-01-01T00:00:00", "permissions": ""}
)"},
      {{"parse-listing", dir + "/unknown.txt"}, "{\"format\": null}\n"},
  };
  // The unknown listing still exits with status 0; only its format line says null, and no entry
  // lines follow.
  for (const auto& c : cases) {
    // MLSD times are UTC; the output is local time.
    const test::TCliRun run = RunCli(c.Args, {{"TZ", "UTC"}});
    // The error output is shown on failure because a nonzero status is explained only there.
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, c.Out) << c.Args.back();
  }
}

// Both failures exit with status 1 and write one line to standard error: the exception class in
// brackets, then its message. The impossible date stops the run before anything reaches standard
// output, not even the format line.
TEST(CliParseListing, UnreadableFileAndImpossibleDateFail) {
  test::TCliRun run = RunCli({"parse-listing", "/nicht/da.txt"});
  EXPECT_EQ(run.Status, 1);
  // rfind with position 0 only looks at the start, so a result of 0 means Err begins with the
  // prefix.
  EXPECT_EQ(run.Err.rfind("[EInOutError] ", 0), 0u) << run.Err;

  run = RunCli({"parse-listing", "--mlsd", std::string(KAVRO_CLI_LISTINGS) + "/mlsd-bad-date.txt"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "[EArgumentException] Ungültiges Datum\n");
  EXPECT_EQ(run.Out, "");
}

}  // namespace
}  // namespace kavro
