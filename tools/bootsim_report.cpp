/*
 * Turns the records of simulated boots into text for a person, stable lines for scripts or one
 * JSON document; MakeReport picks the form. Begin, Boot for each boot and End must be called in
 * that order, because the JSON document is opened, filled and closed across them. The text form
 * rebuilds the story from the recorded firmware calls: outcome.entry_calls splits them into those
 * of the entry point and those of later notifications, and small functions turn each group into a
 * sentence. The only state kept between boots is the comma flag of the JSON form.
 */
#include "tools/bootsim_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "driver/nvme_presence.h"
#include "host/text.h"
#include "tools/cli.h"
#include "tools/json.h"

namespace bootsim {

namespace {

using host::Service;
using host::ServiceCall;
using host::Variable;

constexpr EFI_GUID kGlobalVariableGuid = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};

// Comparing raw memory works because the fields of EFI_GUID, 4 + 2 + 2 + 8 bytes, fill its 16
// bytes without padding.
bool SameGuidValue(const EFI_GUID& left, const EFI_GUID& right) { return std::memcmp(&left, &right, sizeof left) == 0; }

std::string Hex(const std::vector<std::uint8_t>& bytes) { return host::HexFromBytes(bytes); }

// boot.locked holds names in the NAME-GUID form of the store's files, so the variable has to be
// spelled the same way before the search.
bool IsLocked(const BootRecord& boot, const Variable& variable) {
  const std::string name = host::VariableFileName(variable.name, variable.guid);
  return std::find(boot.locked.begin(), boot.locked.end(), name) != boot.locked.end();
}

// These words are part of the JSON output as well as of the text, so changing one changes what
// scripts read. There is no default case, so compilers that check enum switches can warn when a
// new Change is left out.
const char* ChangeName(Change change) {
  switch (change) {
    case Change::Created:
      return "created";
    case Change::Changed:
      return "changed";
    case Change::Deleted:
      return "deleted";
    case Change::Unchanged:
      break;
  }
  return "unchanged";
}

// ---------------------------------------------------------------- lines

std::string VariableLine(const Variable& variable, bool locked) {
  // Room for "0x", the eight digits of a 32-bit value and the terminator, 11 characters at most.
  char attributes[16];
  std::snprintf(attributes, sizeof attributes, "0x%X", variable.attributes);
  return "var " + host::VariableFileName(variable.name, variable.guid) + " attrs=" + attributes +
         " size=" + std::to_string(variable.data.size()) + " locked=" + (locked ? "yes" : "no") +
         " data=" + Hex(variable.data);
}

// Needs only Boot: every line stands on its own, so nothing has to be opened before the first boot
// or closed after the last.
class LinesReport : public Report {
 public:
  void Boot(const Options& options, const BootRecord& boot) override {
    std::string out;
    const std::string prefix = "boot " + std::to_string(boot.number) + ": ";
    // The entry point's calls, what it returned and left behind, then the
    // calls of the notifications that ran while controllers arrived.
    auto trace = [&](std::size_t from, std::size_t to) {
      // The test of options.trace sits in the loop condition, so without --trace both uses of the
      // lambda add nothing.
      for (std::size_t index = from; options.trace && index < to; ++index) {
        out += host::TraceLine(boot.calls[index]) + "\n";
      }
    };
    // With 8 calls of which 5 belong to the entry point, this prints calls 0 to 4 and the second
    // use prints 5 to 7, after the lines on what the entry point returned.
    trace(0, boot.outcome.entry_calls);
    out += prefix + "entry returned " + host::StatusText(boot.outcome.entry_status) + "\n";
    out += prefix + (boot.outcome.notification_registered ? "notification registered" : "no notification") + "\n";
    trace(boot.outcome.entry_calls, boot.calls.size());
    out += prefix + "notification ran " + std::to_string(boot.outcome.notifications_run) + " times\n";
    // Lists the whole store as the boot left it, unchanged variables included. A deleted variable
    // has no line here, unlike in the JSON form.
    for (const Variable* variable : boot.after.All()) out += VariableLine(*variable, IsLocked(boot, *variable)) + "\n";
    out += prefix + "pool blocks outstanding " + std::to_string(boot.outcome.pool_blocks_outstanding) + "\n";
    cli::Output(out);
  }
};

// ---------------------------------------------------------------- json

class JsonReport : public Report {
 public:
  // Opens the outer object and its array of boots. Both stay open until End, so the output is
  // valid JSON only once End has run.
  void Begin(const Options&) override { cli::Output("{\"boots\":["); }

  void Boot(const Options&, const BootRecord& boot) override {
    json::Writer out;
    out.BeginObject();
    out.Key("boot").Unsigned(boot.number);
    out.Key("entry_status").String(host::StatusText(boot.outcome.entry_status));
    out.Key("entry_status_code").Unsigned(boot.outcome.entry_status);
    out.Key("notification").String(boot.outcome.notification_registered ? "registered" : "none");
    out.Key("notification_runs").Unsigned(boot.outcome.notifications_run);
    out.Key("calls").BeginArray();
    for (const ServiceCall& call : boot.calls) {
      out.BeginObject();
      out.Key("service").String(host::ServiceName(call.service));
      out.Key("args").String(call.arguments);
      out.Key("status").String(host::StatusText(call.status));
      out.Key("injected").Bool(call.injected);
      // The key is left out when there is no reason, so readers must treat it as optional.
      if (!call.reason.empty()) out.Key("reason").String(call.reason);
      out.EndObject();
    }
    out.EndArray();
    out.Key("variables").BeginArray();
    // Deleted variables are in this list too; a reader has to look at the change field to know
    // whether a variable is still in the store.
    for (const VariableChange& change : boot.Changes()) {
      const Variable& variable = change.Shown();
      out.BeginObject();
      out.Key("name").String(host::Utf8FromUcs2(variable.name));
      out.Key("guid").String(host::GuidText(variable.guid));
      out.Key("attributes").Unsigned(variable.attributes);
      out.Key("size").Unsigned(variable.data.size());
      out.Key("locked").Bool(change.locked);
      out.Key("data").String(Hex(variable.data));
      out.Key("change").String(ChangeName(change.change));
      out.EndObject();
    }
    out.EndArray();
    out.Key("pool_blocks_outstanding").Unsigned(boot.outcome.pool_blocks_outstanding);
    out.EndObject();
    // The comma goes before each object but the first, because JSON allows none after the last and
    // Boot cannot tell which boot that is.
    cli::Output(std::string(first_ ? "" : ",") + out.Text());
    first_ = false;
  }

