#include "host/sandbox.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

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
#if NVME_HAS_ADDRESS_SANITIZER || defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace host {

namespace {

// The pipe protocol: the child sends one message, a kind byte and then, for
// a result, its length as 8 bytes and the serialised record; for a crash,
// the fixed CrashReport.
constexpr char kResultMessage = 'R';
constexpr char kCrashMessage = 'C';
// A worker's child says it is ready, once, before its first request: the
// time limit of a boot then counts the boot alone, not the start of the
// child (which under a loaded machine and the sanitizers can take longer
// than the 2 ms a fuzzed boot is given), and no interruption can reach a
// child that has not yet set up its handler.
constexpr char kReadyMessage = 'W';
constexpr double kStartLimit = 10;
constexpr std::size_t kMaxResultSize = 256u << 20;
constexpr std::size_t kMaxRequestSize = 1u << 30;
// How long a worker's child has to answer the interruption of a boot that
// ran out of time: 5 times the time limit, from 10 ms to 0.5 s. A child
// that answers later is replaced, which costs little now that a spawner
// keeps the next child ready; the answer is the same either way. Under
// fuzzing (2 ms) several spinning images in a hundred never answer (they
// spin in the stand-in without a service call), and waiting half a second
// for each of those took a third of the time.
constexpr double kInterruptGraceFactor = 5, kMinInterruptGrace = 0.01, kMaxInterruptGrace = 0.5;
// The image's pages in the child, for the crash handler.
constexpr int kPipeDescriptor = 1000;  // the child's end, moved out of the way

struct CrashReport {
  char kind;
  int signal;
  int syscall_number;  // for SIGSYS
  std::uint64_t instruction;
  std::uint64_t address;
  std::uint64_t image_offset;    // of the instruction; UINT64_MAX outside the image
  std::uint64_t address_offset;  // of the address, likewise
};

// A fault on fetching the instruction itself: the image jumped or called
// somewhere that holds no code (a null or wild function pointer, its stack).
bool JumpedOutOfCode(const CrashReport& report) {
  return report.signal == SIGSEGV && report.address == report.instruction;
}

std::uintptr_t crash_image_base = 0;
// A worker's child goes on to its next boot after a crash in a boot: the
// crash handler returns into RecoverFromCrash on the thread's own stack,
// below the worker's loop, which jumps back into the loop from there (a
// jump from the signal stack would make the sanitizers look the stack up in
// /proc, which the filter refuses).
sigjmp_buf crash_recovery;
volatile sig_atomic_t crash_recovery_armed = 0;
std::uintptr_t recovery_stack = 0;  // where RecoverFromCrash runs

[[noreturn]] void RecoverFromCrash() { siglongjmp(crash_recovery, 1); }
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
  report.address_offset =
      report.address - crash_image_base < crash_image_size ? report.address - crash_image_base : UINT64_MAX;
  // Raw system calls: a sanitizer's interceptors must not run here.
  syscall(SYS_write, kPipeDescriptor, &report, sizeof report);
  // Only a boot stopped in the image's own code (or where it jumped to) is
  // given up and the child kept: anywhere else (the stand-in, the C
  // library, a sanitizer) the child's state may be half changed, and the
  // child ends.
  if (crash_recovery_armed && (report.image_offset != UINT64_MAX || JumpedOutOfCode(report))) {
    crash_recovery_armed = 0;
    ucontext_t* resumed = static_cast<ucontext_t*>(context);
    resumed->uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(reinterpret_cast<std::uintptr_t>(&RecoverFromCrash));
    // As if called: the return address slot below a 16-byte boundary.
    resumed->uc_mcontext.gregs[REG_RSP] = static_cast<greg_t>(recovery_stack - 8);
    return;
  }
  syscall(SYS_exit_group, 128 + signal);
}

// A worker's parent interrupts a boot that ran out of time with SIGUSR1
// instead of ending the child: the boot is given up as after a crash, and
// the child goes on. Outside a boot the signal is ignored.
// The signal often finds the stand-in running a service for an image that
// calls it in a loop; there its state may be half changed, so the boot is
// given up at the next service call instead (GiveUpAtServiceEntry).
volatile sig_atomic_t interrupt_pending = 0;

