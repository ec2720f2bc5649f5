// Allocation failure, everywhere: for one representative input of every
// printer, every parser and both whole-path conversions, the k-th pool
// allocation is made to fail, for every k up to the number of allocations
// that the conversion makes. Each run must end cleanly: a parser returns
// null, a printer marks its text as incomplete (Failed), a whole-path
// conversion returns null with its message; a run that absorbs the
// failure must give exactly the text or node of a run without it. No run
// may leave a pool block behind, and none may write through a missing
// buffer (the sanitizer build would stop there).
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/memory.h"
#include "devpath/device_path_text.h"
#include "tests/support/canonical_texts.h"
#include "tests/support/devpath_support.h"
#include "tests/support/pool_fixture.h"

namespace {

using host::Service;
using test_support::Bytes;
using test_support::Narrow;
using test_support::Widen;

// The texts of tests/data/canonical_texts.txt marked sweep: one node per
// parser keyword, the file path and the instance end that have no keyword.
// Where a node kind has variable data the text is long enough that printing
// or parsing it allocates more than once.
std::vector<std::string> NodeTexts() {
  std::vector<std::string> texts;
  for (const test_support::CanonicalText& row : test_support::CanonicalTexts(&test_support::CanonicalText::sweep)) {
    texts.push_back(row.text);
  }
  return texts;
}

// The node that the text's first piece builds, taken out of its path.
Bytes FirstNode(const std::string& text) {
  UINTN size = 0;
  DevicePathError error;
  EFI_DEVICE_PATH_PROTOCOL* path = TextToDevicePath(Widen(text).c_str(), &size, &error);
  if (path == nullptr) return {};
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(path);
  Bytes node(bytes, bytes + (bytes[2] | bytes[3] << 8));
  PoolFree(path);
  return node;
}

class AllocationSweep : public PoolTest {
 protected:
  // Runs the conversion once without a fault to count its allocations, then
  // once with each of them failing; check receives k (0 for the run without
  // a fault) and must release whatever the run returned.
  void Sweep(const std::string& what, const std::function<void(unsigned k)>& run) {
    const unsigned before = firmware.CallCount(Service::AllocatePool);
    run(0);
    const unsigned allocations = firmware.CallCount(Service::AllocatePool) - before;
    EXPECT_NE(allocations, 0u) << what << " allocates nothing";
    for (unsigned k = 1; k <= allocations; ++k) {
      firmware.FailOn(Service::AllocatePool, k);
      run(k);
      firmware.ClearFaults();
      EXPECT_EQ(firmware.LiveBlocks(), 0u) << what << ", allocation " << k << " failing:\n" << firmware.LeakReport();
    }
  }
};

TEST_F(AllocationSweep, EveryPrinter) {
  std::set<std::pair<int, int>> printed;
  for (const std::string& text : NodeTexts()) {
    const Bytes node = FirstNode(text);
    ASSERT_FALSE(node.empty()) << text;
    const NodePrinter printer = test_support::FindPrinter(node[0], node[1]);
    if (printer == nullptr) continue;  // a generic node with no row
    printed.insert({node[0], node[1]});
    for (const bool flags : {false, true}) {
      std::string expected;
      Sweep(text, [&](unsigned k) {
        // A block of exactly the node's size, so that a read past it shows.
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[node.size()]);
        std::copy(node.begin(), node.end(), exact.get());
        TextAccumulator accumulator{};
        printer(&accumulator, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(exact.get()), flags, flags);
        if (accumulator.Str != nullptr) {
          // Whatever happened, the fields describe the buffer they hold.
          EXPECT_LE((accumulator.Count + 1) * 2, accumulator.Capacity) << text << ", allocation " << k;
          EXPECT_EQ(accumulator.Str[accumulator.Count], 0) << text << ", allocation " << k;
        }
        const std::string result = accumulator.Failed ? "" : Narrow(accumulator.Str, accumulator.Count);
        if (k == 0) {
          EXPECT_FALSE(accumulator.Failed) << text;
          expected = result;
        } else if (!accumulator.Failed) {
          EXPECT_EQ(result, expected) << text << ": a lost allocation changed the text, allocation " << k;
        }
        if (accumulator.Str != nullptr) PoolFree(accumulator.Str);
      });
    }
  }
  for (const NodeToTextRow* row = NodeToTextTable; row->Printer != nullptr; ++row) {
    EXPECT_TRUE(printed.count({row->Type, row->SubType}))
        << "no input for printer " << int(row->Type) << "/" << int(row->SubType);
  }
}

