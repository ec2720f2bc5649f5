#include "host/sandbox.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "host/guest_memory.h"
#include "host/pe_loader.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NVME_HAS_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef NVME_HAS_ADDRESS_SANITIZER
#define NVME_HAS_ADDRESS_SANITIZER 0
#endif

namespace host {

namespace {

// The pipe protocol: the child sends one message, a kind byte and then, for
// a result, its length as 8 bytes and the serialised record; for a crash,
// the fixed CrashReport.
constexpr char kResultMessage = 'R';
constexpr char kCrashMessage = 'C';
constexpr std::size_t kMaxResultSize = 256u << 20;
// The image's pages in the child, for the crash handler.
constexpr int kPipeDescriptor = 1000;  // the child's end, moved out of the way

struct CrashReport {
  char kind;
  int signal;
  int syscall_number;  // for SIGSYS
  std::uint64_t instruction;
  std::uint64_t address;
  std::uint64_t image_offset;  // of the instruction; UINT64_MAX outside the image
};

std::uintptr_t crash_image_base = 0;
std::size_t crash_image_size = 0;

// Runs on its own stack after the image (or the stand-in on its behalf)
// faulted: reports where, through the one descriptor the filter allows, and
// ends the child. Only async-signal-safe operations.
void OnCrash(int signal, siginfo_t* info, void* context) {
  CrashReport report{};
  report.kind = kCrashMessage;
  report.signal = signal;
  const ucontext_t* machine = static_cast<const ucontext_t*>(context);
  report.instruction = static_cast<std::uint64_t>(machine->uc_mcontext.gregs[REG_RIP]);
  report.address = reinterpret_cast<std::uint64_t>(info->si_addr);
  report.syscall_number = signal == SIGSYS ? info->si_syscall : -1;
  report.image_offset =
      report.instruction - crash_image_base < crash_image_size ? report.instruction - crash_image_base : UINT64_MAX;
  // Raw system calls: a sanitizer's interceptors must not run here.
  syscall(SYS_write, kPipeDescriptor, &report, sizeof report);
  syscall(SYS_exit_group, 128 + signal);
}

// The system calls the stand-in makes while the image runs: memory for the
// pool and the log (never executable), the one write of the result, and the
// exit. Anything else raises SIGSYS, which the crash handler reports; a
// call of another architecture ends the process at once.
bool InstallSyscallFilter() {
  std::vector<sock_filter> program;
  std::vector<std::pair<std::size_t, int>> jumps;  // instruction, label; patched below
  enum Label { kAllow, kTrap, kCheckProt, kCheckFd, kLabels };
  std::size_t labels[kLabels] = {};
  const auto statement = [&](std::uint16_t code, std::uint32_t k) { program.push_back(BPF_STMT(code, k)); };
  const auto jump_if = [&](std::uint16_t code, std::uint32_t k, int label) {
    jumps.emplace_back(program.size(), label);
    program.push_back(BPF_JUMP(code, k, 0, 0));
  };
  statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
  statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS);
  statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1));  // the x32 numbers
  statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS);
  for (const long number : {SYS_brk, SYS_munmap, SYS_mremap, SYS_madvise, SYS_exit, SYS_exit_group, SYS_rt_sigreturn,
                            SYS_getpid, SYS_gettid, SYS_futex, SYS_clock_gettime, SYS_getrandom, SYS_sched_yield}) {
    jump_if(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), kAllow);
  }
#if NVME_HAS_ADDRESS_SANITIZER || defined(__SANITIZE_ADDRESS__)
  // The sanitizers probe memory through a pipe of their own (pipe, write,
  // close): a sanitizer build allows those, and writes to any descriptor.
  for (const long number : {SYS_pipe, SYS_pipe2, SYS_close}) {
    jump_if(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), kAllow);
  }
  jump_if(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, kAllow);
