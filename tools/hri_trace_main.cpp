// hri-trace: the port trace (HRI_TRACE) as a timing diagram, and a check of
// what the cards latched.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "atomic_output.h"
#include "trace_check.h"
#include "trace_reader.h"
#include "trace_vcd.h"

namespace {

using namespace hri::trace;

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

int usage_error(const std::string& message) {
  std::fprintf(stderr, "hri-trace: %s\n%s", message.c_str(), kUsage);
  return 2;
}

struct Input {
  std::FILE* file = nullptr;
  bool owned = false;
  ~Input() {
    if (owned) std::fclose(file);
  }
};

// The default output name: the trace's name with its suffix replaced.
std::string vcd_name_for(const std::string& trace) {
  const std::size_t slash = trace.rfind('/');
  const std::size_t dot = trace.rfind('.');
  const bool has_suffix = dot != std::string::npos && dot > 0 &&
                          (slash == std::string::npos || dot > slash + 1);
  return (has_suffix ? trace.substr(0, dot) : trace) + ".vcd";
}

int run_vcd(Reader& reader, const std::string& trace, std::string out, bool force) {
  const std::string version = std::string("hri-trace ") + HRI_VERSION;
  if (out == "-") {
    write_vcd(reader, stdout, version);
    if (std::fflush(stdout) != 0) throw OutputError("cannot write the standard output");
    return 0;
  }
  if (out.empty()) out = vcd_name_for(trace);
  if (out == trace) throw OutputError("the VCD would replace the trace " + trace + "; give -o");
  AtomicOutput output(out);
  write_vcd(reader, output.file(), version);
  output.commit(force);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  static const option kOptions[] = {
      {"output", required_argument, nullptr, 'o'}, {"force", no_argument, nullptr, 'f'},
      {"help", no_argument, nullptr, 'h'},         {"version", no_argument, nullptr, 'V'},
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
        return 0;
      case 'V':
        std::printf("hri-trace %s\n", HRI_VERSION);
        return 0;
      case ':':
        return usage_error(std::string("option ") + argv[optind - 1] + " needs a value");
      default:
        return usage_error(std::string("unknown option ") + argv[optind - 1]);
    }
  }
  // Operands: the command and the trace.
  if (optind >= argc) return usage_error("no command given");
  const std::string command = argv[optind];
  if (command != "vcd" && command != "check") return usage_error("unknown command " + command);
  if (optind + 1 >= argc) return usage_error(command + " needs the trace file");
  if (optind + 2 < argc) return usage_error(std::string("too many operands: ") + argv[optind + 2]);
  if (command == "check" && (output_given || force))
    return usage_error("check takes no -o or --force: it prints on standard output");
  if (output_given && out.empty()) return usage_error("-o needs a file name");
  const std::string trace = argv[optind + 1];
  if (command == "vcd" && trace == "-" && !output_given)
    return usage_error("vcd from standard input needs -o");

  Input in;
  if (trace == "-") {
    in.file = stdin;
  } else {
    in.file = std::fopen(trace.c_str(), "re");
    if (in.file == nullptr) {
      std::fprintf(stderr, "hri-trace: cannot open %s: %s\n", trace.c_str(), std::strerror(errno));
      return 1;
    }
    in.owned = true;
  }
  Reader reader(in.file, trace == "-" ? "standard input" : trace);
  try {
    if (command == "vcd") return run_vcd(reader, trace, out, force);
    const std::uint64_t violations = check_trace(reader, stdout);
    if (std::fflush(stdout) != 0) throw OutputError("cannot write the standard output");
    return violations == 0 ? 0 : 1;
  } catch (const TraceError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "hri-trace: %s\n", e.what());
    return 1;
  } catch (const OutputError& e) {
    std::fprintf(stderr, "hri-trace: %s\n", e.what());
    return 1;
  }
}