  // The scenario comes last because whether an injected failure fired is known only when the run
  // is over.
  void End(const Options& options, const std::vector<FailureOutcome>& failures) override {
    json::Writer out;
    out.BeginObject();
    out.Key("store").String(options.vars ? *options.vars : "built-in");
    out.Key("image").OptionalString(options.image);
    out.Key("nvme_at_load").Unsigned(options.plan.nvme_at_load);
    out.Key("nvme_later").Unsigned(options.plan.nvme_later);
    out.Key("lock_protocol").Bool(options.plan.lock_protocol);
    out.Key("failures").BeginArray();
    for (const FailureOutcome& failure : failures) {
      out.BeginObject();
      out.Key("service").String(host::ServiceName(failure.request.service));
      // Call 0 means that every call fails. It is written as null so that it cannot be read as a
      // call number.
      if (failure.request.call == 0) {
        out.Key("call").Null();
      } else {
        out.Key("call").Unsigned(failure.request.call);
      }
      out.Key("fired").Bool(failure.fired);
      out.EndObject();
    }
    out.EndArray();
    out.EndObject();
    // Closes the array and the object that Begin opened.
    cli::Output("],\"scenario\":" + out.Text() + "}\n");
  }

 private:
  // True until the first boot has been written; it decides whether Boot puts a comma in front.
  bool first_ = true;
};

// ---------------------------------------------------------------- text

constexpr std::size_t kWidth = 100;

// Words joined into lines of at most kWidth characters, the first starting
// with first, the others with rest (indentation).
std::string Wrap(const std::string& first, const std::string& rest, std::string_view text) {
  std::string out, line = first;
  bool line_has_word = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    start = end + 1;
    // Runs of spaces make empty words; skipping them turns each run into a single space.
    if (word.empty()) continue;
    // The 1 is the space before the word. A line of 95 characters still takes a word of 4, which
    // makes 100, but not one of 5. The test for a word on the line matters for a word longer than
    // the width: it gets a line of its own, uncut, instead of leaving an empty line before it.
    if (line_has_word && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line = rest;
      line_has_word = false;
    }
    if (line_has_word) line += ' ';
    line += word;
    line_has_word = true;
  }
  // The last line is still pending when the loop ends. Empty text therefore yields first alone,
  // and the result always ends in a newline.
  return out + line + "\n";
}

// Only 1 takes the singular, so a count of 0 reads "0 bytes".
std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Returns null for 0 and for numbers above 5, which tells OrdinalText to use digits and a suffix.
const char* Ordinal(unsigned long number) {
  static const char* const kOrdinals[] = {"first", "second", "third", "fourth", "fifth"};
  return number >= 1 && number <= 5 ? kOrdinals[number - 1] : nullptr;
}

std::string OrdinalText(unsigned long number) {
  if (const char* word = Ordinal(number)) return word;
  // The last two digits are checked first because 11, 12 and 13 break the rule of the last digit:
  // 112 gives 112th, while 22 gives 22nd and 101 gives 101st.
  const unsigned long tens = number % 100;
  const char* suffix = (tens >= 11 && tens <= 13) ? "th"
                       : number % 10 == 1         ? "st"
                       : number % 10 == 2         ? "nd"
                       : number % 10 == 3         ? "rd"
                                                  : "th";
  return std::to_string(number) + suffix;
}

// The names a firmware engineer knows GUIDs by.
const char* GuidName(const EFI_GUID& guid) {
  if (SameGuidValue(guid, kGlobalVariableGuid)) return "global";
  if (SameGuidValue(guid, SetupVariableGuid)) return "Setup";
  if (SameGuidValue(guid, PresenceRequestVariableGuid)) return "physical-presence";
  return nullptr;
}

// Null means that the protocol has no name here; CallText then prints its GUID.
const char* ProtocolName(const EFI_GUID& guid) {
  if (SameGuidValue(guid, NvmExpressPassThruProtocolGuid)) return "NVMe pass-thru protocol";
  if (SameGuidValue(guid, VariableLockProtocolGuid)) return "variable-lock protocol";
  return nullptr;
}

// A known GUID shortens the label to the form "Setup [Setup GUID]"; with any other the GUID is
// written out after the name.
std::string VariableLabel(std::string_view name, const EFI_GUID& guid) {
  if (const char* known = GuidName(guid)) return std::string(name) + " [" + known + " GUID]";
  return std::string(name) + "-" + host::GuidText(guid);
}

std::string VariableLabel(const Variable& variable) {
  return VariableLabel(host::Utf8FromUcs2(variable.name), variable.guid);
}

// Both the name and the GUID have to match, because the same name under another GUID is another
// variable. The call record holds the name as UTF-8, so the constant is converted before
// comparing.
bool Names(const ServiceCall& call, Service service, std::u16string_view name, const EFI_GUID& guid) {
  return call.service == service && call.variable == host::Utf8FromUcs2(name) && SameGuidValue(call.vendor, guid);
}

