// SPDX-License-Identifier: GPL-2.0-or-later
// hri-trace: the port trace (HRI_TRACE) as a timing diagram, and a check of
// what the cards latched.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "base/command_line.h"
#include "base/failure.h"
#include "base/version.h"
#include "trace_check.h"
#include "trace_gtkw.h"
#include "trace_reader.h"
#include "trace_vcd.h"

namespace {

using namespace hri::trace;
using hri::AtomicFile;
namespace fs = std::filesystem;

constexpr const char* kUsage =
    "Usage: hri-trace vcd TRACE [-o OUT.vcd] [--gtkw] [--force]\n"
    "       hri-trace check TRACE\n"
    "       hri-trace --help | --version\n"
    "\n"
    "  vcd    the text port trace TRACE (from HRI_TRACE) as a Value Change Dump for\n"
    "         GTKWave or PulseView: the lines of LPT1 and LPT2 as the cable carries\n"
    "         them; written to OUT.vcd (default: TRACE with the suffix .vcd)\n"
    "  check  every strobed write in TRACE against the interface's sequence: one\n"
    "         line per latched value and per violation, then the timing; exit\n"
    "         status 1 when there is a violation\n"
    "\n"
    "  -o, --output FILE  where the VCD goes (- for standard output)\n"
    "  --gtkw             also a GTKWave save file beside it (OUT.gtkw), for\n"
    "                     gtkwave OUT.vcd OUT.gtkw: the lines that matter, all in view\n"
    "  -f, --force        replace FILE (and OUT.gtkw) when it exists\n"
    "  TRACE may be - for standard input.\n";

// The trace, closed when it goes (standard input is left open).
struct CloseInput {
  // A failed fopen needs no test here, as unique_ptr doesn't call its deleter on a null pointer.
  void operator()(std::FILE* f) const {
    if (f != stdin) std::fclose(f);
  }
};
using Input = std::unique_ptr<std::FILE, CloseInput>;

// A file's name with its suffix replaced (or suffix added where it has none):
// the VCD's default name from the trace's, the save file's from the VCD's.
std::string with_suffix(const std::string& name, const char* suffix) {
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  const bool has_suffix =
      dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
  return (has_suffix ? name.substr(0, dot) : name) + suffix;
}

// Standard output written out, or the failure told: what can't be written
// (a full disk, a closed pipe) is no answer, a help text included.
void flush_stdout() {
  const std::string failure = hri::output_write_failure(stdout);
  if (!failure.empty()) throw OutputError(failure);
}

// The text of --help or --version, answered; what can't be written ends as
// a command line not answered (base/command_line.h).
int answer(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  const std::string failure = hri::output_write_failure(stdout);
  if (!failure.empty()) throw hri::Failure(failure, hri::kAnswerNotWritten);
  return 0;
}

enum Option { kOutput, kGtkw, kForce, kHelp, kVersionOption };

constexpr hri::CommandLineOption kOptions[] = {
    {kOutput, "output", 'o', true}, {kGtkw, "gtkw"}, {kForce, "force", 'f'}, {kHelp, "help", 'h'},
    {kVersionOption, "version"},
};

hri::CommandLine read_line(int argc, char** argv) {
  using Problem = hri::CommandLineError::Problem;
  try {
    return hri::read_command_line(kOptions, std::vector<std::string>(argv + 1, argv + argc));
  } catch (const hri::CommandLineError& e) {
    if (e.problem() == Problem::kMissingValue)
      throw hri::UsageError("option " + e.element() + " needs a value");
    throw hri::UsageError("unknown option " + e.element());
  }
}

// Whether a path is one of the names of standard output, as written.
bool is_standard_output_name(const std::string& path) {
  return path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1" ||
         path == "/proc/" + std::to_string(::getpid()) + "/fd/1";
}

// Whether -o names standard output: "-", one of its names, or a symbolic
// link that leads to one (a link of the user's own, "/dev//stdout"),
// followed link by link with its directory resolved.  Written to as "-" is;
// the link itself is never replaced.
bool names_standard_output(const std::string& out) {
  if (out == "-" || is_standard_output_name(out)) return true;
  fs::path path(out);
  for (int hop = 0; hop < 40; ++hop) {  // as many as the kernel follows
    std::error_code ec;
    const fs::path dir = fs::canonical(path.has_parent_path() ? path.parent_path() : ".", ec);
    if (ec) return false;
    path = dir / path.filename();
    if (is_standard_output_name(path.string())) return true;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    const fs::path to = fs::read_symlink(path, ec);
    if (ec) return false;
    path = to.is_absolute() ? to : dir / to;
  }
  return false;
}

// Where the output goes: its name as given, and as GTKWave keeps it.
std::string absolute_name(const std::string& name) {
  return std::filesystem::absolute(name).lexically_normal().string();
}

int run_vcd(Reader& reader, const std::string& trace, std::string out, bool gtkw, bool force) {
  const std::string version = std::string("hri-trace ") + hri::kVersion;
  if (names_standard_output(out)) {
    write_vcd(reader, stdout, version);
    flush_stdout();
    return 0;
  }
  if (out.empty()) out = with_suffix(trace, ".vcd");
  if (out == trace) throw OutputError("the VCD would replace the trace " + trace + "; give -o");
  const std::string save_file = gtkw ? with_suffix(out, ".gtkw") : "";
  if (gtkw) {
    if (save_file == trace)
      throw OutputError("the save file would replace the trace " + trace + "; give -o");
    // Refused (an existing file without --force, a directory, a device...)
    // before anything is written.
    const AtomicFile check(save_file, force, hri::WriteWords::kCannot);
  }
  VcdSpan span;
  {
    AtomicFile output(out, force, hri::WriteWords::kCannot);
    span = write_vcd(reader, output.stream(), version);
    output.commit();
  }
  if (gtkw)
    hri::write_file_atomically(
        save_file, gtkw_save_file(absolute_name(out), absolute_name(save_file), span, version),
        force, hri::WriteWords::kCannot);
  return 0;
}

int run(int argc, char** argv) {
  const hri::CommandLine line = read_line(argc, argv);
  std::string out;
  bool force = false;
  bool gtkw = false;
  bool output_given = false;
  for (const hri::GivenOption& given : line.options) {
    switch (given.option->id) {
      case kOutput:
        out = given.value;
        output_given = true;
        break;
      case kGtkw:
        gtkw = true;
        break;
      case kForce:
        force = true;
        break;
      case kHelp:
        return answer(kUsage);
      case kVersionOption:
        return answer(std::string("hri-trace ") + hri::kVersion + "\n");
    }
  }
  // Operands: the command and the trace.
  const std::vector<std::string>& operands = line.operands;
  if (operands.empty()) throw hri::UsageError("no command given");
  const std::string command = operands[0];
  if (command != "vcd" && command != "check") throw hri::UsageError("unknown command " + command);
  if (operands.size() < 2) throw hri::UsageError(command + " needs the trace file");
  if (operands.size() > 2) throw hri::UsageError("too many operands: " + operands[2]);
  if (command == "check" && (output_given || gtkw || force))
    throw hri::UsageError("check takes no -o, --gtkw or --force: it prints on standard output");
  if (output_given && out.empty()) throw hri::UsageError("-o needs a file name");
  if (gtkw && names_standard_output(out))
    throw hri::UsageError("--gtkw needs the VCD in a file: its save file names it");
  const std::string trace = operands[1];
  if (command == "vcd" && trace == "-" && !output_given)
    throw hri::UsageError("vcd from standard input needs -o");

  const Input in(trace == "-" ? stdin : std::fopen(trace.c_str(), "re"));
  if (!in) throw TraceError("cannot open " + trace + ": " + std::strerror(errno));
  Reader reader(in.get(), trace == "-" ? "standard input" : trace);
  if (command == "vcd") return run_vcd(reader, trace, out, gtkw, force);
  const std::uint64_t violations = check_trace(reader, stdout);
  flush_stdout();
  return violations == 0 ? 0 : 1;
}

}  // namespace

// Failures are caught by reference, which keeps their real type for the dynamic_cast: the usage
// text follows only a UsageError, while the exit code comes from the failure itself.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const hri::Failure& e) {
    std::fflush(stdout);  // what check printed goes before the message
    std::fprintf(stderr, "hri-trace: %s\n", e.what());
    if (dynamic_cast<const hri::UsageError*>(&e) != nullptr) std::fputs(kUsage, stderr);
    return e.exit_code();
  }
}