void OnInterrupt(int signal, siginfo_t* info, void* context) {
  if (!crash_recovery_armed) return;
  const auto* machine = static_cast<const ucontext_t*>(context);
  const auto instruction = static_cast<std::uint64_t>(machine->uc_mcontext.gregs[REG_RIP]);
  if (instruction - crash_image_base < crash_image_size) {
    OnCrash(signal, info, context);
  } else {
    interrupt_pending = 1;
  }
}

void GiveUpAtServiceEntry() {
  if (!interrupt_pending || !crash_recovery_armed) return;
  interrupt_pending = 0;
  crash_recovery_armed = 0;
  CrashReport report{};
  report.kind = kCrashMessage;
  report.signal = SIGUSR1;
  report.syscall_number = -1;
  report.image_offset = UINT64_MAX;
  report.address_offset = UINT64_MAX;
  syscall(SYS_write, kPipeDescriptor, &report, sizeof report);
  siglongjmp(crash_recovery, 1);
}

// The system calls the stand-in makes while the image runs: memory for the
// pool and the log (never executable), the one write of the result, and the
// exit. Anything else raises SIGSYS, which the crash handler reports; a
// call of another architecture ends the process at once. A reused child
// also reads its requests, maps each image it loads (so its filter lets
// mappings be executable) and sets its signal mask when it recovers from a
// crash.
bool InstallSyscallFilter(bool reused) {
  std::vector<sock_filter> program;
  std::vector<std::pair<std::size_t, int>> jumps;  // instruction, label; patched below
  enum Label { kAllow, kTrap, kCheckProt, kCheckFd, kCheckReadFd, kLabels };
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
  jump_if(BPF_JMP | BPF_JEQ | BPF_K, SYS_mmap, reused ? kAllow : kCheckProt);
  jump_if(BPF_JMP | BPF_JEQ | BPF_K, SYS_mprotect, reused ? kAllow : kCheckProt);
  jump_if(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, kCheckFd);
  if (reused) {
    jump_if(BPF_JMP | BPF_JEQ | BPF_K, SYS_read, kCheckReadFd);
    // Saving and restoring the signal mask around a boot it recovers from,
    // and the sanitizers' look at the signal stack as they jump.
    jump_if(BPF_JMP | BPF_JEQ | BPF_K, SYS_rt_sigprocmask, kAllow);
    jump_if(BPF_JMP | BPF_JEQ | BPF_K, SYS_sigaltstack, kAllow);
  }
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
  jump_if(BPF_JMP | BPF_JA, 0, kTrap);
  labels[kCheckReadFd] = program.size();
  statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args));
  jump_if(BPF_JMP | BPF_JEQ | BPF_K, kPipeDescriptor, kAllow);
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
  void Data(std::span<const std::uint8_t> data) {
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
    data->resize(size);
    if (size != 0) std::memcpy(data->data(), bytes_.data() + at_, size);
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

void WriteStore(Writer& out, const VariableStore& store) {
  const std::vector<const Variable*> variables = store.All();
  out.Word(variables.size());
  for (const Variable* variable : variables) {
    out.Text(std::string(reinterpret_cast<const char*>(variable->name.data()), 2 * variable->name.size()));
    std::vector<std::uint8_t> guid(sizeof(EFI_GUID));
    std::memcpy(guid.data(), &variable->guid, sizeof(EFI_GUID));
    out.Data(guid);
    out.Word(variable->attributes);
    out.Data(variable->data);
  }
}

bool ReadStore(Reader& in, VariableStore* store) {
  std::uint64_t count = 0, word = 0;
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
    store->Put(std::move(variable));
  }
  return true;
}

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
  WriteStore(out, record.store);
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
  if (!ReadStore(in, &record->store)) return false;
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

// A process the sandbox forks ends with the process that forked it: a tool
// killed while its image spins would otherwise leave the image spinning,
// with nobody left to time it. Set first thing after the fork; a parent
// that is already gone by then ends the child at once.
void EndWithParent(pid_t parent) {
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
}