// call.protocol is compared only when has_protocol says that the call carried one.
bool NamesProtocol(const ServiceCall& call, Service service, const EFI_GUID& protocol) {
  return call.service == service && call.has_protocol && SameGuidValue(call.protocol, protocol);
}

// "Device Error (injected)", "Buffer Too Small, the variable has 5000 bytes
// and the driver asked for 3382".
std::string Outcome(const ServiceCall& call) {
  std::string text = host::StatusText(call.status);
  // The reason comes before the injected mark, and either may be missing, so a plain success is
  // just its status text.
  if (!call.reason.empty()) text += ", " + call.reason;
  if (call.injected) text += " (injected)";
  return text;
}

std::string EventTypeName(UINT32 type) {
  if (type == 0) return "plain event";
  if (type == EVT_NOTIFY_SIGNAL) return "EVT_NOTIFY_SIGNAL";
  // Enough for "event type 0x", eight hex digits and the terminator, 22 characters.
  char text[32];
  std::snprintf(text, sizeof text, "event type 0x%X", type);
  return text;
}

std::string TplName(EFI_TPL tpl) {
  switch (tpl) {
    case TPL_APPLICATION:
      return "TPL_APPLICATION";
    case TPL_CALLBACK:
      return "TPL_CALLBACK";
    case TPL_NOTIFY:
      return "TPL_NOTIFY";
    case TPL_HIGH_LEVEL:
      return "TPL_HIGH_LEVEL";
    default:
      // A level without a name is shown as its decimal number.
      return "TPL " + std::to_string(tpl);
  }
}

// One call as the text trace shows it.
std::string CallText(const ServiceCall& call) {
  std::string arguments;
  switch (call.service) {
    case Service::GetVariable:
      arguments = VariableLabel(call.variable, call.vendor) + ", buffer of " + Plural(call.size, "byte", "bytes");
      break;
    case Service::SetVariable:
      arguments = VariableLabel(call.variable, call.vendor) + ", " + host::AttributeNames(call.attributes) + ", " +
                  Plural(call.size, "byte", "bytes");
      break;
    case Service::RequestLock:
      arguments = VariableLabel(call.variable, call.vendor);
      break;
    case Service::CreateEvent:
      arguments = EventTypeName(call.event_type) + ", " + TplName(call.tpl);
      break;
    case Service::AllocatePool:
      arguments = std::to_string(call.size) + " bytes";
      break;
    // The remaining services show the protocol they were asked for. A call that carries none gets
    // empty parentheses.
    default:
      if (call.has_protocol) {
        const char* name = ProtocolName(call.protocol);
        arguments = name != nullptr ? name : host::GuidText(call.protocol);
      }
      break;
  }
  std::string text = std::string(host::ServiceName(call.service)) + "(" + arguments + ") -> " + Outcome(call);
  // For GetVariable the attributes are a result, so they follow the outcome and appear only on
  // success. For SetVariable they are an argument and stand inside the parentheses.
  if (call.service == Service::GetVariable && !EFI_ERROR(call.status)) {
    text += ", " + host::AttributeNames(call.attributes);
  }
  return text;
}

// Covers the bytes from from up to but not including to; to must not exceed bytes.size(), since
// nothing here checks it.
std::string SpacedHex(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t index = from; index < to; ++index) {
    if (!text.empty()) text += ' ';
    host::AppendHex(&text, &bytes[index], 1);
  }
  return text;
}

// At most a few bytes of a long range, so that one range stays one line.
std::string RangeHex(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
  constexpr std::size_t kShown = 8;
  // A range of 8 bytes is shown whole; one of 9 or more shows its first 8 and then dots.
  if (to - from <= kShown) return SpacedHex(bytes, from, to);
  return SpacedHex(bytes, from, from + kShown) + " ...";
}

// Largest size, in bytes, for which DataChange prints the data itself rather than the ranges that
// differ.
constexpr std::size_t kShortData = 32;

// The meaning of the two records the driver writes, in words.
std::string Meaning(const Variable& variable) {
  // The size is tested before the bytes are read. A record with the right name but too little data
  // falls through to the empty string, which callers take as nothing to add.
  if (variable.name == PresenceRequestVariableName && SameGuidValue(variable.guid, PresenceRequestVariableGuid) &&
      variable.data.size() >= 4) {
    // Puts the number together with the lowest byte first: 05 00 00 00 is 5, and 00 01 00 00 is
    // 256. Each byte is widened to UINT32 before the shift, because a byte of 0x80 or more moved
    // up by 24 would not fit a signed int.
    const UINT32 code = static_cast<UINT32>(variable.data[0]) | static_cast<UINT32>(variable.data[1]) << 8 |
                        static_cast<UINT32>(variable.data[2]) << 16 | static_cast<UINT32>(variable.data[3]) << 24;
    return "physical-presence request " + std::to_string(code) +
           ", for the platform's physical-presence code to act on at the next boot";
  }
  if (variable.name == NvmePresenceVariableName && SameGuidValue(variable.guid, SetupVariableGuid) &&
      variable.data.size() == 1) {
    return variable.data[0] == 0 ? "no NVMe controller was found" : "an NVMe controller was found";
  }
  return "";
}

