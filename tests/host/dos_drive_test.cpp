// Empty drives, the critical-error hook and the disk changer; free space.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/dos_internal.h"
#include "tests/host/dos_fixture.h"

namespace dos = host::dos;

namespace {

std::vector<dos::CriticalError> g_raised;
std::vector<dos::CriticalAnswer> g_answers;  // given in order; kFail when they run out

dos::CriticalAnswer recording_hook(const dos::CriticalError& e) {
  g_raised.push_back(e);
  if (g_raised.size() <= g_answers.size()) {
    dos::CriticalAnswer a = g_answers[g_raised.size() - 1];
    if (a == dos::CriticalAnswer::kRetry)
      dos::insert_next_disk(e.drive);  // the user changes the disk
    return a;
  }
  return dos::CriticalAnswer::kFail;
}

class DosDrives : public dos_test::DosWorld {
 protected:
  void SetUp() override {
    DosWorld::SetUp();
    g_raised.clear();
    g_answers.clear();
    put("disk1/ONE.TXT", "1");
    put("disk2/TWO.TXT", "2");
    mkdir("c");
    ASSERT_TRUE(dos::configure_drives("A=" + at("disk1") + "|" + at("disk2") + ";C=" + at("c")));
  }
  bool can_open(const std::string& p) {
    dos::Handle h = -1;
    if (!dos::open(p, dos::Access::kRead, h)) return false;
    dos::close(h);
    return true;
  }
};

TEST_F(DosDrives, ChangerCyclesThroughDisksAndTheEmptyPosition) {
  EXPECT_EQ(dos::first_changer_drive(), 0);
  EXPECT_TRUE(can_open("A:\\ONE.TXT"));
  EXPECT_FALSE(can_open("A:\\TWO.TXT"));
  ASSERT_TRUE(dos::insert_next_disk(0));
  EXPECT_TRUE(can_open("A:\\TWO.TXT"));
  ASSERT_TRUE(dos::insert_next_disk(0));
  EXPECT_EQ(dos::disk_position(0), 2);
  EXPECT_FALSE(dos::drive_ready(0));
  EXPECT_FALSE(can_open("A:\\ONE.TXT"));
  EXPECT_EQ(dos::last_error(), dos::kDriveNotReady);  // no hook: the call just fails
  ASSERT_TRUE(dos::insert_next_disk(0));
  EXPECT_EQ(dos::disk_position(0), 0);
  EXPECT_TRUE(can_open("A:\\ONE.TXT"));
  EXPECT_FALSE(dos::insert_next_disk(1));
  EXPECT_EQ(dos::last_error(), dos::kInvalidDrive);
}

TEST_F(DosDrives, MissingDirectoryIsAnEmptyDrive) {
  ASSERT_TRUE(dos::configure_drives("B=" + at("nowhere") + ";C=" + at("c")));
  EXPECT_TRUE(dos::drive_valid(1));
  EXPECT_FALSE(dos::drive_ready(1));
  dos::set_critical_error_hook(recording_hook);
  EXPECT_FALSE(can_open("B:\\X.TXT"));
  EXPECT_EQ(dos::last_error(), dos::kDriveNotReady);
  ASSERT_EQ(g_raised.size(), 1u);
  EXPECT_EQ(g_raised[0].drive, 1);
  EXPECT_EQ(g_raised[0].code, dos::kCriticalNotReady);
  EXPECT_EQ(g_raised[0].flags,
            dos::kCriticalFailAllowed | dos::kCriticalRetryAllowed | dos::kCriticalIgnoreAllowed);
}

TEST_F(DosDrives, HookAnswersDecideTheCall) {
  dos::set_disk_position(0, 2);  // empty
  dos::set_critical_error_hook(recording_hook);
  struct Case {
    std::vector<dos::CriticalAnswer> answers;
    bool opened;
    std::size_t raised;
  } cases[] = {
      {{dos::CriticalAnswer::kFail}, false, 1},
      {{dos::CriticalAnswer::kIgnore}, false, 1},  // a file cannot be opened as if it were there
      {{dos::CriticalAnswer::kRetry}, true, 1},    // the hook inserted disk 1 and retried
  };
  for (const auto& c : cases) {
    dos::set_disk_position(0, 2);
    g_raised.clear();
    g_answers = c.answers;
    EXPECT_EQ(can_open("A:\\ONE.TXT"), c.opened);
    EXPECT_EQ(g_raised.size(), c.raised);
    if (!c.opened) {
      EXPECT_EQ(dos::last_error(), dos::kDriveNotReady);
    }
  }
  // Writing says so in the flags.
  dos::set_disk_position(0, 2);
  g_raised.clear();
  g_answers.clear();
  dos::Handle h = -1;
  EXPECT_FALSE(dos::create("A:\\NEW.TXT", 0, h));
  ASSERT_EQ(g_raised.size(), 1u);
  EXPECT_TRUE(g_raised[0].flags & dos::kCriticalWrite);
}

// Every host call of a DOS call on a folder drive goes through one path
// that raises the critical error a disk raised: an I/O error is a read or
// write fault, a read-only file system is write protection; Retry calls the
// host again, Fail ends the call with the matching DOS error, and other
// failures raise nothing.
TEST_F(DosDrives, HostFailuresOnAFolderRaiseTheCriticalError) {
  dos::set_critical_error_hook(recording_hook);
  struct Case {
    int err;
    bool writing;
    std::vector<dos::CriticalAnswer> answers;
    bool done;           // the call ends well (after the retries)
    std::size_t raised;  // critical errors raised
    int code;            // their code
    int dos_error;       // the DOS error when it fails
  } cases[] = {
      {EIO, false, {}, false, 1, dos::kCriticalReadFault, dos::kReadFault},
      {EIO, true, {}, false, 1, dos::kCriticalWriteFault, dos::kWriteFault},
      {EROFS, true, {}, false, 1, dos::kCriticalWriteProtect, dos::kWriteProtect},
      {EROFS, true, {dos::CriticalAnswer::kRetry}, true, 1, dos::kCriticalWriteProtect, 0},
      {EIO,
       false,
       {dos::CriticalAnswer::kRetry, dos::CriticalAnswer::kRetry},
       true,
       2,
       dos::kCriticalReadFault,
       0},
      {EACCES, true, {}, false, 0, 0, dos::kAccessDenied},
      {EINTR, false, {}, true, 0, 0, 0},  // tried again at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(std::strerror(c.err)) + (c.writing ? " writing" : " reading"));
    g_raised.clear();
    g_answers = c.answers;
    // The host call fails with c.err every time in a case that ends in
    // failure, else as often as the case answers Retry (EINTR: once).
    const std::size_t failures = !c.done          ? static_cast<std::size_t>(-1)
                                 : c.err == EINTR ? 1
                                                  : c.answers.size();
    std::size_t calls = 0;
    const bool done = dos::detail::with_retries(2, c.writing, [&] {
      if (calls++ < failures) {
        errno = c.err;
        return false;
      }
      return true;
    });
    EXPECT_EQ(done, c.done);
    ASSERT_EQ(g_raised.size(), c.raised);
    for (const dos::CriticalError& e : g_raised) {
      EXPECT_EQ(e.drive, 2);
      EXPECT_EQ(e.code, c.code);
      EXPECT_EQ((e.flags & dos::kCriticalWrite) != 0, c.writing);
    }
    if (!done) {
      EXPECT_EQ(dos::detail::dos_error_after_retries(errno, c.writing, dos::kAccessDenied),
                c.dos_error);
    }
  }
}

TEST_F(DosDrives, HooksAreSwappedLikeVectors) {
  EXPECT_EQ(dos::set_critical_error_hook(recording_hook), nullptr);
  EXPECT_EQ(dos::critical_error_hook(), recording_hook);
  EXPECT_EQ(dos::set_critical_error_hook(nullptr), recording_hook);
  // An answer DOS did not allow becomes Fail.
  dos::set_critical_error_hook(
      [](const dos::CriticalError&) { return dos::CriticalAnswer::kRetry; });
  dos::CriticalError e;
  e.flags = dos::kCriticalFailAllowed;
  EXPECT_EQ(dos::raise_critical_error(e), dos::CriticalAnswer::kFail);
}

TEST_F(DosDrives, AbortEndsTheProgram) {
  dos::set_disk_position(0, 2);
  EXPECT_EXIT(
      {
        dos::set_critical_error_hook(
            [](const dos::CriticalError&) { return dos::CriticalAnswer::kAbort; });
        can_open("A:\\ONE.TXT");
      },
      ::testing::ExitedWithCode(dos::kCriticalAbortExitCode), "");
  EXPECT_EXIT(
      {
        dos::set_critical_error_hook(
            [](const dos::CriticalError&) { return dos::CriticalAnswer::kAbort; });
        dos::set_abort_handler([] { std::_Exit(77); });
        can_open("A:\\ONE.TXT");
      },
      ::testing::ExitedWithCode(77), "");
}

TEST_F(DosDrives, FreeSpaceInSixteenBitClusterForm) {
  dos::DiskFree f;
  ASSERT_TRUE(dos::disk_free(2, f));
  struct statvfs v {};
  ASSERT_EQ(::statvfs(at("c").c_str(), &v), 0);
  const unsigned long long total = static_cast<unsigned long long>(v.f_blocks) * v.f_frsize;
  EXPECT_EQ(f.bytes_per_sector, 512);
  EXPECT_TRUE(f.sectors_per_cluster >= 1 && f.sectors_per_cluster <= 64 &&
              (f.sectors_per_cluster & (f.sectors_per_cluster - 1)) == 0);
  EXPECT_LE(f.available_clusters, f.total_clusters);
  const unsigned long long cluster = f.sectors_per_cluster * 512ull;
  if (f.sectors_per_cluster < 64) {
    EXPECT_EQ(f.total_clusters, total / cluster);  // the smallest cluster that fits
  }
  EXPECT_LT(static_cast<unsigned long long>(f.available_clusters) * cluster, 1ull << 31);
  dos::set_disk_position(0, 2);
  EXPECT_FALSE(dos::disk_free(0, f));
  EXPECT_EQ(dos::last_error(), dos::kDriveNotReady);
  EXPECT_FALSE(dos::disk_free(5, f));
  EXPECT_EQ(dos::last_error(), dos::kInvalidDrive);
}

TEST_F(DosDrives, ExplicitEmptyPositionComesFirst) {
  ASSERT_TRUE(dos::configure_drives("A=|" + at("disk1")));
  EXPECT_EQ(dos::disk_positions(0), 2);
  EXPECT_FALSE(dos::drive_ready(0));
  dos::insert_next_disk(0);
  EXPECT_TRUE(can_open("A:\\ONE.TXT"));
  EXPECT_EQ(dos::drive_map_text(), "A=|" + at("disk1"));
}

TEST_F(DosDrives, SimulatedFreeSpaceInTheClusterFormOfADriveThatSize) {
  struct Case {
    long long bytes;
    std::uint16_t sectors;
    std::uint16_t clusters;
  } cases[] = {
      {0, 1, 0},
      {5000000, 1, 9765},       // 512-byte clusters, rounded down
      {6282752, 1, 12271},      // a whole number of clusters stays exact
      {33553920, 1, 65535},     // the most 512-byte clusters can say
      {33554432, 2, 32768},     // one more byte doubles the cluster
      {2147450880, 64, 65535},  // the largest DOS figure
      {1LL << 40, 64, 65535},   // a huge simulated disk is capped there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    dos::set_simulated_free(2, c.bytes);
    dos::DiskFree f;
    ASSERT_TRUE(dos::disk_free(2, f));
    EXPECT_EQ(f.bytes_per_sector, 512);
    EXPECT_EQ(f.sectors_per_cluster, c.sectors);
    EXPECT_EQ(f.available_clusters, c.clusters);
    EXPECT_GE(f.total_clusters, f.available_clusters);
  }
  dos::set_simulated_free(2, -1);
  dos::DiskFree real;
  ASSERT_TRUE(dos::disk_free(2, real));
  EXPECT_LE(real.available_clusters, real.total_clusters);
}

TEST_F(DosDrives, SimulatedFreeSpaceSetting) {
  dos::DiskFree f;
  ASSERT_TRUE(dos::configure_simulated_free("c=1024;;A=0"));
  ASSERT_TRUE(dos::disk_free(2, f));
  EXPECT_EQ(f.available_clusters, 2);
  for (const char* bad : {"C", "C=", "C=12x", "1=5", "C=-5", "C:5", "C=99999999999999999999"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(dos::configure_simulated_free(bad));
    ASSERT_TRUE(dos::disk_free(2, f));
    EXPECT_EQ(f.available_clusters, 2);  // a malformed setting changes nothing
  }
}

}  // namespace