// What every child does first: the socket to the parent at
// kPipeDescriptor and nothing else open but stderr, the crash handler on a
// stack of its own, and a bound on its memory.
void PrepareChild(int descriptor, bool recovers) {
  if (dup2(descriptor, kPipeDescriptor) < 0) _exit(120);
  if (syscall(SYS_close_range, 0u, 1u, 0u) != 0 || syscall(SYS_close_range, 3u, kPipeDescriptor - 1u, 0u) != 0 ||
      syscall(SYS_close_range, kPipeDescriptor + 1u, ~0u, 0u) != 0) {
    for (int other = 0; other < kPipeDescriptor + 64; ++other) {
      if (other != kPipeDescriptor && other != STDERR_FILENO) close(other);
    }
  }
  // The crash handler runs on a stack of its own, so that a smashed stack
  // still gets reported.
  static std::uint8_t signal_stack[64 * 1024];
  stack_t alternate{};
  alternate.ss_sp = signal_stack;
  alternate.ss_size = sizeof signal_stack;
  if (sigaltstack(&alternate, nullptr) != 0) _exit(123);
  struct sigaction action {};
  action.sa_sigaction = OnCrash;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | (recovers ? 0 : SA_RESETHAND);
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGABRT}) sigaction(signal, &action, nullptr);
  if (recovers) {
    action.sa_sigaction = OnInterrupt;
    sigaction(SIGUSR1, &action, nullptr);
  }
#if !defined(__SANITIZE_ADDRESS__) && !NVME_HAS_ADDRESS_SANITIZER
  // A bound on the memory the image can make the stand-in allocate (the
  // sanitizers reserve far more address space than this for themselves).
  const rlimit memory{1ull << 30, 1ull << 30};
  setrlimit(RLIMIT_DATA, &memory);
#endif
}

// The stack the image runs on, which the stand-in accepts pointers into.
void StackOfThisThread(void** stack, std::size_t* size) {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0 || pthread_attr_getstack(&attributes, stack, size) != 0) {
    _exit(122);
  }
  pthread_attr_destroy(&attributes);
}

// What a boot in the child holds. A worker keeps it outside the boot, so
// that after a crash it recovers from it can unmap the image (the firmware,
// perhaps left in the middle of a call, is let go without its destructor).
struct ChildBoot {
  std::unique_ptr<LoadedImage> image;
  std::unique_ptr<GuestMemory> guest;
  std::unique_ptr<Firmware> firmware;
};

// Loads the image and builds the firmware stand-in with the store; the
// filter (when not yet installed) goes in after that and before the image
// runs. Returns the result message for the parent.
std::string BootInChild(ChildBoot& held, std::span<const std::uint8_t> image_file, const VariableStore& store,
                        const BootPlan& plan, const std::function<void(Firmware&)>& prepare, void* stack,
                        std::size_t stack_size, bool install_filter) {
  std::string error;
  held.image = LoadedImage::Load(image_file, &error);
  if (held.image == nullptr) _exit(121);
  const LoadedImage& image = *held.image;
  crash_image_base = reinterpret_cast<std::uintptr_t>(image.Base());
  crash_image_size = image.Size();

  held.guest = std::make_unique<GuestMemory>();
  GuestMemory& guest = *held.guest;
  guest.AddRegion(image.Base(), image.HeadersSize(), GuestMemory::Read);
  for (const LoadedImage::SectionInfo& section : image.Sections()) {
    guest.AddRegion(image.Base() + section.rva, section.size,
                    GuestMemory::Read | (section.writable ? GuestMemory::Write : 0) |
                        (section.executable ? GuestMemory::Execute : 0));
  }
  guest.AddStack(stack, stack_size);

  held.firmware = std::make_unique<Firmware>();
  Firmware& firmware = *held.firmware;
  firmware.Variables() = store;
  if (prepare) prepare(firmware);
  firmware.SetGuestMemory(&guest);
  if (install_filter && !InstallSyscallFilter(false)) _exit(124);

#if NVME_HAS_ADDRESS_SANITIZER || defined(__SANITIZE_ADDRESS__)
  // The image's frames go below this one, over whatever red zones earlier
  // frames left in the shadow there; the stand-in writes into them for the
  // image (a variable read into a buffer on its stack).
  char* const here = static_cast<char*>(__builtin_frame_address(0));
  char* const low = static_cast<char*>(stack);
  const std::size_t below = std::min<std::size_t>(static_cast<std::size_t>(here - low), 1u << 20);
  if (here > low) __asan_unpoison_memory_region(here - below, below);
#endif
  const BootOutcome outcome = RunBoot(firmware, image.Entry(), plan);
  firmware.SetGuestMemory(nullptr);
  const std::string payload = Serialise(RecordOfBoot(firmware, outcome, store));
  std::string message(1, kResultMessage);
  const std::uint64_t size = payload.size();
  message.append(reinterpret_cast<const char*>(&size), sizeof size);
  message += payload;
  crash_image_base = 0;
  crash_image_size = 0;
  return message;
}