// What changed in a variable's data: short data in full, long data as the
// ranges of bytes that differ.
std::string DataChange(const VariableChange& change) {
  const std::string indent = "      ";
  const Variable& shown = change.Shown();
  const std::string meaning = Meaning(shown);
  std::string out;
  // This case has to leave first: a deleted variable has no state after the boot, and the next
  // line dereferences change.after. What is shown is the size it had before.
  if (change.change == Change::Deleted) return indent + "it had " + Plural(shown.data.size(), "byte", "bytes") + "\n";
  const std::vector<std::uint8_t>& now = change.after->data;
  // A new variable, or one whose data stayed the same while its attributes changed or it was
  // locked, has no two versions to compare, so the data is shown once.
  if (change.before == nullptr || change.before->data == now) {
    std::string line;
    // Data longer than kShortData leaves line empty. If such a variable has no meaning either, the
    // function returns an empty string and only the heading printed by the caller remains.
    if (now.size() <= kShortData) line = indent + "data: " + SpacedHex(now, 0, now.size());
    // The 3 counts the blank and the two parentheses around the meaning. If it does not fit, the
    // meaning gets lines of its own.
    if (!meaning.empty() && !line.empty() && line.size() + meaning.size() + 3 <= kWidth) {
      return line + " (" + meaning + ")\n";
    }
    if (!line.empty()) out += line + "\n";
    if (!meaning.empty()) out += Wrap(indent + "meaning: ", indent + "  ", meaning);
    return out;
  }
  const std::vector<std::uint8_t>& was = change.before->data;
  if (was.size() <= kShortData && now.size() <= kShortData) {
    const std::string line = indent + "data: " + SpacedHex(was, 0, was.size()) + " -> " + SpacedHex(now, 0, now.size());
    // Two short versions share a line if they fit. At two digits and a space per byte, 14 bytes on
    // each side make 12 + 41 + 4 + 41 = 98 characters and fit; 15 on each side make 104 and go on
    // two lines.
    if (line.size() <= kWidth) {
      if (!meaning.empty() && line.size() + meaning.size() + 3 <= kWidth) return line + " (" + meaning + ")\n";
      out += line + "\n";
    } else {
      out += indent + "data was: " + SpacedHex(was, 0, was.size()) + "\n";
      out += indent + "data now: " + SpacedHex(now, 0, now.size()) + "\n";
    }
    if (!meaning.empty()) out += Wrap(indent + "meaning: ", indent + "  ", meaning);
    return out;
  }
  const std::string name = host::Utf8FromUcs2(shown.name);
  // Only the Setup variable has the presence option, so only its ranges may get the remark about
  // it below.
  const bool is_setup = shown.name == SetupVariableName && SameGuidValue(shown.guid, SetupVariableGuid);
  // Ranges of differing bytes within the common length; runs of fewer than
  // four equal bytes do not split a range.
  constexpr std::size_t kMaxRanges = 10;
  // Bytes beyond the shorter version have no counterpart; the size line further down tells of
  // them.
  const std::size_t common = std::min(was.size(), now.size());
  std::size_t ranges = 0, changed_bytes = 0, shown_ranges = 0;
  for (std::size_t index = 0; index < common;) {
    if (was[index] == now[index]) {
      ++index;
      continue;
    }
    // end is always one past the last differing byte found so far, so equal bytes that trail a
    // range never become part of it.
    std::size_t end = index + 1, equal_run = 0;
    // Looks ahead until four equal bytes in a row or the common end. With differences at 10, 13
    // and 20, the two equal bytes at 11 and 12 are bridged and end becomes 14; bytes 14 to 17 then
    // stop the search. The result is one range 10-13 and another for byte 20.
    for (std::size_t next = end; next < common && equal_run < 4; ++next) {
      if (was[next] == now[next]) {
        ++equal_run;
      } else {
        equal_run = 0;
        end = next + 1;
      }
    }
    ++ranges;
    changed_bytes += end - index;
    // Ranges past the limit are still counted, so that the closing line can say how many were left
    // out.
    if (shown_ranges < kMaxRanges) {
      ++shown_ranges;
      std::string line = indent + name +
                         (end - index == 1 ? " byte " + std::to_string(index)
                                           : " bytes " + std::to_string(index) + "-" + std::to_string(end - 1)) +
                         ": " + RangeHex(was, index, end) + " -> " + RangeHex(now, index, end);
      // Tests whether the option byte lies inside this range. Reading it from now is within
      // bounds, because end never exceeds the common length.
      if (is_setup && index <= PresenceRequestOptionOffset && PresenceRequestOptionOffset < end) {
        line += now[PresenceRequestOptionOffset] == 0 ? " (the presence option, now clear)"
                                                      : " (the presence option, now set)";
      }
      out += line + "\n";
    }
    // Goes on right after the last differing byte; the equal bytes that ended the search are
    // skipped at the top of the loop.
    index = end;
  }
  if (ranges > shown_ranges) {
    out += indent + "... and " + Plural(ranges - shown_ranges, "more changed range", "more changed ranges") + " (" +
           Plural(changed_bytes, "byte", "bytes") + " changed in all)\n";
  }
  // Growing from 5 to 8 bytes reads "bytes 5-7 added", and shrinking from 8 to 5 reads "bytes 5-7
  // removed". The sizes differ here, so the larger is at least 1 and subtracting 1 cannot wrap.
  if (was.size() != now.size()) {
    out += indent + name + " size: " + std::to_string(was.size()) + " -> " + std::to_string(now.size()) + " bytes (" +
           (now.size() > was.size()
                ? "bytes " + std::to_string(was.size()) + "-" + std::to_string(now.size() - 1) + " added"
                : "bytes " + std::to_string(now.size()) + "-" + std::to_string(was.size() - 1) + " removed") +
           ")\n";
  }
  if (!meaning.empty()) out += Wrap(indent + "meaning: ", indent + "  ", meaning);
  return out;
}

// The calls of one check of the NVMe presence record, from the handle
// enumeration that starts it to the next one, or to the end of its phase.
struct RecordCheck {
  // True if the check ran inside the entry point, false if a notification ran it.
  bool at_load = false;
  // This pointer and those below point into boot.calls, so a RecordCheck must not outlive the
  // BootRecord it was made from. RecordChecks sets locate for each check; the others stay null
  // when the driver made no such call.
  const ServiceCall* locate = nullptr;
  // Two flags are needed to tell handles that all failed from a check in which HandleProtocol was
  // not called at all.
  bool any_handle_protocol = false, handle_found = false;
  const ServiceCall* read = nullptr;
  const ServiceCall* write = nullptr;
  const ServiceCall* lookup = nullptr;
  const ServiceCall* lock = nullptr;
};