#endif
  jump_if(BPF_JMP | BPF_JEQ | BPF_K, SYS_mmap, kCheckProt);
  jump_if(BPF_JMP | BPF_JEQ | BPF_K, SYS_mprotect, kCheckProt);
  jump_if(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, kCheckFd);
  jump_if(BPF_JMP | BPF_JA, 0, kTrap);
  // Jumps go forward only: the returns come last.
  labels[kCheckProt] = program.size();
  statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args) + 2 * sizeof(std::uint64_t));
  jump_if(BPF_JMP | BPF_JSET | BPF_K, PROT_EXEC, kTrap);
  jump_if(BPF_JMP | BPF_JA, 0, kAllow);
  labels[kCheckFd] = program.size();
  statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args));
  jump_if(BPF_JMP | BPF_JEQ | BPF_K, kPipeDescriptor, kAllow);
  jump_if(BPF_JMP | BPF_JEQ | BPF_K, STDERR_FILENO, kAllow);
  labels[kTrap] = program.size();
  statement(BPF_RET | BPF_K, SECCOMP_RET_TRAP);
  labels[kAllow] = program.size();
  statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
  for (const auto& [index, label] : jumps) {
    if (labels[label] <= index) return false;
    const std::size_t distance = labels[label] - index - 1;
    if (BPF_OP(program[index].code) == BPF_JA) {
      program[index].k = static_cast<std::uint32_t>(distance);
    } else {
      if (distance > 255) return false;
      program[index].jt = static_cast<std::uint8_t>(distance);
    }
  }
  sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Serialisation of a BootRecord.