// The child of a one-shot boot: never returns.
[[noreturn]] void RunChild(int descriptor, std::span<const std::uint8_t> image_file, const VariableStore& store,
                           const BootPlan& plan, const std::function<void(Firmware&)>& prepare) {
  PrepareChild(descriptor, false);
  void* stack = nullptr;
  std::size_t stack_size = 0;
  StackOfThisThread(&stack, &stack_size);
  ChildBoot held;
  const std::string message = BootInChild(held, image_file, store, plan, prepare, stack, stack_size, true);
  if (!WriteAll(kPipeDescriptor, message.data(), message.size())) syscall(SYS_exit_group, 125);
  // Raw: a sanitizer's exit interceptor would make calls the filter refuses.
  syscall(SYS_exit_group, 0);
  __builtin_unreachable();
}

// Reads exactly size bytes: false at the end of the input or on an error.
bool ReadAll(int descriptor, char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t got = read(descriptor, bytes, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// A request to a worker: the image file, the store and the plan.
std::string Request(std::span<const std::uint8_t> image_file, const VariableStore& store, const BootPlan& plan) {
  Writer out;
  out.Data(image_file);
  WriteStore(out, store);
  out.Word(plan.nvme_at_load);
  out.Word(plan.nvme_later);
  out.Byte(plan.lock_protocol);
  std::string message;
  const std::uint64_t size = out.Bytes().size();
  message.append(reinterpret_cast<const char*>(&size), sizeof size);
  message += out.Bytes();
  return message;
}

// The child of a worker: boots one request after another until the parent
// closes its end. Never returns.
[[noreturn]] void RunWorkerChild(int descriptor, const std::function<void(Firmware&)>& prepare) {
  PrepareChild(descriptor, true);
  // Found before the filter: the stack's extent comes from /proc.
  void* stack = nullptr;
  std::size_t stack_size = 0;
  StackOfThisThread(&stack, &stack_size);
  if (!InstallSyscallFilter(true)) _exit(124);
  Firmware::service_entry_hook = GiveUpAtServiceEntry;
  if (!WriteAll(kPipeDescriptor, &kReadyMessage, 1)) syscall(SYS_exit_group, 125);
  static ChildBoot held;
  for (;;) {
    std::uint64_t size = 0;
    if (!ReadAll(kPipeDescriptor, reinterpret_cast<char*>(&size), sizeof size)) syscall(SYS_exit_group, 0);
    if (size > kMaxRequestSize) syscall(SYS_exit_group, 126);
    std::string request(size, '\0');
    if (!ReadAll(kPipeDescriptor, request.data(), size)) syscall(SYS_exit_group, 0);
    Reader in(request);
    std::vector<std::uint8_t> image_file;
    VariableStore store;
    BootPlan plan;
    std::uint64_t at_load = 0, later = 0;
    std::uint8_t lock = 0;
    if (!in.Data(&image_file) || !ReadStore(in, &store) || !in.Word(&at_load) || !in.Word(&later) || !in.Byte(&lock) ||
        !in.AtEnd() || at_load > UINT32_MAX || later > UINT32_MAX) {
      syscall(SYS_exit_group, 126);
    }
    plan.nvme_at_load = static_cast<unsigned>(at_load);
    plan.nvme_later = static_cast<unsigned>(later);
    plan.lock_protocol = lock != 0;
    // 16 KiB below this frame: past anything the loop itself keeps there.
    recovery_stack = (reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) - 16384) & ~std::uintptr_t{15};
    interrupt_pending = 0;
    if (sigsetjmp(crash_recovery, 1) == 0) {
      crash_recovery_armed = 1;
      const std::string message = BootInChild(held, image_file, store, plan, prepare, stack, stack_size, false);
      crash_recovery_armed = 0;
      if (!WriteAll(kPipeDescriptor, message.data(), message.size())) syscall(SYS_exit_group, 125);
    } else {
      // The crash handler has sent its report and jumped here from the
      // frames of the boot, which are gone.
#if NVME_HAS_ADDRESS_SANITIZER || defined(__SANITIZE_ADDRESS__)
      // The abandoned frames keep their poisoned red zones.
      char* const here = static_cast<char*>(__builtin_frame_address(0));
      char* const bottom = static_cast<char*>(stack);
      if (here > bottom) __asan_unpoison_memory_region(bottom, static_cast<std::size_t>(here - bottom));
#endif
      static_cast<void>(held.firmware.release());
      crash_image_base = 0;
      crash_image_size = 0;
    }
    held.firmware.reset();
    held.guest.reset();
    held.image.reset();
  }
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
  } else if (JumpedOutOfCode(report)) {
    return text + ": it jumped to " + Hex(report.instruction) + ", where there is no code";
  } else {
    text += " in the firmware stand-in, called by the image (at " + Hex(report.instruction) + ")";
  }
  if (report.signal == SIGSYS) {
    text += ": system call " + std::to_string(report.syscall_number) + " is not allowed in the sandbox";
  } else if (report.signal == SIGSEGV || report.signal == SIGBUS) {
    // An address in the image is given in the parent's copy, as the
    // instruction is: where the child mapped its own copy depends on the
    // process it was forked from.
    const std::uint64_t address = report.address_offset < image.Size()
                                      ? reinterpret_cast<std::uintptr_t>(image.Base()) + report.address_offset
                                      : report.address;
    text += ", accessing " + Hex(address);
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

namespace {

std::string TimeoutText(double timeout_seconds) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", timeout_seconds);
  return std::string("the image did not return within ") + seconds + " s";
}

// What a child's message says, with how it ended when it has (a child that
// sent a whole result and lives on is a worker between boots).
SandboxedBoot Interpret(const std::string& received, std::optional<int> status, const LoadedImage& image) {
  SandboxedBoot result;
  if (!received.empty() && received[0] == kCrashMessage && received.size() == sizeof(CrashReport)) {
    CrashReport report;
    std::memcpy(&report, received.data(), sizeof report);
    result.error = CrashText(report, image);
    return result;
  }
  if (status && WIFSIGNALED(*status)) {
    result.error = "the image crashed with " + SignalName(WTERMSIG(*status));
    return result;
  }
  const int code = !status ? 0 : WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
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

// Waits until the descriptor can be read or the deadline passes: false
// when the time is up.
bool WaitReadable(int descriptor, double deadline) {
  for (;;) {
    const double left = deadline - Now();
    if (left <= 0) return false;
    pollfd waiting{descriptor, POLLIN, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(left * 1000) + 1);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // the read that follows reports it
  }
}

enum class Received { kWhole, kEnded, kTimedOut, kTooLarge };

// Reads one message of a worker: a result (kind, length, record) or a
// crash report. kEnded when the child's end closed first.
Received ReadMessage(int descriptor, double deadline, std::string* received) {
  const auto take = [&](std::size_t size) {
    std::size_t have = 0;
    received->resize(received->size() + size);
    char* into = received->data() + received->size() - size;
    // What was not received is taken off again, so that the caller holds
    // exactly the bytes that came.
    while (have < size) {
      if (!WaitReadable(descriptor, deadline)) {
        received->resize(received->size() - (size - have));
        return Received::kTimedOut;
      }
      const ssize_t got = read(descriptor, into + have, size - have);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        received->resize(received->size() - (size - have));
        return Received::kEnded;
      }
      have += static_cast<std::size_t>(got);
    }
    return Received::kWhole;
  };
  Received state = take(1);
  if (state != Received::kWhole) return state;
  if ((*received)[0] == kCrashMessage) return take(sizeof(CrashReport) - 1);
  if ((*received)[0] != kResultMessage) return Received::kEnded;
  if ((state = take(8)) != Received::kWhole) return state;
  std::uint64_t size = 0;
  std::memcpy(&size, received->data() + 1, 8);
  if (size > kMaxResultSize) return Received::kTooLarge;
  return take(static_cast<std::size_t>(size));
}

int WaitForChild(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Waits for a child that is ending (it closed its end, or reported a crash)
// until the deadline, then ends it.
int WaitOrEndChild(pid_t child, double deadline) {
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) return status;
    if (Now() >= deadline) break;
    const timespec pause{0, 100000};
    nanosleep(&pause, nullptr);
  }
  kill(child, SIGKILL);
  return WaitForChild(child);
}

// What a worker asks its spawner, over a socket of fixed-size messages.
enum SpawnerRequestKind : char {
  kSpawn = 'S',  // a new child: the answer carries its socket end and pidfd
  kEnd = 'E',    // wait for this child until seconds from now, then end it; answer its status
  kReap = 'K',   // reap this child (the worker has killed it); no answer
};

struct SpawnerRequest {
  char kind;
  pid_t child;
  double seconds;
};

struct SpawnerAnswer {
  pid_t child;  // the new child, or -1 with the error
  int status;   // of the child waited for
  int error;
};

bool SendRequest(int control, const SpawnerRequest& request) {
  for (;;) {
    const ssize_t sent = send(control, &request, sizeof request, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    return sent == static_cast<ssize_t>(sizeof request);
  }
}

// Receives one answer, with up to two descriptors passed along with it
// (set to -1 when not passed); false when the spawner has gone.
bool ReceiveAnswer(int control, SpawnerAnswer* answer, int descriptors[2]) {
  descriptors[0] = descriptors[1] = -1;
  alignas(cmsghdr) char control_bytes[CMSG_SPACE(2 * sizeof(int))];
  iovec data{answer, sizeof *answer};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control_bytes;
  message.msg_controllen = sizeof control_bytes;
  ssize_t got;
  while ((got = recvmsg(control, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  std::size_t passed = 0;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t index = 0; index < count; ++index) {
      int descriptor;
      std::memcpy(&descriptor, CMSG_DATA(header) + index * sizeof(int), sizeof descriptor);
      if (passed < 2) {
        descriptors[passed++] = descriptor;
      } else {
        close(descriptor);
      }
    }
  }
  const bool whole = got == static_cast<ssize_t>(sizeof *answer) && (message.msg_flags & MSG_CTRUNC) == 0;
  if (!whole) {
    for (int index = 0; index < 2; ++index) {
      if (descriptors[index] >= 0) close(descriptors[index]);
      descriptors[index] = -1;
    }
  }
  return whole;
}

// A worker child the spawner has forked: the worker's end of its socket
// and its pidfd, or the error.
struct SpawnedChild {
  pid_t child = -1;
  int socket = -1;
  int pidfd = -1;
  int error = 0;
};

SpawnedChild ForkWorkerChild(int control, const std::function<void(Firmware&)>& prepare) {
  SpawnedChild made;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    made.error = errno;
    return made;
  }
  const pid_t spawner = getpid();
  const pid_t child = fork();
  if (child == 0) {
    EndWithParent(spawner);
    close(control);
    close(ends[0]);
    RunWorkerChild(ends[1], prepare);
  }
  close(ends[1]);
  if (child < 0) {
    made.error = errno;
    close(ends[0]);
    return made;
  }
  // Unreaped until the worker says, so the pidfd names this child.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (pidfd < 0) {
    made.error = errno;
    kill(child, SIGKILL);
    WaitForChild(child);
    close(ends[0]);
    return made;
  }
  made.child = child;
  made.socket = ends[0];
  made.pidfd = pidfd;
  return made;
}

// The spawner: forks worker children on request, one ahead, and reaps them
// when told.
// It runs no image code and keeps nothing open but its control socket and
// stderr. Ends when the worker closes its end; never returns.
[[noreturn]] void RunSpawner(int control, const std::function<void(Firmware&)>& prepare) {
  if (syscall(SYS_close_range, 0u, 1u, 0u) != 0) {
    close(0);
    close(1);
  }
  for (int other = 3; other < control; ++other) close(other);
  syscall(SYS_close_range, static_cast<unsigned>(control) + 1u, ~0u, 0u);
  SpawnedChild next;
  for (;;) {
    SpawnerRequest request{};
    const ssize_t got = recv(control, &request, sizeof request, 0);
    if (got < 0 && errno == EINTR) continue;
    // Not atexit's handlers of the process this was forked from.
    if (got != static_cast<ssize_t>(sizeof request)) _exit(0);
    SpawnerAnswer answer{-1, 0, 0};
    if (request.kind == kReap) {
      if (request.child > 0) WaitForChild(request.child);
      continue;
    }
    if (request.kind == kEnd) {
      answer.child = request.child;
      answer.status = request.child > 0 ? WaitOrEndChild(request.child, Now() + request.seconds) : 0;
      send(control, &answer, sizeof answer, MSG_NOSIGNAL);
      continue;
    }
    if (request.kind != kSpawn) _exit(0);
    // The child made ahead is handed over, and the next one made at once:
    // it sets itself up while the worker goes on.
    if (next.child < 0) next = ForkWorkerChild(control, prepare);
    answer.child = next.child;
    answer.error = next.error;
    const int passed[2] = {next.socket, next.pidfd};
    alignas(cmsghdr) char control_bytes[CMSG_SPACE(2 * sizeof(int))] = {};
    iovec data{&answer, sizeof answer};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    if (answer.child > 0) {
      message.msg_control = control_bytes;
      message.msg_controllen = sizeof control_bytes;
      cmsghdr* header = CMSG_FIRSTHDR(&message);
      header->cmsg_level = SOL_SOCKET;
      header->cmsg_type = SCM_RIGHTS;
      header->cmsg_len = CMSG_LEN(2 * sizeof(int));
      std::memcpy(CMSG_DATA(header), passed, sizeof passed);
    }
    ssize_t sent;
    while ((sent = sendmsg(control, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    if (answer.child > 0) {
      close(passed[0]);
      close(passed[1]);
      if (sent != static_cast<ssize_t>(sizeof answer)) {
        kill(answer.child, SIGKILL);
        WaitForChild(answer.child);
      }
    }
    next = ForkWorkerChild(control, prepare);
  }
}

}  // namespace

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
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    result.error = std::string("cannot start the sandbox: ") + std::strerror(errno);
    return result;
  }
  if (child == 0) {
    EndWithParent(parent);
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
    if (!WaitReadable(pipe_ends[0], deadline)) {
      timed_out = true;
      break;
    }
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
  const int status = WaitForChild(child);

  if (timed_out) {
    result.error = TimeoutText(timeout_seconds);
    return result;
  }
  if (too_large) {
    result.error = "the image's boot produced a result larger than the sandbox accepts";
    return result;
  }
  return Interpret(received, status, *image);
}

SandboxWorker::SandboxWorker(std::function<void(Firmware&)> prepare, unsigned boots_per_child)
    : prepare_(std::move(prepare)), boots_per_child_(boots_per_child == 0 ? 1 : boots_per_child) {
  // Now, while the process is small; a failure is reported by the first boot.
  std::string error;
  StartSpawner(&error);
}

SandboxWorker::~SandboxWorker() {
  Stop();
  StopSpawner();
}

bool SandboxWorker::StartSpawner(std::string* error) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    *error = std::string("cannot make a socket for the sandbox: ") + std::strerror(errno);
    return false;
  }
  std::fflush(nullptr);
  const pid_t parent = getpid();
  const pid_t spawner = fork();
  if (spawner < 0) {
    close(ends[0]);
    close(ends[1]);
    *error = std::string("cannot start the sandbox: ") + std::strerror(errno);
    return false;
  }
  if (spawner == 0) {
    EndWithParent(parent);
    close(ends[0]);
    RunSpawner(ends[1], prepare_);
  }
  close(ends[1]);
  spawner_ = spawner;
  spawner_socket_ = ends[0];
  return true;
}

