// ROTAKO's start-up on arbitrary station file contents and lengths
// (0..200 bytes each): it ends on one of its screens, after the constants
// screen's key, or with a real-arithmetic fault, never otherwise.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/startup.h"
#include "fuzz_support.h"

namespace {

std::filesystem::path work_dir() {
  static std::filesystem::path dir = [] {
    char tmpl[] = "/tmp/hri-startup-fuzz-XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (!d) std::abort();
    return std::filesystem::path(d);
  }();
  return dir;
}

void put_file(const std::filesystem::path& p, const std::uint8_t* data, std::size_t n) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hri;
  if (size < 2) return 0;
  // Byte 0: length of the setup file's part (0..200), or no file at all
  // above 200; byte 1 the same for the constants file.
  std::size_t setup_len = data[0], consts_len = data[1];
  data += 2;
  size -= 2;
  auto dir = work_dir();
  std::filesystem::remove(dir / "ASEMTIED.DTA");
  std::filesystem::remove(dir / "ROTAOPAR.DTA");
  std::size_t used = 0;
  if (setup_len <= 200) {
    std::size_t n = std::min(setup_len, size);
    put_file(dir / "ASEMTIED.DTA", data, n);
    used = n;
  }
  if (consts_len <= 200) {
    std::size_t n = std::min(consts_len, size - used);
    put_file(dir / "ROTAOPAR.DTA", data + used, n);
  }
  static const std::uint8_t key[] = {' '};
  fuzz::BytesKeyboard keys(key, 1);
  fuzz::CountingClock clock;
  fuzz::NullDisplay display;
  Console con(display, keys, clock);
  int code = run_dialog(con, [&] { (void)configuration_startup(con, dir); });
  fuzz::require(code == 0 || code == 200 || code == 205 || code == 207);
  fuzz::require_sane_screen(con);
  return 0;
}