class Writer {
 public:
  void Byte(std::uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
  void Word(std::uint64_t value) { bytes_.append(reinterpret_cast<const char*>(&value), sizeof value); }
  void Text(const std::string& text) {
    Word(text.size());
    bytes_ += text;
  }
  void Data(const std::vector<std::uint8_t>& data) {
    Word(data.size());
    bytes_.append(reinterpret_cast<const char*>(data.data()), data.size());
  }
  void Guid(const EFI_GUID& guid) { bytes_.append(reinterpret_cast<const char*>(&guid), sizeof guid); }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  bool Byte(std::uint8_t* value) {
    if (bytes_.size() - at_ < 1) return false;
    *value = static_cast<std::uint8_t>(bytes_[at_++]);
    return true;
  }
  bool Word(std::uint64_t* value) {
    if (bytes_.size() - at_ < sizeof *value) return false;
    std::memcpy(value, bytes_.data() + at_, sizeof *value);
    at_ += sizeof *value;
    return true;
  }
  // A count of items of at least item_size bytes each that can still follow.
  bool Count(std::uint64_t* count, std::size_t item_size) {
    return Word(count) && *count <= (bytes_.size() - at_) / item_size;
  }
  bool Text(std::string* text) {
    std::uint64_t size = 0;
    if (!Count(&size, 1)) return false;
    text->assign(bytes_.data() + at_, size);
    at_ += size;
    return true;
  }
  bool Data(std::vector<std::uint8_t>* data) {
    std::uint64_t size = 0;
    if (!Count(&size, 1)) return false;
    data->assign(bytes_.data() + at_, bytes_.data() + at_ + size);
    at_ += size;
    return true;
  }
  bool Guid(EFI_GUID* guid) {
    if (bytes_.size() - at_ < sizeof *guid) return false;
    std::memcpy(guid, bytes_.data() + at_, sizeof *guid);
    at_ += sizeof *guid;
    return true;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  const std::string& bytes_;
  std::size_t at_ = 0;
};

std::string Serialise(const BootRecord& record) {
  Writer out;
  out.Word(record.outcome.entry_status);
  out.Byte(record.outcome.notification_registered);
  out.Word(record.outcome.notifications_run);
  out.Word(record.outcome.entry_calls);
  out.Word(record.outcome.pool_blocks_outstanding);
  out.Word(record.calls.size());
  for (const ServiceCall& call : record.calls) {
    out.Word(static_cast<std::uint64_t>(call.service));
    out.Text(call.arguments);
    out.Word(call.status);
    out.Data(call.data);
    out.Byte(call.injected);
    out.Text(call.reason);
    out.Text(call.variable);
    out.Guid(call.vendor);
    out.Word(call.attributes);
    out.Word(call.size);
    out.Byte(call.has_protocol);
    out.Guid(call.protocol);
    out.Word(call.event_type);
    out.Word(call.tpl);
  }
  const std::vector<const Variable*> variables = record.store.All();
  out.Word(variables.size());
  for (const Variable* variable : variables) {
    out.Text(std::string(reinterpret_cast<const char*>(variable->name.data()), 2 * variable->name.size()));
    std::vector<std::uint8_t> guid(sizeof(EFI_GUID));
    std::memcpy(guid.data(), &variable->guid, sizeof(EFI_GUID));
    out.Data(guid);
    out.Word(variable->attributes);
    out.Data(variable->data);
  }
  out.Word(record.locked.size());
  for (const std::string& name : record.locked) out.Text(name);
  for (unsigned count : record.call_counts) out.Word(count);
  return out.Bytes();
}

bool Deserialise(const std::string& bytes, BootRecord* record) {
  Reader in(bytes);
  std::uint64_t word = 0, count = 0;
  std::uint8_t byte = 0;
  if (!in.Word(&word)) return false;
  record->outcome.entry_status = word;
  if (!in.Byte(&byte) || byte > 1) return false;
  record->outcome.notification_registered = byte != 0;
  if (!in.Word(&word) || word > UINT32_MAX) return false;
  record->outcome.notifications_run = static_cast<unsigned>(word);
  if (!in.Word(&word)) return false;
  record->outcome.entry_calls = word;
  if (!in.Word(&word)) return false;
  record->outcome.pool_blocks_outstanding = word;
  if (!in.Count(&count, 100)) return false;  // the fixed part of a call
  for (std::uint64_t index = 0; index < count; ++index) {
    ServiceCall call{};
    if (!in.Word(&word) || word >= ServiceCount) return false;
    call.service = static_cast<Service>(word);
    if (!in.Text(&call.arguments) || !in.Word(&word) || !in.Data(&call.data)) return false;
    call.status = word;
    std::uint64_t attributes = 0, call_size = 0, event_type = 0, tpl = 0;
    std::uint8_t injected = 0, has_protocol = 0;
    if (!in.Byte(&injected) || injected > 1 || !in.Text(&call.reason) || !in.Text(&call.variable) ||
        !in.Guid(&call.vendor) || !in.Word(&attributes) || attributes > UINT32_MAX || !in.Word(&call_size) ||
        !in.Byte(&has_protocol) || has_protocol > 1 || !in.Guid(&call.protocol) || !in.Word(&event_type) ||
        event_type > UINT32_MAX || !in.Word(&tpl)) {
      return false;
    }
    call.injected = injected != 0;
    call.attributes = static_cast<UINT32>(attributes);
    call.size = call_size;
    call.has_protocol = has_protocol != 0;
    call.event_type = static_cast<UINT32>(event_type);
    call.tpl = tpl;
    record->calls.push_back(std::move(call));
  }
  if (record->outcome.entry_calls > record->calls.size()) return false;
  if (!in.Count(&count, 36)) return false;
  for (std::uint64_t index = 0; index < count; ++index) {
    Variable variable;
    std::string name;
    std::vector<std::uint8_t> guid;
    if (!in.Text(&name) || name.size() % 2 != 0 || !in.Data(&guid) || guid.size() != sizeof(EFI_GUID) ||
        !in.Word(&word) || word > UINT32_MAX || !in.Data(&variable.data)) {
      return false;
    }
    variable.name.resize(name.size() / 2);
    std::memcpy(variable.name.data(), name.data(), name.size());
    std::memcpy(&variable.guid, guid.data(), sizeof(EFI_GUID));
    variable.attributes = static_cast<UINT32>(word);
    record->store.Put(std::move(variable));
  }
  if (!in.Count(&count, 8)) return false;
  for (std::uint64_t index = 0; index < count; ++index) {
    std::string name;
    if (!in.Text(&name)) return false;
    record->locked.insert(std::move(name));
  }
  for (unsigned& call_count : record->call_counts) {
    if (!in.Word(&word) || word > UINT32_MAX) return false;
    call_count = static_cast<unsigned>(word);
  }
  return in.AtEnd();
}

bool WriteAll(int descriptor, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(descriptor, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// The child: never returns.
[[noreturn]] void RunChild(int descriptor, std::span<const std::uint8_t> image_file, const VariableStore& store,
                           const BootPlan& plan, const std::function<void(Firmware&)>& prepare) {
  if (dup2(descriptor, kPipeDescriptor) < 0) _exit(120);
  // Nothing but the pipe and stderr stays open.
  for (int other = 0; other < kPipeDescriptor + 64; ++other) {
    if (other != kPipeDescriptor && other != STDERR_FILENO) close(other);
  }
  std::string error;
  std::unique_ptr<LoadedImage> image = LoadedImage::Load(image_file, &error);
  if (image == nullptr) _exit(121);
  crash_image_base = reinterpret_cast<std::uintptr_t>(image->Base());
  crash_image_size = image->Size();

  GuestMemory guest;
  guest.AddRegion(image->Base(), image->HeadersSize(), GuestMemory::Read);
  for (const LoadedImage::SectionInfo& section : image->Sections()) {
    guest.AddRegion(image->Base() + section.rva, section.size,
                    GuestMemory::Read | (section.writable ? GuestMemory::Write : 0) |
                        (section.executable ? GuestMemory::Execute : 0));
  }
  pthread_attr_t attributes;
  void* stack = nullptr;
  std::size_t stack_size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0 ||
      pthread_attr_getstack(&attributes, &stack, &stack_size) != 0) {
    _exit(122);
  }
  pthread_attr_destroy(&attributes);
  guest.AddRegion(stack, stack_size, GuestMemory::Read | GuestMemory::Write);

  // The crash handler runs on a stack of its own, so that a smashed stack
  // still gets reported.
  static std::uint8_t signal_stack[64 * 1024];
  stack_t alternate{};
  alternate.ss_sp = signal_stack;
  alternate.ss_size = sizeof signal_stack;
  if (sigaltstack(&alternate, nullptr) != 0) _exit(123);
  struct sigaction action {};
  action.sa_sigaction = OnCrash;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGABRT}) sigaction(signal, &action, nullptr);
#if !defined(__SANITIZE_ADDRESS__) && !NVME_HAS_ADDRESS_SANITIZER
  // A bound on the memory the image can make the stand-in allocate (the
  // sanitizers reserve far more address space than this for themselves).
  const rlimit memory{1ull << 30, 1ull << 30};
  setrlimit(RLIMIT_DATA, &memory);
#endif

  Firmware firmware;
  firmware.Variables() = store;
  prepare(firmware);
  firmware.SetGuestMemory(&guest);
  if (!InstallSyscallFilter()) _exit(124);

  const BootOutcome outcome = RunBoot(firmware, image->Entry(), plan);
  firmware.SetGuestMemory(nullptr);
  const std::string payload = Serialise(RecordOfBoot(firmware, outcome, store));
  const std::uint64_t size = payload.size();
  const char kind = kResultMessage;
  if (!WriteAll(kPipeDescriptor, &kind, 1) || !WriteAll(kPipeDescriptor, reinterpret_cast<const char*>(&size), 8) ||
      !WriteAll(kPipeDescriptor, payload.data(), payload.size())) {
    syscall(SYS_exit_group, 125);
  }
  // Raw: a sanitizer's exit interceptor would make calls the filter refuses.
  syscall(SYS_exit_group, 0);
  __builtin_unreachable();
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGTRAP:
      return "SIGTRAP";
    case SIGSYS:
      return "SIGSYS";
    case SIGABRT:
      return "SIGABRT";
    case SIGKILL:
      return "SIGKILL";
    default:
      return "signal " + std::to_string(signal);
  }
}

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

