// SPDX-License-Identifier: GPL-2.0-or-later
// The station-file module on files made by the tests: the reason given for
// each kind of unusable file, the choice among case variants of a name, and
// that a file is looked at before anything is opened.  The words of each
// failure are tested in config_station_failures_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/unique_fd.h"
#include "config/records.h"
#include "config/station_failures.h"
#include "config/station_file.h"
#include "support/files.h"
#include "support/locales.h"

namespace hri {
namespace {

namespace fs = std::filesystem;

class StationFileTest : public ::testing::Test {
 protected:
  void put(const std::string& name, std::size_t size, mode_t mode = 0644, char fill = 'x') {
    std::ofstream(dir / name, std::ios::binary) << std::string(size, fill);
    ASSERT_EQ(::chmod((dir / name).c_str(), mode), 0);
  }
  // inotify on path's opens (every one, whatever its flags).
  static UniqueFd watch_opens(const fs::path& path) {
    UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (watch && ::inotify_add_watch(watch.get(), path.c_str(), IN_OPEN) < 0) watch.reset();
    return watch;
  }
  static bool opened(const UniqueFd& watch) {
    alignas(inotify_event) char events[4096];
    return ::read(watch.get(), events, sizeof events) > 0 || errno != EAGAIN;
  }
  const test::TempDir tmp{"hri-station-file"};
  const fs::path dir = tmp.path();
};

// What a file can be, and what read_station_file says of it (23-byte record).
enum class Make {
  kRecord,
  kLonger,
  kMissing,
  kDirectory,
  kFifo,
  kDanglingLink,
  kLinkToFifo,
  kReadOnly,
  kUnreadable,
  kNoAccess,
  kEmpty,
  kOneShort
};

struct ReasonCase {
  const char* what;
  Make make;
  bool usable;
  StationFileProblem problem;  // when not usable
  const char* described;
};

TEST_F(StationFileTest, EachUnusableFileHasItsReason) {
  using P = StationFileProblem;
  const ReasonCase cases[] = {
      {"record", Make::kRecord, true, {}, ""},
      {"longer", Make::kLonger, true, {}, ""},
      {"missing", Make::kMissing, false, P::kMissing, "missing"},
      {"directory", Make::kDirectory, false, P::kNotRegularFile, "not a regular file"},
      {"fifo", Make::kFifo, false, P::kNotRegularFile, "not a regular file"},
      {"dangling link", Make::kDanglingLink, false, P::kMissing, "missing"},
      {"link to a fifo", Make::kLinkToFifo, false, P::kNotRegularFile, "not a regular file"},
      {"read-only", Make::kReadOnly, false, P::kWriteProtected, "write-protected"},
      {"write-only", Make::kUnreadable, false, P::kUnreadable, "unreadable (Permission denied)"},
      {"no access", Make::kNoAccess, false, P::kUnreadable, "unreadable (Permission denied)"},
      {"empty", Make::kEmpty, false, P::kTooShort, "shorter than 23 bytes (it has 0)"},
      {"one short", Make::kOneShort, false, P::kTooShort, "shorter than 23 bytes (it has 22)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const test::TempDir here("hri-station-file");
    const fs::path file = here / "ASEMTIED.DTA";
    auto make_file = [&](std::size_t size, mode_t mode) {
      std::ofstream(file, std::ios::binary) << std::string(size, 'r');
      ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    };
    switch (c.make) {
      case Make::kRecord:
        make_file(23, 0644);
        break;
      case Make::kLonger:
        make_file(40, 0644);
        break;
      case Make::kMissing:
        break;
      case Make::kDirectory:
        fs::create_directory(file);
        break;
      case Make::kFifo:
        ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
        break;
      case Make::kDanglingLink:
        fs::create_symlink(here / "gone", file);
        break;
      case Make::kLinkToFifo:
        ASSERT_EQ(::mkfifo((here / "fifo").c_str(), 0644), 0);
        fs::create_symlink("fifo", file);
        break;
      case Make::kReadOnly:
        make_file(23, 0444);
        break;
      case Make::kUnreadable:
        make_file(23, 0200);
        break;
      case Make::kNoAccess:
        make_file(23, 0000);
        break;
      case Make::kEmpty:
        make_file(0, 0644);
        break;
      case Make::kOneShort:
        make_file(22, 0644);
        break;
    }
    const auto got = read_station_file(here.path(), "ASEMTIED.DTA", kSetupRecordSize);
    if (c.usable) {
      const auto* f = std::get_if<StationFile>(&got);
      ASSERT_NE(f, nullptr) << describe(std::get<StationFileFailure>(got));
      EXPECT_EQ(f->record, std::vector<std::uint8_t>(23, 'r'));
      EXPECT_EQ(f->path, file);
      EXPECT_TRUE(S_ISREG(f->status.st_mode));
      EXPECT_TRUE(f->fd);
    } else {
      const auto* f = std::get_if<StationFileFailure>(&got);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->problem, c.problem);
      EXPECT_EQ(f->path, file);
      EXPECT_EQ(describe(*f), c.described);
    }
  }
}

// hri-dta show reads a write-protected file; ROTAKO's rule does not.
TEST_F(StationFileTest, AWriteProtectedFileIsReadWhereTheRulesAllowIt) {
  put("ROTAOPAR.DTA", 38, 0444);
  StationFileRules lenient;
  lenient.write_protected_is_missing = false;
  EXPECT_TRUE(std::holds_alternative<StationFile>(
      read_station_file(dir, "ROTAOPAR.DTA", kConstantsRecordSize, lenient)));
  EXPECT_TRUE(std::holds_alternative<StationFileFailure>(
      read_station_file(dir, "ROTAOPAR.DTA", kConstantsRecordSize)));
}

// Of two case variants (and no exact name) the first in byte order, the
// same whichever was made first; the exact name always wins.
TEST_F(StationFileTest, TheChoiceBetweenCaseVariantsIsFixed) {
  for (const bool upper_first : {true, false}) {
    SCOPED_TRACE(upper_first ? "Asemtied.Dta made first" : "asemtied.dta made first");
    const test::TempDir here("hri-station-file");
    const std::vector<std::pair<std::string, char>> files = {{"Asemtied.Dta", 'U'},
                                                             {"asemtied.dta", 'l'}};
    for (std::size_t i = 0; i < files.size(); ++i) {
      const auto& [name, fill] = files[upper_first ? i : files.size() - 1 - i];
      std::ofstream(here / name, std::ios::binary) << std::string(23, fill);
    }
    EXPECT_EQ(find_station_file(here.path(), "ASEMTIED.DTA"), here / "Asemtied.Dta");
    const auto got = read_station_file(here.path(), "ASEMTIED.DTA", kSetupRecordSize);
    ASSERT_TRUE(std::holds_alternative<StationFile>(got));
    EXPECT_EQ(std::get<StationFile>(got).record, std::vector<std::uint8_t>(23, 'U'));

    std::ofstream(here / "ASEMTIED.DTA", std::ios::binary) << std::string(23, 'E');
    EXPECT_EQ(find_station_file(here.path(), "ASEMTIED.DTA"), here / "ASEMTIED.DTA");
  }
}

// A name's letter case is ASCII's whatever the locale: under a Turkish
// locale the C library's rules pair I with a dotless i, not with i, so
// "asemtied.dta" would not be ASEMTIED.DTA there.
TEST_F(StationFileTest, ACaseVariantIsFoundInATurkishLocale) {
  std::string why;
  const std::string locales = test::test_locale_dir(&why);
  ASSERT_FALSE(locales.empty()) << why;
  const char* old_path = std::getenv("LOCPATH");
  const std::string saved_path = old_path ? old_path : "";
  const std::string saved_ctype = std::setlocale(LC_CTYPE, nullptr);
  ::setenv("LOCPATH", locales.c_str(), 1);
  const bool turkish = std::setlocale(LC_CTYPE, "tr_TR.UTF-8") != nullptr;

  put("asemtied.dta", 23);
  const fs::path found = find_station_file(dir, "ASEMTIED.DTA");

  std::setlocale(LC_CTYPE, saved_ctype.c_str());
  if (old_path)
    ::setenv("LOCPATH", saved_path.c_str(), 1);
  else
    ::unsetenv("LOCPATH");
  ASSERT_TRUE(turkish) << "tr_TR.UTF-8 not in " << locales;
  EXPECT_EQ(found, dir / "asemtied.dta");
}

// A name that leads to a device or pipe is never opened: a device may act
// on being opened (a watchdog, a serial line).  inotify sees every open.
TEST_F(StationFileTest, ANameLeadingToAPipeIsNeverOpened) {
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  fs::create_symlink("fifo", dir / "ROTAOPAR.DTA");
  const UniqueFd watch = watch_opens(fifo);
  ASSERT_TRUE(watch);

  const auto got = read_station_file(dir, "ROTAOPAR.DTA", kConstantsRecordSize);
  ASSERT_TRUE(std::holds_alternative<StationFileFailure>(got));
  EXPECT_EQ(std::get<StationFileFailure>(got).problem, StationFileProblem::kNotRegularFile);
  EXPECT_FALSE(opened(watch)) << "the pipe was opened";
}

// Nor when the name is swapped between the check and the open: a thread
// points the name at a good file and at a pipe in turn, as fast as it can,
// while the file is read again and again.  Each read gets the good file or
// a reason; the pipe is never opened.
TEST_F(StationFileTest, ANameSwappedToAPipeAfterItsCheckIsNeverOpened) {
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  put("good", 38, 0644, 'g');
  const UniqueFd watch = watch_opens(fifo);
  ASSERT_TRUE(watch);

  const fs::path name = dir / "ROTAOPAR.DTA";
  const fs::path to_good = dir / "to-good", to_fifo = dir / "to-fifo";
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) {
      // A symlink left from the round before only makes this one fail.
      if (::symlink("good", to_good.c_str()) == 0) ::rename(to_good.c_str(), name.c_str());
      if (::symlink("fifo", to_fifo.c_str()) == 0) ::rename(to_fifo.c_str(), name.c_str());
    }
  });
  int good = 0, refused = 0;
  for (int i = 0; i < 20000; ++i) {
    const auto got = read_station_file(dir, "ROTAOPAR.DTA", kConstantsRecordSize);
    if (const auto* f = std::get_if<StationFile>(&got)) {
      good += f->record == std::vector<std::uint8_t>(38, 'g');
    } else {
      ++refused;
    }
  }
  stop = true;
  swapper.join();
  EXPECT_GT(good, 0);
  EXPECT_GT(refused, 0);
  EXPECT_FALSE(opened(watch)) << "the pipe was opened";
}