// Groups the flat list of calls into checks in one pass. A call belongs to the check that is open
// at that point, and calls that come while none is open are passed over.
std::vector<RecordCheck> RecordChecks(const BootRecord& boot) {
  std::vector<RecordCheck> checks;
  RecordCheck* open = nullptr;
  for (std::size_t index = 0; index < boot.calls.size(); ++index) {
    const ServiceCall& call = boot.calls[index];
    // The entry point's calls end here. Without this, the first calls of a notification would be
    // added to the last check made at load.
    if (index == boot.outcome.entry_calls) open = nullptr;
    if (NamesProtocol(call, Service::LocateHandleBuffer, NvmExpressPassThruProtocolGuid)) {
      checks.push_back(RecordCheck{});
      // push_back may move the elements, which would leave an older pointer dangling; open is
      // taken afresh after each one and nothing is added while it is in use.
      open = &checks.back();
      open->at_load = index < boot.outcome.entry_calls;
      open->locate = &call;
      continue;
    }
    if (open == nullptr) continue;
    if (call.service == Service::HandleProtocol) {
      open->any_handle_protocol = true;
      // One handle that answers is enough, so a later failure does not undo an earlier success.
      open->handle_found = open->handle_found || !EFI_ERROR(call.status);
    } else if (Names(call, Service::GetVariable, NvmePresenceVariableName, SetupVariableGuid) && !open->read) {
      // Only the first read of a check is kept; the test above leaves later ones out. The same
      // holds for write, lookup and lock.
      open->read = &call;
    } else if (Names(call, Service::SetVariable, NvmePresenceVariableName, SetupVariableGuid) && !open->write) {
      open->write = &call;
    } else if (NamesProtocol(call, Service::LocateProtocol, VariableLockProtocolGuid) && !open->lookup) {
      open->lookup = &call;
    } else if (call.service == Service::RequestLock && !open->lock) {
      open->lock = &call;
    } else if (call.service == Service::CreateEvent || call.service == Service::RegisterProtocolNotify ||
               call.service == Service::CloseEvent) {
      // Event calls are not part of a check, so they end it, and calls after them are not counted
      // towards it.
      open = nullptr;
    }
  }
  return checks;
}

// A single byte is shown as its value, since that is the size of the record; data of any other
// size is told only by its length.
std::string WrittenValue(const ServiceCall& write) {
  return write.data.size() == 1 ? std::to_string(write.data[0]) : Plural(write.data.size(), "byte", "bytes");
}

// Builds one clause without a full stop, which TextReport::Boot adds. check.locate must not be
// null. The first half deals with a failed handle listing, the second with a listing that
// succeeded.
std::string DescribeCheck(const RecordCheck& check) {
  std::string text;
  const bool found = !EFI_ERROR(check.locate->status);
  if (!found) {
    text = "no NVMe controller";
    // A plain Not Found is the ordinary answer when there is no controller and needs no remark.
    // Any other error, or a Not Found that was injected, is spelled out so that the reader does
    // not take it for a real absence.
    if (check.locate->injected || check.locate->status != EFI_NOT_FOUND) {
      text += " (LocateHandleBuffer failed with " + Outcome(*check.locate) + ", which the driver takes as none)";
    }
    // A read that ended in Not Found is left to the next branch, because there the driver may go
    // on to create the variable.
    if (check.read != nullptr && EFI_ERROR(check.read->status) && check.read->status != EFI_NOT_FOUND) {
      text += ", and reading TcgNvmeVar failed with " + Outcome(*check.read) + ": nothing written";
    } else if (check.write != nullptr) {
      // The write call does not say whether the variable is new; the read before it does, by
      // having ended in Not Found.
      const bool created = check.read != nullptr && check.read->status == EFI_NOT_FOUND;
      if (!EFI_ERROR(check.write->status)) {
        text += created ? ", so TcgNvmeVar was created as " + WrittenValue(*check.write)
                        : ", so TcgNvmeVar was set to " + WrittenValue(*check.write);
      } else {
        text += ", and writing TcgNvmeVar = " + WrittenValue(*check.write) + " failed with " + Outcome(*check.write);
      }
    } else if (check.read != nullptr) {
      text += "; TcgNvmeVar already holds 0 and was left as it is";
    }
    return text + "; nothing locked";
  }
  // Applies only if HandleProtocol was called and failed each time. If it was not called, the
  // successful listing alone counts as a controller found.
  if (check.any_handle_protocol && !check.handle_found) {
    text = "NVMe handles were listed, but HandleProtocol failed on each, so the driver counts no controller";
  } else {
    text = "an NVMe controller was found";
  }
  if (check.read == nullptr) return text;
  if (EFI_ERROR(check.read->status)) {
    // A variable that is really missing gets the longer explanation. An injected Not Found says
    // nothing about the store, so it is reported as a failed read.
    if (check.read->status == EFI_NOT_FOUND && !check.read->injected) {
      return text +
             ", but TcgNvmeVar does not exist, and the driver creates it only on a boot that starts without a "
             "controller: nothing was written and nothing locked";
    }
    return text + ", but reading TcgNvmeVar failed with " + Outcome(*check.read) + ": nothing written or locked";
  }
  if (check.write != nullptr) {
    text += !EFI_ERROR(check.write->status)
                ? ", so TcgNvmeVar was set to " + WrittenValue(*check.write)
                : ", but writing TcgNvmeVar = " + WrittenValue(*check.write) + " failed with " + Outcome(*check.write);
  }
  // The lookup is tested first: when it fails, the reason for the missing lock is the absent
  // protocol, not a refused lock request.
  if (check.lookup != nullptr && EFI_ERROR(check.lookup->status)) {
    text += "; the variable-lock protocol was not found (" + Outcome(*check.lookup) + "), so it is not locked";
  } else if (check.lock != nullptr) {
    text += !EFI_ERROR(check.lock->status) ? " and locked"
                                           : "; the lock request failed with " + Outcome(*check.lock) + ", not locked";
  }
  return text;
}