std::string CrashText(const CrashReport& report, const LoadedImage& image) {
  std::string text = "the image crashed with " + SignalName(report.signal);
  if (report.image_offset != UINT64_MAX && report.image_offset < image.Size()) {
    text += " at " + image.Describe(reinterpret_cast<std::uintptr_t>(image.Base()) + report.image_offset);
  } else {
    text += " in the firmware stand-in, called by the image (at " + Hex(report.instruction) + ")";
  }
  if (report.signal == SIGSYS) {
    text += ": system call " + std::to_string(report.syscall_number) + " is not allowed in the sandbox";
  } else if (report.signal == SIGSEGV || report.signal == SIGBUS) {
    text += ", accessing " + Hex(report.address);
  }
  return text;
}

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

BootRecord RecordOfBoot(const Firmware& firmware, const BootOutcome& outcome, const VariableStore& before) {
  BootRecord record;
  record.outcome = outcome;
  record.calls = firmware.Calls();
  record.store = firmware.Variables();
  for (const VariableStore* side : {&before, static_cast<const VariableStore*>(&record.store)}) {
    for (const Variable* variable : side->All()) {
      if (firmware.LockRequested(variable->name, variable->guid)) {
        record.locked.insert(VariableFileName(variable->name, variable->guid));
      }
    }
  }
  for (std::size_t index = 0; index < ServiceCount; ++index) {
    record.call_counts[index] = firmware.CallCount(static_cast<Service>(index));
  }
  return record;
}