void SandboxWorker::StopSpawner() {
  if (spawner_ < 0) return;
  close(spawner_socket_);  // the spawner ends when it reads the end
  WaitForChild(spawner_);
  spawner_ = -1;
  spawner_socket_ = -1;
}

bool SandboxWorker::Spawn(std::string* error) {
  // A spawner that has gone (something killed it) is replaced once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (spawner_ < 0 && !StartSpawner(error)) return false;
    SpawnerAnswer answer{};
    int passed[2];
    if (SendRequest(spawner_socket_, SpawnerRequest{kSpawn, 0, 0}) && ReceiveAnswer(spawner_socket_, &answer, passed)) {
      if (answer.child <= 0 || passed[0] < 0 || passed[1] < 0) {
        if (passed[0] >= 0) close(passed[0]);
        if (passed[1] >= 0) close(passed[1]);
        *error = std::string("cannot start the sandbox: ") + std::strerror(answer.error != 0 ? answer.error : EPROTO);
        return false;
      }
      child_ = answer.child;
      socket_ = passed[0];
      pidfd_ = passed[1];
      return true;
    }
    kill(spawner_, SIGKILL);
    StopSpawner();
  }
  *error = "cannot start the sandbox: its spawner ended";
  return false;
}

void SandboxWorker::Signal(int signal) const {
  if (pidfd_ >= 0) syscall(SYS_pidfd_send_signal, pidfd_, signal, nullptr, 0u);
}

