// SPDX-License-Identifier: GPL-2.0-or-later
// hri-trace: the port trace (HRI_TRACE) as a timing diagram, and a check of
// what the cards latched.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "atomic_file.h"
#include "base/failure.h"
#include "trace_check.h"
#include "trace_reader.h"
#include "trace_vcd.h"

namespace {

using namespace hri::trace;
using hri::AtomicFile;

constexpr const char* kUsage =
    "Usage: hri-trace vcd TRACE [-o OUT.vcd] [--force]\n"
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
    "  -f, --force        replace FILE when it exists\n"
    "  TRACE may be - for standard input.\n";

// The trace, closed when it goes (standard input is left open).
struct CloseInput {
  void operator()(std::FILE* f) const {
    if (f != stdin) std::fclose(f);
  }
};
using Input = std::unique_ptr<std::FILE, CloseInput>;

// The default output name: the trace's name with its suffix replaced.
std::string vcd_name_for(const std::string& trace) {
  const std::size_t slash = trace.rfind('/');
  const std::size_t dot = trace.rfind('.');
  const bool has_suffix =
      dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
  return (has_suffix ? trace.substr(0, dot) : trace) + ".vcd";
}

// Standard output written out, or the failure told: what can't be written
// (a full disk, a closed pipe) is no answer, a help text included.
void flush_stdout() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    throw OutputError("cannot write the standard output");
}

int run_vcd(Reader& reader, const std::string& trace, std::string out, bool force) {
  const std::string version = std::string("hri-trace ") + HRI_VERSION;
  if (out == "-") {
    write_vcd(reader, stdout, version);
    flush_stdout();
    return 0;
  }
  if (out.empty()) out = vcd_name_for(trace);
  if (out == trace) throw OutputError("the VCD would replace the trace " + trace + "; give -o");
  AtomicFile output(out, force, hri::WriteWords::kCannot);
  write_vcd(reader, output.stream(), version);
  output.commit();
  return 0;
}

int run(int argc, char** argv) {
  static const option kOptions[] = {
      {"output", required_argument, nullptr, 'o'},
      {"force", no_argument, nullptr, 'f'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  std::string out;
  bool force = false;
  bool output_given = false;
  opterr = 0;
  int c = 0;
  while ((c = getopt_long(argc, argv, ":o:fh", kOptions, nullptr)) != -1) {
    switch (c) {
      case 'o':
        out = optarg;
        output_given = true;
        break;
      case 'f':
        force = true;
        break;
      case 'h':
        std::fputs(kUsage, stdout);
        flush_stdout();
        return 0;
      case 'V':
        std::printf("hri-trace %s\n", HRI_VERSION);
        flush_stdout();
        return 0;
      case ':':
        throw hri::UsageError(std::string("option ") + argv[optind - 1] + " needs a value");
      default:
        throw hri::UsageError(std::string("unknown option ") + argv[optind - 1]);
    }
  }
  // Operands: the command and the trace.
  if (optind >= argc) throw hri::UsageError("no command given");
  const std::string command = argv[optind];
  if (command != "vcd" && command != "check") throw hri::UsageError("unknown command " + command);
  if (optind + 1 >= argc) throw hri::UsageError(command + " needs the trace file");
  if (optind + 2 < argc)
    throw hri::UsageError(std::string("too many operands: ") + argv[optind + 2]);
  if (command == "check" && (output_given || force))
    throw hri::UsageError("check takes no -o or --force: it prints on standard output");
  if (output_given && out.empty()) throw hri::UsageError("-o needs a file name");
  const std::string trace = argv[optind + 1];
  if (command == "vcd" && trace == "-" && !output_given)
    throw hri::UsageError("vcd from standard input needs -o");

  const Input in(trace == "-" ? stdin : std::fopen(trace.c_str(), "re"));
  if (!in) throw TraceError("cannot open " + trace + ": " + std::strerror(errno));
  Reader reader(in.get(), trace == "-" ? "standard input" : trace);
  if (command == "vcd") return run_vcd(reader, trace, out, force);
  const std::uint64_t violations = check_trace(reader, stdout);
  flush_stdout();
  return violations == 0 ? 0 : 1;
}

}  // namespace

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
