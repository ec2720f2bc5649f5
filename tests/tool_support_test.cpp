// The pieces both tools share: the JSON writer's escaping and commas, and a
// file that is written whole or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/cli.h"
#include "tools/json.h"

namespace {

// Checks the exact text a JSON writer builds, what an atomic file write does to its target and
// folder, and the version line. The writer tests compare whole strings, so one misplaced comma or
// escape fails them. The file tests work in a folder their fixture makes afresh; two of them let
// the file object go out of scope, with or without a commit, then read the target back and count
// the folder's entries, so that a leftover temporary shows up.
TEST(JsonWriter, NestsValuesWithCommasOnlyBetweenThem) {
  json::Writer out;
  out.BeginObject();
  out.Key("ok").Bool(true);
  out.Key("n").Number(-3);
  out.Key("list").BeginArray().String("a").Null().Unsigned(7).BeginObject().EndObject().EndArray();
  out.Key("empty").BeginArray().EndArray();
  out.EndObject();
  EXPECT_EQ(out.Text(), R"({"ok":true,"n":-3,"list":["a",null,7,{}],"empty":[]})");
}

// 0x7F is expected in escaped form too, although JSON would let it stand raw.
TEST(JsonWriter, EscapesQuotesBackslashesAndControlCharacters) {
  const struct {
    const char* input;
    const char* quoted;
  } cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"tab\there\nline\r", R"("tab\there\nline\r")"},
      {"\x01\x1f\x7f", R"("\u0001\u001f\u007f")"},
      {"\xE2\x82\xAC", "\"\xE2\x82\xAC\""},  // UTF-8 passes through
  };
  for (const auto& c : cases) EXPECT_EQ(json::Writer::Quoted(c.input), c.quoted) << c.input;
}

// Binary mode keeps the bytes untranslated; a file that cannot be opened reads as an empty string,
// which fails the comparisons below.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps tests that run at the same time out of each other's folder.
    folder_ =
        std::filesystem::temp_directory_path() / ("atomic-file-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A killed run may have left this folder behind, and its files would upset the count in
    // Entries().
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::size_t Entries() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder_), {}));
  }
  std::filesystem::path folder_;
};

TEST_F(AtomicFileTest, CommitReplacesTheTargetAndLeavesNoTemporary) {
  const auto target = folder_ / "out.bin";
  std::ofstream(target) << "old";
  {
    cli::AtomicFile file(target);
    ASSERT_TRUE(file.Open());
    file.Write("new ");
    file.Write("bytes");
    ASSERT_TRUE(file.Commit()) << file.Error();
  }
  EXPECT_EQ(ReadFile(target), "new bytes");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(AtomicFileTest, AnUncommittedFileLeavesTheTargetAsItWas) {
  const auto target = folder_ / "out.bin";
  std::ofstream(target) << "old";
  {
    cli::AtomicFile file(target);
    ASSERT_TRUE(file.Open());
    // Leaving the block without Commit() destroys the object, which alone must discard this text
    // and its temporary.
    file.Write("half of it");
  }
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(AtomicFileTest, AFolderThatCannotBeWrittenIsAnErrorNotACrash) {
  cli::AtomicFile file(folder_ / "missing" / "out.bin");
  EXPECT_FALSE(file.Open());
  EXPECT_NE(file.Error().find("cannot create a file in"), std::string::npos) << file.Error();
  // Commit() must fail as well after a failed Open().
  EXPECT_FALSE(file.Commit());
}

TEST(Version, NamesTheToolAndTheProjectVersion) { EXPECT_EQ(cli::VersionLine("devpath"), "devpath 0.2.0\n"); }

}  // namespace
