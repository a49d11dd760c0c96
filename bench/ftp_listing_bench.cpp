// Parsing speed of the FTP listing parsers on large folders: a 100 000-line
// LIST answer in ls format and a 100 000-line MLSD answer, as the servers we
// test against print them. Reports lines per second.
//
//   ./build/bench/bench_ftp_listing

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "protocols/ftp/listing/FtpListParser.h"
#include "protocols/ftp/listing/ListingClock.h"

namespace {

// Each generated listing has exactly this many entries, and Run checks the parsed item count
// against it, so the extra "total" line in the Unix listing must not be parsed as an entry.
constexpr int kLines = 100000;
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Every tenth line (i % 10 == 0) is a directory, and those are always even, so only the
// time-of-day branch makes folders. Odd lines carry a year instead: for example, i = 3 gives size
// 159, "Apr", day 4, year 2003.
kavro::TFtpListLines UnixListing() {
  kavro::TFtpListLines lines;
  lines.reserve(kLines + 1);
  lines.push_back("total 400000");
  char buf[160];
  for (int i = 0; i < kLines; ++i) {
    const bool dir = i % 10 == 0;
    if (i % 2 == 0)  // recent: time of day, the year is inferred
      std::snprintf(buf, sizeof buf, "%s    %d 1000     1000     %8d %s %2d %02d:%02d %s_%06d%s",
                    dir ? "drwxr-xr-x" : "-rw-r--r--", dir ? 2 : 1, dir ? 4096 : i * 37 % 9999991,
                    kMonths[i % 12], i % 28 + 1, i % 24, i % 60, dir ? "folder" : "file", i, dir ? "" : ".txt");
    else  // older: year given
      std::snprintf(buf, sizeof buf, "-rw-r--r--    1 1000     1000     %8d %s %2d  %d report %06d.pdf",
                    i * 53 % 9999991, kMonths[i % 12], i % 28 + 1, 2000 + i % 20, i);
    lines.emplace_back(buf);
  }
  return lines;
}

// One MLSD fact line per entry, with the name after "; ". For example, i = 0 gives
// modify=20000101000000, type=dir and the name folder_000000.
kavro::TFtpListLines MlsdListing() {
  kavro::TFtpListLines lines;
  lines.reserve(kLines);
  char buf[256];
  for (int i = 0; i < kLines; ++i) {
    const bool dir = i % 10 == 0;
    std::snprintf(buf, sizeof buf,
                  "modify=20%02d%02d%02d%02d%02d%02d;perm=%s;size=%d;type=%s;unique=FE00U%07X;UNIX.group=1000;"
                  "UNIX.groupname=users;UNIX.mode=%s;UNIX.owner=1000;UNIX.ownername=user; %s_%06d",
                  i % 25, i % 12 + 1, i % 28 + 1, i % 24, i % 60, i % 60, dir ? "flcdmpe" : "adfrw",
                  dir ? 4096 : i * 37 % 9999991, dir ? "dir" : "file", i, dir ? "0755" : "0644",
                  dir ? "folder" : "file", i);
    lines.emplace_back(buf);
  }
  return lines;
}

// The scoped listing clock is fixed at 2021-01-10 12:00 for the whole run, so the year inferred
// for the recent Unix lines is the same on every iteration.
void Run(benchmark::State& state, const kavro::TFtpListLines& lines, bool mlsd, const char* expectedFormat) {
  kavro::TScopedListingNow now(kavro::EncodeDateTime(2021, 1, 10, 12, 0, 0));
  int64_t parsed = 0;
  for (auto _ : state) {
    kavro::TFileListItems items;
    const std::string format = kavro::ParseFtpListing(lines, "UNIX Type: L8", true, mlsd, items);
    // A wrong detected format or item count marks the benchmark as failed instead of timing a
    // broken parse.
    if (format != expectedFormat || items.Count() != kLines) state.SkipWithError("unexpected parse result");
    parsed += kLines;
    benchmark::DoNotOptimize(items);
  }
  state.SetItemsProcessed(parsed);
  // kIsRate divides the total parsed lines by the elapsed time, which gives lines per second.
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(parsed), benchmark::Counter::kIsRate);
}

void BM_UnixList100k(benchmark::State& state) {
  // The static local is built on the first call only, so generating the listing stays out of the
  // timed loop and is shared by every repetition.
  static const kavro::TFtpListLines lines = UnixListing();
  Run(state, lines, false, "Unix");
}

void BM_Mlsd100k(benchmark::State& state) {
  static const kavro::TFtpListLines lines = MlsdListing();
  Run(state, lines, true, "MLST");
}

}  // namespace

BENCHMARK(BM_UnixList100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mlsd100k)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