SandboxedBoot RunImageBootSandboxed(std::span<const std::uint8_t> image_file, const VariableStore& store,
                                    const BootPlan& plan, const std::function<void(Firmware&)>& prepare,
                                    double timeout_seconds) {
  SandboxedBoot result;
  // The parent's own copy, never run: it names the sections in messages.
  std::unique_ptr<LoadedImage> image = LoadedImage::Load(image_file, &result.error);
  if (image == nullptr) return result;

  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
    result.error = std::string("cannot make a pipe for the sandbox: ") + std::strerror(errno);
    return result;
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    result.error = std::string("cannot start the sandbox: ") + std::strerror(errno);
    return result;
  }
  if (child == 0) {
    close(pipe_ends[0]);
    RunChild(pipe_ends[1], image_file, store, plan, prepare);
  }
  close(pipe_ends[1]);

  // Everything the child sends, until it closes the pipe (by exiting) or
  // the time is up.
  std::string received;
  bool timed_out = false, too_large = false;
  const double deadline = Now() + timeout_seconds;
  for (;;) {
    const double left = deadline - Now();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd waiting{pipe_ends[0], POLLIN, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(left * 1000) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) continue;
    char chunk[1 << 16];
    const ssize_t got = read(pipe_ends[0], chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    received.append(chunk, static_cast<std::size_t>(got));
    if (received.size() > kMaxResultSize + 16) {
      too_large = true;
      break;
    }
  }
  close(pipe_ends[0]);
  if (timed_out || too_large) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }

  if (timed_out) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", timeout_seconds);
    result.error = std::string("the image did not return within ") + seconds + " s";
    return result;
  }
  if (too_large) {
    result.error = "the image's boot produced a result larger than the sandbox accepts";
    return result;
  }
  if (!received.empty() && received[0] == kCrashMessage && received.size() == sizeof(CrashReport)) {
    CrashReport report;
    std::memcpy(&report, received.data(), sizeof report);
    result.error = CrashText(report, *image);
    return result;
  }
  if (WIFSIGNALED(status)) {
    result.error = "the image crashed with " + SignalName(WTERMSIG(status));
    return result;
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::uint64_t size = 0;
  if (code != 0 || received.size() < 9 || received[0] != kResultMessage) {
    result.error = "the image ended the boot by exiting with status " + std::to_string(code);
    return result;
  }
  std::memcpy(&size, received.data() + 1, 8);
  if (size != received.size() - 9 || !Deserialise(received.substr(9), &result.record)) {
    result.error = "the image's boot returned a malformed result";
    result.record = BootRecord{};
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace host