// The system's calls, with /proc taken away where asked, a step run just
// before the file is opened for reading, and a change to what fstat says of
// the pinned (O_PATH) or the opened descriptor.
class StationSys : public StationFileSys {
 public:
  bool no_proc = false;
  std::function<void()> before_read_open;
  std::function<void(struct stat&, bool pinned)> change_status;
  std::vector<std::string> read_opens;  // the names opened for reading

  int open(const char* path, int flags) override {
    if ((flags & O_PATH) == 0) {
      read_opens.emplace_back(path);
      if (before_read_open) std::exchange(before_read_open, nullptr)();
    }
    const int fd = ::open(path, flags);
    if ((flags & O_PATH) != 0) pinned_ = fd;
    return fd;
  }
  int fstat(int fd, struct stat* st) override {
    const int r = ::fstat(fd, st);
    if (r == 0 && change_status) change_status(*st, fd == pinned_);
    return r;
  }
  int stat(const char* path, struct stat* st) override {
    if (no_proc && std::string_view(path).starts_with("/proc/")) {
      errno = ENOENT;
      return -1;
    }
    return ::stat(path, st);
  }

 private:
  int pinned_ = -1;
};

// The file checked is the file read: through /proc the pinned object is
// opened, whatever the name leads to by then; without /proc the file is
// opened by its name and refused when it is no longer the one checked.
TEST_F(StationFileTest, TheFileReadIsTheFileChecked) {
  struct Case {
    const char* what;
    bool no_proc;
    bool swapped;
    bool read;  // else refused as gone (ESTALE)
    char content;
  };
  const Case cases[] = {
      {"through /proc", false, false, true, 'a'},
      {"through /proc, name swapped", false, true, true, 'a'},
      {"without /proc", true, false, true, 'a'},
      {"without /proc, name swapped", true, true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("ROTAOPAR.DTA", kConstantsRecordSize, 0644, 'a');
    put("NEW.DTA", kConstantsRecordSize, 0644, 'b');
    StationSys sys;
    sys.no_proc = c.no_proc;
    if (c.swapped)
      sys.before_read_open = [&] { fs::rename(dir / "NEW.DTA", dir / "ROTAOPAR.DTA"); };
    auto opened = open_station_file(dir / "ROTAOPAR.DTA", {}, sys);
    ASSERT_EQ(sys.read_opens.size(), 1u);
    EXPECT_EQ(sys.read_opens[0].starts_with("/proc/self/fd/"), !c.no_proc) << sys.read_opens[0];
    if (!c.read) {
      const auto* f = std::get_if<StationFileFailure>(&opened);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->problem, StationFileProblem::kMissing);
      EXPECT_EQ(f->error_number, ESTALE);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<OpenStationFile>(opened));
    auto got =
        read_station_record(std::move(std::get<OpenStationFile>(opened)), kConstantsRecordSize);
    ASSERT_TRUE(std::holds_alternative<StationFile>(got));
    EXPECT_EQ(std::get<StationFile>(got).record,
              std::vector<std::uint8_t>(kConstantsRecordSize, c.content));
  }
}