// What the driver did with the presence option of Setup, from its calls.
std::string DescribePresence(const BootRecord& boot) {
  const ServiceCall* read = nullptr;
  const ServiceCall* setup_write = nullptr;
  const ServiceCall* request_write = nullptr;
  for (const ServiceCall& call : boot.calls) {
    // The first matching call of each kind is kept, over the whole boot and not only over the
    // calls of the entry point.
    if (read == nullptr && Names(call, Service::GetVariable, SetupVariableName, SetupVariableGuid)) read = &call;
    if (setup_write == nullptr && Names(call, Service::SetVariable, SetupVariableName, SetupVariableGuid)) {
      setup_write = &call;
    }
    if (request_write == nullptr &&
        Names(call, Service::SetVariable, PresenceRequestVariableName, PresenceRequestVariableGuid)) {
      request_write = &call;
    }
  }
  // If the driver never read Setup there is nothing to tell, and the caller leaves out the bullet
  // when it gets an empty string.
  if (read == nullptr) return "";
  const std::string option = "the presence option (Setup byte " + std::to_string(PresenceRequestOptionOffset) + ")";
  if (EFI_ERROR(read->status)) {
    if (read->status == EFI_NOT_FOUND && !read->injected) {
      return "There is no Setup variable, so there is no presence option to act on: no request.";
    }
    // Only a real size mismatch gets this warning. An injected Buffer Too Small says nothing about
    // the size of Setup and falls to the general message below.
    if (read->status == EFI_BUFFER_TOO_SMALL && !read->injected) {
      // The size is taken from the store as it was before the boot, which is what the driver met.
      // If Setup is not found there, 0 is printed instead of following a null pointer.
      const Variable* setup = boot.before.Find(SetupVariableName, SetupVariableGuid);
      return "WARNING: the driver did nothing with Setup. Reading it failed with Buffer Too Small: Setup has " +
             std::to_string(setup != nullptr ? setup->data.size() : 0) + " bytes and the driver reads exactly " +
             std::to_string(SetupVariableSize) + ". So " + option +
             " is never looked at and no physical-presence request is made, whatever the option says.";
    }
    return "Reading Setup failed with " + Outcome(*read) + ": " + option +
           " was not looked at and no physical-presence request was made.";
  }
  std::string code = "the request";
  // The number is put together lowest byte first, as in Meaning, so the two texts name the same
  // request. With fewer than 4 bytes the wording stays at "the request".
  if (request_write != nullptr && request_write->data.size() >= 4) {
    code = "request " + std::to_string(static_cast<UINT32>(request_write->data[0]) |
                                       static_cast<UINT32>(request_write->data[1]) << 8 |
                                       static_cast<UINT32>(request_write->data[2]) << 16 |
                                       static_cast<UINT32>(request_write->data[3]) << 24);
  }
  // With neither write attempted, the driver saw nothing to do. The store from before the boot
  // tells why: Setup too short to hold the option, or the option at 0.
  if (setup_write == nullptr && request_write == nullptr) {
    const Variable* setup = boot.before.Find(SetupVariableName, SetupVariableGuid);
    // The option sits at an index, so Setup needs at least one byte more than that offset to
    // contain it.
    if (setup != nullptr && setup->data.size() <= PresenceRequestOptionOffset) {
      return "Setup has only " + Plural(setup->data.size(), "byte", "bytes") + ", too few to hold " + option +
             ": nothing to do, no request.";
    }
    return "The presence option (Setup byte " + std::to_string(PresenceRequestOptionOffset) +
           ") is 0: no physical-presence request.";
  }
  // The two writes succeed or fail independently, which gives the four outcomes told below. A
  // write that was not made counts as failed.
  const bool cleared = setup_write != nullptr && !EFI_ERROR(setup_write->status);
  const bool stored = request_write != nullptr && !EFI_ERROR(request_write->status);
  if (cleared && stored) {
    return "The presence option (Setup byte " + std::to_string(PresenceRequestOptionOffset) +
           ") was set: the driver cleared it and stored physical-presence " + code +
           " in QEBTCGPPIVAR, which the platform acts on at the next boot.";
  }
  // The one outcome with no second chance: the option is already clear, so the next boot finds
  // nothing to act on. In the two cases below the option stays set and the driver comes back to
  // it.
  if (cleared) {
    return "WARNING: the physical-presence request is LOST. The driver cleared " + option + ", but storing " + code +
           " in QEBTCGPPIVAR failed with " +
           (request_write != nullptr ? Outcome(*request_write) : std::string("no call")) +
           ". The option no longer asks for it, and the entry point still returned " +
           host::StatusText(boot.outcome.entry_status) + ": the driver ignores SetVariable results.";
  }
  if (stored) {
    return "The driver stored physical-presence " + code + " in QEBTCGPPIVAR, but clearing " + option +
           " failed with " + Outcome(*setup_write) +
           ": the option is still set, so the request is made again on the next boot.";
  }
  return "WARNING: " + option + " was set, but clearing it failed with " +
         (setup_write != nullptr ? Outcome(*setup_write) : std::string("no call")) + " and storing " + code +
         " failed with " + (request_write != nullptr ? Outcome(*request_write) : std::string("no call")) +
         ": no request was stored; the option is still set, so the driver tries again on the next boot.";
}