TEST_F(AllocationSweep, EveryParser) {
  std::set<std::u16string> parsed;
  for (const std::string& text : NodeTexts()) {
    const std::size_t open = text.find('(');
    if (open == std::string::npos || text.back() != ')') continue;
    const std::u16string keyword = Widen(text.substr(0, open));
    const std::u16string parameters = Widen(text.substr(open + 1, text.size() - open - 2));
    const TextToNodeRow* parser = test_support::FindParser(keyword);
    if (parser == nullptr) continue;
    parsed.insert(keyword);
    Bytes expected;
    Sweep(text, [&](unsigned k) {
      std::unique_ptr<char16_t[]> writable(new char16_t[parameters.size() + 1]);
      std::copy(parameters.begin(), parameters.end(), writable.get());
      writable[parameters.size()] = 0;
      EFI_DEVICE_PATH_PROTOCOL* node = ParseKeywordNode(parser, writable.get());
      if (k == 0) {
        ASSERT_NE(node, nullptr) << text;
      }
      if (node == nullptr) return;
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(node);
      const Bytes result(bytes, bytes + (bytes[2] | bytes[3] << 8));
      if (k == 0) {
        expected = result;
      } else {
        EXPECT_EQ(test_support::ToHex(result), test_support::ToHex(expected))
            << text << ": a lost allocation changed the node, allocation " << k;
      }
      PoolFree(node);
    });
  }
  for (const TextToNodeRow* row = TextToNodeTable; row->Keyword != nullptr; ++row) {
    EXPECT_TRUE(parsed.count(row->Keyword)) << "no input for parser " << Narrow(std::u16string(row->Keyword));
  }
}

// The representative whole path: every node text above, joined by "/".
std::string WholeText() {
  std::string text;
  for (const std::string& node : NodeTexts()) {
    if (node == ",") {
      text += ",";
    } else {
      text += (text.empty() || text.back() == ',' ? "" : "/") + node;
    }
  }
  return text;
}

std::string ErrorText(const DevicePathError& error) {
  return Narrow(error.Message, std::char_traits<char16_t>::length(error.Message));
}

TEST_F(AllocationSweep, WholePathToText) {
  UINTN size = 0;
  DevicePathError error;
  EFI_DEVICE_PATH_PROTOCOL* built = TextToDevicePath(Widen(WholeText()).c_str(), &size, &error);
  ASSERT_NE(built, nullptr) << ErrorText(error);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(built);
  const Bytes path(bytes, bytes + size);
  PoolFree(built);
  for (const bool flags : {false, true}) {
    std::string expected;
    Sweep("the whole path", [&](unsigned k) {
      CHAR16* text = DevicePathToText(path.data(), path.size(), flags, flags, &error);
      if (k == 0) {
        ASSERT_NE(text, nullptr) << ErrorText(error);
      }
      if (text == nullptr) {
        EXPECT_EQ(ErrorText(error), "out of memory") << "allocation " << k;
        return;
      }
      const std::string result = Narrow(text, std::char_traits<char16_t>::length(text));
      if (k == 0) {
        expected = result;
      } else {
        EXPECT_EQ(result, expected) << "a lost allocation changed the text, allocation " << k;
      }
      PoolFree(text);
    });
  }
}

TEST_F(AllocationSweep, WholeTextToPath) {
  const std::u16string text = Widen(WholeText());
  Bytes expected;
  Sweep("the whole text", [&](unsigned k) {
    UINTN size = 0;
    DevicePathError error;
    EFI_DEVICE_PATH_PROTOCOL* path = TextToDevicePath(text.c_str(), &size, &error);
    if (k == 0) {
      ASSERT_NE(path, nullptr) << ErrorText(error);
    }
    if (path == nullptr) {
      EXPECT_EQ(size, 0u) << "allocation " << k;
      // A parser reports a lost allocation as null, as it does a text it
      // cannot build, so either message may stand.
      const std::string message = ErrorText(error);
      EXPECT_TRUE(message == "out of memory" || message.rfind("cannot build node ", 0) == 0)
          << message << ", allocation " << k;
      return;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(path);
    const Bytes result(bytes, bytes + size);
    if (k == 0) {
      expected = result;
    } else {
      EXPECT_EQ(test_support::ToHex(result), test_support::ToHex(expected))
          << "a lost allocation changed the path, allocation " << k;
    }
    PoolFree(path);
  });
}

}  // namespace
