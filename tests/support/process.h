// Runs a program of the project as a separate process, with standard input
// from a string, and collects its exit status and both outputs.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

// RunProgram puts the input into a file in a fresh temporary directory, lets the shell run the
// quoted command with all three streams redirected to files, waits, and reads the outputs back
// before deleting everything. exit_code is -1 unless the status says the command exited normally.
struct ProcessResult {
  int exit_code;
  std::string out;
  std::string err;
};

inline std::string ReadWholeFile(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline std::string ShellQuote(const std::string& word) {
  std::string quoted = "'";
  // A quote inside single quotes must close, escape and reopen them: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::string& input = "") {
  char directory[] = "/tmp/devpath-test-XXXXXX";
  const std::string dir = mkdtemp(directory);
  const std::string in = dir + "/in", out = dir + "/out", err = dir + "/err";
  // The unnamed stream closes at the end of this statement, so the input is complete before the
  // program starts.
  std::ofstream(in, std::ios::binary) << input;
  std::string command = ShellQuote(program);
  for (const std::string& arg : args) command += " " + ShellQuote(arg);
  command += " <" + in + " >" + out + " 2>" + err;
  const int status = std::system(command.c_str());
  ProcessResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWholeFile(out), ReadWholeFile(err)};
  std::remove(in.c_str());
  std::remove(out.c_str());
  std::remove(err.c_str());
  rmdir(dir.c_str());
  return result;
}

}  // namespace test_support