std::string DescribeEntry(const Options& options, const BootRecord& boot) {
  const host::BootOutcome& outcome = boot.outcome;
  const std::string status = host::StatusText(outcome.entry_status);
  // An error from the entry point unloads the driver, so this case returns before anything is said
  // about notifications.
  if (EFI_ERROR(outcome.entry_status)) {
    std::string text = "Entry point returned " + status +
                       ": the driver is unloaded, so none of its notifications runs and controllers installed "
                       "later go unseen.";
    // Looks only at the entry point's calls and names only the failures of setting up the
    // notification; other failed calls appear in the list that TextReport::Boot prints.
    for (std::size_t index = 0; index < outcome.entry_calls; ++index) {
      const ServiceCall& call = boot.calls[index];
      if ((call.service == Service::CreateEvent || call.service == Service::RegisterProtocolNotify) &&
          EFI_ERROR(call.status)) {
        text += std::string(" (") + host::ServiceName(call.service) + " failed with " + Outcome(call) + ".)";
      }
    }
    return text;
  }
  if (!outcome.notification_registered) {
    return "Entry point returned " + status +
           ": the driver stays loaded with nothing pending; its check at load is final, and controllers installed "
           "later are not looked at.";
  }
  std::string text =
      "Entry point returned " + status +
      ": the driver stays loaded, with a notification armed for the first NVMe pass-thru "
      "installation after load. The notification ran " +
      (outcome.notifications_run == 1 ? std::string("once") : Plural(outcome.notifications_run, "time", "times"));
  if (outcome.notifications_run == 0) {
    // Zero runs are explained only when the scenario installs no controller later. Otherwise the
    // count stands without a cause.
    text += options.plan.nvme_later == 0 ? ": no controller was installed later." : ".";
  } else {
    text += ".";
  }
  return text;
}

// Judges by the store after the boot rather than by the calls, so it gives the end result even
// when the checks above tell of several attempts.
std::string DescribeRecordState(const BootRecord& boot) {
  const Variable* record = boot.after.Find(NvmePresenceVariableName, SetupVariableGuid);
  if (record == nullptr) {
    // A record that was there before the boot and is gone now is told apart from one that never
    // came to exist.
    if (boot.before.Find(NvmePresenceVariableName, SetupVariableGuid) != nullptr) {
      return "WARNING: TcgNvmeVar was deleted in this boot: nothing is recorded and nothing locked.";
    }
    return "WARNING: TcgNvmeVar does not exist after this boot: nothing was recorded and nothing locked.";
  }
  const bool locked = IsLocked(boot, *record);
  // Any other size is not the driver's record. Returning here also keeps data[0] below from being
  // read when the data is empty.
  if (record->data.size() != 1) {
    return "TcgNvmeVar holds " + Plural(record->data.size(), "byte", "bytes") +
           ", not the 1-byte record the driver reads; " + (locked ? "locked." : "not locked.");
  }
  return "After this boot TcgNvmeVar = " + std::to_string(record->data[0]) +
         (record->data[0] != 0 ? " (an NVMe controller was found), " : " (no NVMe controller found), ") +
         (locked ? "locked for the rest of the boot." : "not locked in this boot.");
}

// Tells the scenario, then each boot, then what became of the store. Each method builds its whole
// text first and hands it over in a single call.
class TextReport : public Report {
 public:
  void Begin(const Options& options) override {
    std::string out;
    out += Wrap("", "  ",
                "Scenario: " + Plural(options.boots, "boot", "boots") + " of " +
                    (options.image ? *options.image : std::string("the driver linked into bootsim")) + ".");
    if (options.vars) {
      out += Wrap("  ", "    ", "Store: " + *options.vars + " (efivarfs layout).");
    } else {
      out += Wrap("  ", "    ",
                  "Store: built-in, held in memory: Setup [Setup GUID], NV|BS|RT, " +
                      std::to_string(SetupVariableSize) + " bytes, all 0 but the presence option (byte " +
                      std::to_string(PresenceRequestOptionOffset) + "), which is 1.");
    }
    const unsigned at_load = options.plan.nvme_at_load, later = options.plan.nvme_later;
    out += Wrap("  ", "    ",
                "NVMe controllers: " + (at_load == 0 ? std::string("none") : std::to_string(at_load)) + " at load; " +
                    (later == 0 ? std::string("none") : std::to_string(later)) + " installed after the driver started" +
                    (later > 1 ? ", one at a time." : "."));
    out +=
        Wrap("  ", "    ",
             std::string("Variable-lock protocol: ") +
                 (options.plan.lock_protocol ? "installed before the driver starts." : "absent (--no-lock-protocol)."));
    std::string failures;
    // Tells the planned failures before the run, with the status each one will give. Whether they
    // came about is left to End.
    for (const FaultRequest& fault : options.faults) {
      if (!failures.empty()) failures += "; ";
      failures += std::string(host::ServiceName(fault.service)) + " fails with " +
                  host::StatusText(host::InjectedFailureStatus(fault.service)) +
                  (fault.call == 0 ? " on every call" : " on its " + OrdinalText(fault.call) + " call in the run");
    }
    out += Wrap("  ", "    ", "Injected failures: " + (failures.empty() ? std::string("none") : failures) + ".");
    cli::Output(out);
  }