std::optional<int> SandboxWorker::EndChild(double deadline) {
  std::optional<int> status;
  SpawnerAnswer answer{};
  int passed[2];
  if (spawner_ >= 0 && SendRequest(spawner_socket_, SpawnerRequest{kEnd, child_, std::max(0.0, deadline - Now())}) &&
      ReceiveAnswer(spawner_socket_, &answer, passed) && answer.child == child_) {
    status = answer.status;
  } else {
    Signal(SIGKILL);
  }
  if (passed[0] >= 0) close(passed[0]);
  if (passed[1] >= 0) close(passed[1]);
  close(socket_);
  close(pidfd_);
  child_ = -1;
  socket_ = -1;
  pidfd_ = -1;
  return status;
}

bool SandboxWorker::Start(std::string* error) {
  if (!Spawn(error)) return false;
  char ready = 0;
  const double deadline = Now() + kStartLimit;
  ssize_t got = -1;
  while (WaitReadable(socket_, deadline) && (got = read(socket_, &ready, 1)) < 0 && errno == EINTR) {
  }
  if (got != 1 || ready != kReadyMessage) {
    Stop();
    *error = "cannot start the sandbox: its child did not start";
    return false;
  }
  boots_ = 0;
  ++children_started_;
  return true;
}

void SandboxWorker::Stop() {
  if (child_ < 0) return;
  close(socket_);
  Signal(SIGKILL);
  if (spawner_ >= 0) SendRequest(spawner_socket_, SpawnerRequest{kReap, child_, 0});
  close(pidfd_);
  child_ = -1;
  socket_ = -1;
  pidfd_ = -1;
}

