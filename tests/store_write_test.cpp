// Writing a store directory all or nothing: a crash after any single file
// operation of a write leaves the whole old store or the whole new one, and
// the next write clears what the crash left; a file that would not survive
// the rewrite as it is refuses the write before anything is written; a full
// file system fails the write and leaves the old store.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/store_write.h"
#include "host/variable_store.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The constant below spells this same GUID in lower case; tests join it to a variable's name to
// reach its file directly, so the two must change together.
constexpr EFI_GUID kVendor = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
const std::string kGuidText = "ec87d643-eba4-4bb5-a1e5-3f3e36b20da9";

host::VariableStore StoreOf(std::vector<host::Variable> variables) {
  host::VariableStore store;
  for (host::Variable& variable : variables) store.Put(std::move(variable));
  return store;
}

// The two stores mix the kinds of change: Setup keeps its size but not its bytes, Gone disappears,
// Same stays and New appears. A mixture of both stores therefore equals neither.
const host::VariableStore kOld =
    StoreOf({{u"Setup", kVendor, 7, Bytes(3000, 1)}, {u"Gone", kVendor, 3, {1}}, {u"Same", kVendor, 3, {9}}});
const host::VariableStore kNew = StoreOf(
    {{u"Setup", kVendor, 7, Bytes(3000, 0)}, {u"Same", kVendor, 3, {9}}, {u"New", kVendor, 3, Bytes(5000, 0x61)}});

// Keeps the store one level below a fresh parent directory, so that whatever a write leaves beside
// the store shows up in ParentEntries.
class StoreWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/store-write-XXXXXX";
    parent = mkdtemp(pattern);
    directory = parent + "/store";
    fs::create_directory(directory);
  }
  void TearDown() override {
    // A failed ASSERT returns before a test can reset its observer; clearing it here keeps it from
    // the next test.
    host::SetStoreWriteObserver(nullptr);
    fs::remove_all(parent);
  }

  // Writes the files directly rather than through WriteStoreDirectory, so that a starting state
  // does not depend on the code under test.
  void Put(const host::VariableStore& store) {
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) fs::remove(entry.path());
    for (const host::Variable* variable : store.All()) {
      const Bytes content = host::VariableFileContent(*variable);
      std::ofstream(directory + "/" + host::VariableFileName(variable->name, variable->guid), std::ios::binary)
          .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    }
  }
  host::VariableStore Read() {
    host::VariableStore store;
    std::string error;
    EXPECT_TRUE(host::ReadStoreDirectory(directory, &store, &error)) << error;
    return store;
  }
  std::vector<std::string> ParentEntries() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(parent)) names.push_back(entry.path().filename());
    return names;
  }

  std::string parent, directory;
};

// Counts down to the crash: set to 3, the observer's third call reaches 0 and ends the process;
// set higher than the number of operations, it never does.
int operations_until_crash = 0;
void CrashCounter(const char*) {
  if (--operations_until_crash != 0) return;
  // Alternately a kill, which flushes nothing of the process, and an exit.
  static int kind = 0;
  if (++kind % 2 == 0) kill(getpid(), SIGKILL);
  _exit(99);
}
int operations_seen = 0;
void Counter(const char*) { ++operations_seen; }