// Sizes and inode numbers beyond 32 bits are kept whole, on a 32-bit build
// too: a file of 4 GiB and 10 bytes is no short file, and an inode number
// that differs from the one checked only above bit 32 is another file.
TEST_F(StationFileTest, SizesAndInodeNumbersBeyondThirtyTwoBits) {
  constexpr std::int64_t kBeyond = std::int64_t{1} << 32;
  put("ROTAOPAR.DTA", kConstantsRecordSize);
  StationSys sys;
  sys.change_status = [&](struct stat& st, bool pinned) {
    if (!pinned) st.st_size = static_cast<decltype(st.st_size)>(kBeyond + 10);
  };
  auto opened = open_station_file(dir / "ROTAOPAR.DTA", {}, sys);
  ASSERT_TRUE(std::holds_alternative<OpenStationFile>(opened));
  const auto got =
      read_station_record(std::move(std::get<OpenStationFile>(opened)), kConstantsRecordSize);
  ASSERT_TRUE(std::holds_alternative<StationFile>(got))
      << describe(std::get<StationFileFailure>(got));
  EXPECT_EQ(static_cast<std::int64_t>(std::get<StationFile>(got).status.st_size), kBeyond + 10);

  sys.change_status = [&](struct stat& st, bool pinned) {
    if (pinned) st.st_ino = static_cast<decltype(st.st_ino)>(st.st_ino + kBeyond);
  };
  opened = open_station_file(dir / "ROTAOPAR.DTA", {}, sys);
  const auto* f = std::get_if<StationFileFailure>(&opened);
  ASSERT_NE(f, nullptr) << "a file with another inode number was taken";
  EXPECT_EQ(f->error_number, ESTALE);
}

}  // namespace
}  // namespace hri