  void Boot(const Options& options, const BootRecord& boot) override {
    std::string out = "\nBoot " + std::to_string(boot.number) + "\n";
    out += Wrap("  ", "  ", DescribeEntry(options, boot));
    const std::string presence = DescribePresence(boot);
    // The text is empty when the driver did not read Setup; without this test a bare dash would be
    // printed.
    if (!presence.empty()) out += Wrap("  - ", "    ", presence);
    // Counts only the checks made by notifications and starts again with each boot, so the second
    // one in a boot reads "ran again (second time)".
    unsigned long later_checks = 0;
    for (const RecordCheck& check : RecordChecks(boot)) {
      std::string when;
      if (check.at_load) {
        when = "At load: ";
      } else {
        ++later_checks;
        when = later_checks == 1 ? "When a controller was installed later, the notification ran: "
                                 : "The notification ran again (" + OrdinalText(later_checks) + " time): ";
      }
      out += Wrap("  - ", "    ", when + DescribeCheck(check) + ".");
    }
    out += Wrap("  - ", "    ", DescribeRecordState(boot));

    // The details are collected apart from out, because the heading with the count has to come
    // before them.
    std::string failed;
    std::size_t failed_count = 0;
    for (std::size_t index = 0; index < boot.calls.size(); ++index) {
      const ServiceCall& call = boot.calls[index];
      if (!EFI_ERROR(call.status)) continue;
      ++failed_count;
      failed += Wrap("    ", "      ",
                     (index < boot.outcome.entry_calls ? "at load: " : "in the notification: ") + CallText(call));
    }
    out += "  Failed firmware calls: " + (failed_count == 0 ? std::string("none") : std::to_string(failed_count)) +
           "\n" + failed;

    std::string variables;
    std::size_t changed = 0, unchanged = 0;
    for (const VariableChange& change : boot.Changes()) {
      // Counting comes before the skip below, so the totals cover variables that are not listed.
      if (change.change == Change::Unchanged)
        ++unchanged;
      else
        ++changed;
      // An unchanged variable is listed only if it is locked, since the lock is then the news
      // about it.
      if (change.change == Change::Unchanged && !change.locked) continue;
      const Variable& shown = change.Shown();
      std::string state = ChangeName(change.change);
      // A variable without the non-volatile attribute does not survive a reset, so its loss is not
      // told as a deletion. Attributes 7 include that bit; 6 do not.
      if (change.change == Change::Deleted && (shown.attributes & EFI_VARIABLE_NON_VOLATILE) == 0) {
        state = "gone with the reset (volatile)";
      }
      // Both states exist only for a changed variable; for a created or deleted one, before or
      // after could not be dereferenced.
      if (change.change == Change::Changed && change.before->attributes != change.after->attributes) {
        state += ", attributes were " + host::AttributeNames(change.before->attributes);
      }
      if (change.locked) state += ", locked";
      variables += Wrap("    ", "      ",
                        VariableLabel(shown) + " " + host::AttributeNames(shown.attributes) + ", " +
                            Plural(shown.data.size(), "byte", "bytes") + ": " + state);
      variables += DataChange(change);
    }
    out += "  Variables: " + std::to_string(changed) + " created, changed or deleted; " + std::to_string(unchanged) +
           " unchanged\n" + variables;

    if (boot.outcome.pool_blocks_outstanding == 0) {
      out += "  Pool blocks left: 0\n";
    } else {
      out += Wrap("  ", "    ",
                  "WARNING: pool blocks left: " + std::to_string(boot.outcome.pool_blocks_outstanding) +
                      " allocated in this boot and never freed.");
    }

    if (options.trace) {
      out += "  Calls, in order:\n";
      for (std::size_t index = 0; index < boot.calls.size(); ++index) {
        // Marks the place between the entry point and the notifications. If no call came after the
        // entry point, the loop never reaches this index and no marker is printed.
        if (index == boot.outcome.entry_calls && index < boot.calls.size()) out += "    -- after the entry point:\n";
        out += Wrap("    call ", "        ", CallText(boot.calls[index]));
      }
    }
    cli::Output(out);
  }

  void End(const Options& options, const std::vector<FailureOutcome>& failures) override {
    std::string out = "\n";
    // The order of the branches is enough to pick one sentence, because ParseOptions refuses
    // --in-place together with --out, and either of them without --vars.
    if (!options.vars) {
      out += "Store: built-in, not written anywhere.\n";
    } else if (options.in_place) {
      out += Wrap("", "  ", "Store: written back to " + *options.vars + " after each boot (--in-place).");
    } else if (options.out) {
      out += Wrap("", "  ",
                  "Store: written to " + *options.out + " after the last boot; " + *options.vars + " is untouched.");
    } else {
      out += Wrap("", "  ",
                  "Store: not written; " + *options.vars + " is untouched (--in-place or --out DIR2 would write it).");
    }
    for (const FailureOutcome& failure : failures) {
      // Only requests that never took effect need a warning; those that fired already show as
      // injected in the failed calls.
      if (failure.fired) continue;
      const std::string service = host::ServiceName(failure.request.service);
      // Spells the request as it is typed on the command line, without @CALL when it was for every
      // call.
      const std::string flag =
          "--fail " + service + (failure.request.call == 0 ? "" : "@" + std::to_string(failure.request.call));
      // Tells how far the run fell short: --fail GetVariable@9 with 3 such calls reads "the run
      // made only 3 GetVariable calls". The temporary strings behind c_str() live until the end of
      // the statement, and Plural copies them into its result.
      out += Wrap("", "  ",
                  "WARNING: " + flag + " never fired: the run made " +
                      (failure.calls == 0 ? "no " + service + " call"
                                          : "only " + Plural(failure.calls, (service + " call").c_str(),
                                                             (service + " calls").c_str())) +
                      ".");
    }
    cli::Output(out);
  }
};

}  // namespace

// The caller owns the report. Text is returned after the switch, so a value outside the enum still
// gives a usable report and never a null pointer.
std::unique_ptr<Report> MakeReport(Format format) {
  switch (format) {
    case Format::Lines:
      return std::make_unique<LinesReport>();
    case Format::Json:
      return std::make_unique<JsonReport>();
    case Format::Text:
      break;
  }
  return std::make_unique<TextReport>();
}

}  // namespace bootsim