// A first complete write counts the operations; then a forked child per round repeats the write
// and dies at the chosen one, while the parent inspects the directory.
TEST_F(StoreWrite, CrashAfterAnyOperationLeavesTheOldOrTheNewStore) {
  Put(kOld);
  operations_seen = 0;
  host::SetStoreWriteObserver(Counter);
  ASSERT_TRUE(host::WriteStoreDirectory(directory, kNew).written);
  host::SetStoreWriteObserver(nullptr);
  const int total = operations_seen;
  ASSERT_GT(total, 10);

  bool seen_new = false;
  // The extra round is the control: with 12 operations, rounds 1 to 12 crash and round 13 has to
  // complete.
  for (int crash_at = 1; crash_at <= total + 1; ++crash_at) {
    Put(kOld);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      operations_until_crash = crash_at;
      host::SetStoreWriteObserver(CrashCounter);
      // _exit keeps the child from returning into the test runner and from TearDown, which would
      // delete the directory the parent is about to read.
      _exit(host::WriteStoreDirectory(directory, kNew).written ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const bool completed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_EQ(completed, crash_at > total) << "crash at operation " << crash_at;
    const host::VariableStore after = Read();
    const bool is_new = after == kNew;
    EXPECT_TRUE(is_new || after == kOld) << "crash at operation " << crash_at << ": neither store";
    // Once the swap is made the new store stays: no later crash undoes it.
    EXPECT_FALSE(seen_new && !is_new) << "crash at operation " << crash_at;
    seen_new = seen_new || is_new;

    // The next write recognises what the crash left and removes it.
    const host::StoreWriteResult again = host::WriteStoreDirectory(directory, kNew);
    ASSERT_TRUE(again.written) << again.error;
    EXPECT_EQ(Read(), kNew);
    EXPECT_EQ(ParentEntries(), std::vector<std::string>{"store"}) << "crash at operation " << crash_at;
  }
  EXPECT_TRUE(seen_new);
}

TEST_F(StoreWrite, LeftoverIsRemovedWithANote) {
  Put(kOld);
  fs::create_directory(parent + "/.store.store-write-abcdef");
  std::ofstream(directory + "/.Setup-" + kGuidText + ".Q1w2E3") << "x";
  std::vector<std::string> notes;
  host::VariableStore store;
  std::string error;
  ASSERT_TRUE(host::ReadStoreDirectory(directory, &store, &error, &notes)) << error;
  EXPECT_EQ(store, kOld) << "the earlier writer's temporary file is no variable";
  ASSERT_EQ(notes.size(), 1u);
  const host::StoreWriteResult written = host::WriteStoreDirectory(directory, kNew);
  ASSERT_TRUE(written.written) << written.error;
  ASSERT_EQ(written.notes.size(), 1u);
  EXPECT_NE(written.notes[0].find("interrupted"), std::string::npos) << written.notes[0];
  EXPECT_EQ(ParentEntries(), std::vector<std::string>{"store"});
  EXPECT_EQ(fs::directory_entry(directory + "/.Setup-" + kGuidText + ".Q1w2E3").exists(), false);
}

// The modes 0600 and 0750 differ from the 0644 expected for New, which has no earlier file to take
// a mode from. Reading through the real path, not the link, shows that the link's target was
// updated.
TEST_F(StoreWrite, ModesAndTheDirectorySymlinkAreKept) {
  Put(kOld);
  chmod((directory + "/Same-" + kGuidText).c_str(), 0600);
  chmod(directory.c_str(), 0750);
  fs::create_directory_symlink(directory, parent + "/link");
  const host::StoreWriteResult written = host::WriteStoreDirectory(parent + "/link", kNew);
  ASSERT_TRUE(written.written) << written.error;
  EXPECT_TRUE(fs::is_symlink(parent + "/link"));
  EXPECT_EQ(Read(), kNew);
  struct stat status;
  ASSERT_EQ(stat((directory + "/Same-" + kGuidText).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  ASSERT_EQ(stat((directory + "/New-" + kGuidText).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
  ASSERT_EQ(stat(directory.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0750u);
}

TEST_F(StoreWrite, MissingDirectoryIsCreated) {
  fs::remove(directory);
  const host::StoreWriteResult written = host::WriteStoreDirectory(directory, kNew);
  ASSERT_TRUE(written.written) << written.error;
  EXPECT_EQ(Read(), kNew);
}

// One reason for refusal: make spoils a valid store, and the error must contain both file and
// reason as substrings.
struct Unrewritable {
  const char* name;
  std::function<void(const std::string& directory)> make;
  const char* file;
  const char* reason;
};
void PrintTo(const Unrewritable& c, std::ostream* out) { *out << c.name; }

class UnrewritableEntry : public StoreWrite, public ::testing::WithParamInterface<Unrewritable> {};

TEST_P(UnrewritableEntry, RefusesTheWriteBeforeWritingAnything) {
  Put(kOld);
  GetParam().make(directory);
  // Taken after make has run, so the snapshots include the entry that blocks the write, and the
  // hard link placed in the parent.
  std::vector<std::string> before;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) before.push_back(entry.path());
  const std::vector<std::string> parent_before = ParentEntries();
  std::string check_error;
  EXPECT_FALSE(host::CheckStoreDirectoryWritable(directory, &check_error));
  const host::StoreWriteResult written = host::WriteStoreDirectory(directory, kNew);
  EXPECT_FALSE(written.written);
  EXPECT_EQ(written.error, check_error);
  EXPECT_NE(written.error.find(GetParam().file), std::string::npos) << written.error;
  EXPECT_NE(written.error.find(GetParam().reason), std::string::npos) << written.error;
  std::vector<std::string> after;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) after.push_back(entry.path());
  EXPECT_EQ(after, before);
  EXPECT_EQ(ParentEntries(), parent_before) << "nothing was written beside the store";
}

INSTANTIATE_TEST_SUITE_P(
    Store, UnrewritableEntry,
    ::testing::Values(
        Unrewritable{"Symlink",
                     [](const std::string& d) {
                       // create_symlink fails when the name exists, hence the removal. The link
                       // points at Setup, a real file, so it is refused for being a link and not
                       // for dangling.
                       fs::remove(d + "/Same-" + kGuidText);
                       fs::create_symlink(d + "/Setup-" + kGuidText, d + "/Same-" + kGuidText);
                     },
                     "Same-", "symlink"},
        Unrewritable{"HardLink",
                     [](const std::string& d) { fs::create_hard_link(d + "/Same-" + kGuidText, d + "/../other"); },
                     "Same-", "hard links"},
        Unrewritable{"SetGroupIdBit", [](const std::string& d) { chmod((d + "/Same-" + kGuidText).c_str(), 02644); },
                     "Same-", "mode 2644"},
        Unrewritable{"NotAVariableFile", [](const std::string& d) { std::ofstream(d + "/notes.txt") << "x"; },
                     "notes.txt", "would lose it"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreWrite, NameWithoutAFileNameIsRefused) {
  Put(kOld);
  host::VariableStore store = kNew;
  // 0xD800 is a high surrogate with no low one after it, so the name has no valid UTF-8 form. The
  // rest of the store is kNew, which other tests write successfully.
  store.Put(host::Variable{std::u16string(u"Lone") + char16_t(0xD800), kVendor, 3, {1}});
  const host::StoreWriteResult written = host::WriteStoreDirectory(directory, store);
  EXPECT_FALSE(written.written);
  EXPECT_NE(written.error.find("surrogate"), std::string::npos) << written.error;
  EXPECT_EQ(Read(), kOld);
}

// On a full file system bootsim's write-back fails: exit 1 and the old store
// as it was; with room, exit 0 and the new store. A tmpfs of its own is
// mounted in a user and mount namespace; where that is not allowed the case
// is skipped.
TEST(StoreWriteFullDisk, ExitStatusSaysWhichStoreTheDirectoryHolds) {
  // The namespace change applies to a whole process, so the case runs in a child, which counts its
  // failures and reports through its exit status, with 77 meaning skip.
  constexpr int kSkip = 77;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Read before unshare: in the new user namespace the IDs are unmapped and would come back as
    // the overflow ID.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(kSkip);
    // The kernel refuses an unprivileged gid_map until setgroups is denied, so this order matters.
    // For user 1000 the uid_map line is "0 1000 1": ID 0 inside stands for 1000 outside, for one
    // ID.
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    char pattern[] = "/tmp/store-full-XXXXXX";
    const std::string mount_point = mkdtemp(pattern);
    // Mounts are made private first so that the tmpfs does not propagate out of this namespace.
    // Its 256k hold 64 pages of 4096 bytes.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=256k") != 0) {
      rmdir(mount_point.c_str());
      _exit(kSkip);
    }
    const std::string store = mount_point + "/store";
    const std::string setup = store + "/Setup-" + kGuidText;
    int failures = 0, outcomes_old = 0, outcomes_new = 0;
    for (int free_pages = 0; free_pages <= 6; ++free_pages) {
      fs::remove_all(store);
      for (const fs::directory_entry& entry : fs::directory_iterator(mount_point)) fs::remove_all(entry.path());
      fs::create_directory(store);
      // Four bytes precede the data in the file, so data byte 1738 sits at offset 1742. Its value
      // 1 marks the old store; the checks below expect 0 in the new one.
      Bytes content(4 + 3382, 0);
      content[0] = 7;
      content[4 + 1738] = 1;
      std::ofstream(setup, std::ios::binary).write(reinterpret_cast<const char*>(content.data()), content.size());
      // Fill the file system, then give back the pages this round allows.
      const std::string filler = mount_point + "/filler";
      const int descriptor = open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
      const std::vector<char> page(4096, 'f');
      // A short write is still positive, so the loop goes on until write reports an error on the
      // full file system.
      while (write(descriptor, page.data(), page.size()) > 0) {
      }
      struct stat status;
      fstat(descriptor, &status);
      // Shrinking the filler frees whole pages: with free_pages at 3 it gives back 12288 bytes.
      if (ftruncate(descriptor, status.st_size - 4096 * free_pages) != 0) ++failures;
      close(descriptor);
      const test_support::ProcessResult result =
          test_support::RunProgram(NVME_BIN_DIR "/bootsim", {"--vars", store, "--in-place"});
      host::VariableStore after;
      std::string error;
      if (!host::ReadStoreDirectory(store, &after, &error)) ++failures;
      const host::Variable* written_setup = after.Find(u"Setup", kVendor);
      // Both the count and the marker have to match, so a store with Setup changed but the other
      // variables absent is neither old nor new.
      const bool is_old = after.Size() == 1 && written_setup != nullptr && written_setup->data[1738] == 1;
      const bool is_new = after.Size() == 3 && written_setup != nullptr && written_setup->data[1738] == 0;
      if (result.exit_code == 1 && is_old) {
        ++outcomes_old;
      } else if (result.exit_code == 0 && is_new) {
        ++outcomes_new;
      } else {
        ++failures;
        std::fprintf(stderr, "free pages %d: exit %d, %zu variables: %s\n", free_pages, result.exit_code, after.Size(),
                     result.err.c_str());
      }
    }
    umount(mount_point.c_str());
    rmdir(mount_point.c_str());
    // Mismatches take precedence. Without them, seven old results and no new one give 2, because
    // the range of free pages then no longer covers both sides of the limit.
    _exit(failures != 0 ? 1 : outcomes_old == 0 || outcomes_new == 0 ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kSkip) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a run whose exit status did not match the store; 2: not both outcomes seen";
}

}  // namespace