SandboxedBoot SandboxWorker::Boot(std::span<const std::uint8_t> image_file, const VariableStore& store,
                                  const BootPlan& plan, double timeout_seconds) {
  SandboxedBoot result;
  std::unique_ptr<LoadedImage> image = LoadedImage::Load(image_file, &result.error);
  if (image == nullptr) return result;
  const std::string request = Request(image_file, store, plan);

  for (int attempt = 0;; ++attempt) {
    // Anything the child sent since its last answer (an image can write to
    // the socket, and a crash after the child's report can send another)
    // would be taken for this boot's answer: such a child is replaced.
    pollfd pending{socket_, POLLIN, 0};
    if (child_ >= 0 && poll(&pending, 1, 0) != 0) Stop();
    if (child_ < 0 && !Start(&result.error)) return result;
    const bool fresh = boots_ == 0;
    std::size_t sent = 0;
    while (sent < request.size()) {
      const ssize_t done = send(socket_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) break;  // the child has gone: what it left says why
      sent += static_cast<std::size_t>(done);
    }
    std::string received;
    const Received state = ReadMessage(socket_, Now() + timeout_seconds, &received);
    if (state == Received::kWhole) {
      // A result, or the report of a crash the child recovered from; either
      // way it waits for the next boot.
      result = Interpret(received, std::nullopt, *image);
      if (++boots_ >= boots_per_child_ || (!result.ok && received[0] != kCrashMessage)) Stop();
      return result;
    }
    if (state == Received::kTimedOut) {
      // Interrupted, a child gives the boot up and answers: at once when
      // the signal finds it in the image, at its next service call when in
      // the stand-in. The signal goes again every few milliseconds for an
      // image that spins without calling; a child that does not answer is
      // ended.
      result.error = TimeoutText(timeout_seconds);
      std::string answer;
      Received answered = Received::kTimedOut;
      const double grace = std::clamp(kInterruptGraceFactor * timeout_seconds, kMinInterruptGrace, kMaxInterruptGrace);
      for (const double grace_end = Now() + grace;
           answered == Received::kTimedOut && answer.empty() && Now() < grace_end;) {
        Signal(SIGUSR1);
        answered = ReadMessage(socket_, std::min(grace_end, Now() + 0.005), &answer);
      }
      if (answered == Received::kWhole) {
        if (++boots_ >= boots_per_child_) Stop();
        return result;
      }
      Stop();
      return result;
    }
    // The boot did not end with a message: the child is finished.
    if (state == Received::kTooLarge) Signal(SIGKILL);
    const std::optional<int> status = EndChild(Now() + timeout_seconds);
    // A child that had booted before and ends before it says anything may
    // have been left broken by an earlier image: this image gets a fresh one.
    if (state == Received::kEnded && received.empty() && !fresh && attempt == 0) continue;
    if (state == Received::kTooLarge) {
      result.error = "the image's boot produced a result larger than the sandbox accepts";
    } else if (!status) {
      result.error = "cannot finish the sandboxed boot: the sandbox's spawner ended";
    } else {
      result = Interpret(received, status, *image);
    }
    return result;
  }
}

}  // namespace host
