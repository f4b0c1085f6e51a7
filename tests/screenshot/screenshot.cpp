// SPDX-License-Identifier: GPL-2.0-or-later
// hri-screenshot: runs a program in the pseudo-terminal harness, follows a
// short script of waits and keys, and draws the terminal's cells as PNG
// pictures: the PC's 16 text colours, a monospaced TrueType font.
//
//   hri-screenshot [-C DIR] [-e NAME=VALUE]... [--font FILE] [--size PX]
//                  PROGRAM STEP...
//
// Steps, in order:
//   wait=TEXT   until TEXT is on the screen (10 s at most), then until the
//               program has written nothing for a while
//   send=KEYS   the bytes of KEYS to the program; \r is Enter
//   shot=FILE   the screen as it is now, written to FILE
// The program is ended when the script is done.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty.h"

namespace {

using namespace std::chrono_literals;
using hri::test::CellInfo;
using hri::test::PtyOptions;
using hri::test::PtySession;

// Drives a terminal program by a script and paints its screen into RGB pictures. main reads the
// leading options, then carries out the steps in order: wait and send act on the PtySession, and
// shot passes it to Painter::shoot, which paints every cell's background and then its glyph in
// kPalette colours. Errors given to fail() end the run with status 1, so a script stops at the
// first step that fails that way.
struct Rgb {
  std::uint8_t r, g, b;
};

// The PC text colours 0..15 as a colour display shows them.
constexpr Rgb kPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// A cell's PC colour; the terminal's default colours are light grey on black.
Rgb colour(int pc, int fallback) { return kPalette[(pc >= 0 && pc < 16) ? pc : fallback]; }

// std::exit does not return, so callers need no return after a call and the checks can stand as
// single lines.
[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "hri-screenshot: %s\n", message.c_str());
  std::exit(1);
}

// Turns UTF-8 into code points. The lead byte gives the length n and its own low bits, and each
// following byte adds six more: E2 94 80 has n = 3 and goes 0x02, 0x94, 0x2500. The bytes are not
// validated.
std::u32string decode(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    // The size check stops at the end of s when a sequence is cut short; i then steps past the end
    // and the outer loop finishes.
    for (int k = 1; k < n && i + static_cast<std::size_t>(k) < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

class Painter {
 public:
  Painter(const std::string& font, int pixels) {
    if (FT_Init_FreeType(&lib_) != 0) fail("FreeType does not start");
    if (FT_New_Face(lib_, font.c_str(), 0, &face_) != 0) fail("cannot load the font " + font);
    FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixels));
    if (FT_Load_Char(face_, 'M', FT_LOAD_DEFAULT) != 0) fail("the font has no M");
    // FreeType gives these metrics in 1/64 pixel; adding 32 before the shift rounds to the nearest
    // pixel, so 672 (10.5) becomes 11. The advance of M serves as the width of every cell, which
    // holds only for a monospaced font.
    cell_w_ = static_cast<int>((face_->glyph->advance.x + 32) >> 6);
    ascender_ = static_cast<int>((face_->size->metrics.ascender + 32) >> 6);
    cell_h_ = static_cast<int>((face_->size->metrics.height + 32) >> 6);
  }
  ~Painter() {
    // The face goes first: FT_Done_FreeType also destroys the faces of its library, and face_
    // would then point to freed memory.
    FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
  }
  // A copy would hold the same handles, and both destructors would release them.
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  void shoot(const PtySession& s, const std::string& file) {
    const int width = s.columns() * cell_w_;
    const int height = s.rows() * cell_h_;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 3), 0);
    // Mixes colour c over the pixel by alpha: 255 replaces it, 0 leaves it. Grey 0xAA (170) over
    // black at 128 gives 170 * 128 / 255 = 85. The bounds check clips glyphs that reach beyond the
    // picture.
    auto put = [&](int x, int y, Rgb c, int alpha) {
      if (x < 0 || y < 0 || x >= width || y >= height) return;
      std::uint8_t* p = &pixels[static_cast<std::size_t>((y * width + x) * 3)];
      p[0] = static_cast<std::uint8_t>((c.r * alpha + p[0] * (255 - alpha)) / 255);
      p[1] = static_cast<std::uint8_t>((c.g * alpha + p[1] * (255 - alpha)) / 255);
      p[2] = static_cast<std::uint8_t>((c.b * alpha + p[2] * (255 - alpha)) / 255);
    };
    for (int row = 1; row <= s.rows(); ++row) {
      for (int col = 1; col <= s.columns(); ++col) {
        const CellInfo cell = s.cell(col, row);
        const int x0 = (col - 1) * cell_w_;
        const int y0 = (row - 1) * cell_h_;
        const Rgb bg = colour(cell.bg, 0);
        // The background has to be down before the glyph, whose soft edges are mixed with the
        // pixels already there.
        for (int y = 0; y < cell_h_; ++y)
          for (int x = 0; x < cell_w_; ++x) put(x0 + x, y0 + y, bg, 255);
        const std::u32string text = decode(cell.text);
        // An empty or blank cell needs no glyph. Of any other cell only the first code point is
        // drawn.
        if (text.empty() || text[0] == U' ') continue;
        if (FT_Load_Char(face_, text[0], FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot g = face_->glyph;
        const Rgb fg = colour(cell.fg, 7);
        for (unsigned y = 0; y < g->bitmap.rows; ++y) {
          for (unsigned x = 0; x < g->bitmap.width; ++x) {
            // Rows of the bitmap lie pitch bytes apart, which may be more than its width. Each
            // byte is the coverage of one pixel, used directly as alpha.
            const int alpha = g->bitmap.buffer[y * static_cast<unsigned>(g->bitmap.pitch) + x];
            // bitmap_top counts upwards from the baseline, which lies ascender_ below the cell's
            // top. With an ascender of 15 and a top of 12, the glyph's first row is 3 pixels down.
            put(x0 + g->bitmap_left + static_cast<int>(x),
                y0 + ascender_ - g->bitmap_top + static_cast<int>(y), fg, alpha);
          }
        }
      }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // The row stride is width * 3 because the rows are packed without padding. A result of 0 means
    // failure, with the reason in image.message.
    if (png_image_write_to_file(&image, file.c_str(), 0, pixels.data(), width * 3, nullptr) == 0)
      fail("cannot write " + file + ": " + image.message);
  }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
  int cell_w_ = 0;
  int cell_h_ = 0;
  int ascender_ = 0;
};

// Until the program has written nothing for 300 ms (5 s at most).
void settle(PtySession& s) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  std::size_t seen = s.output().size();
  while (std::chrono::steady_clock::now() < deadline) {
    s.pump(300ms);
    // Any new output starts another round. The deadline is tested only between rounds, so a
    // program that never stops writing cannot hold the script here for good.
    if (s.output().size() == seen) return;
    seen = s.output().size();
  }
}

// Only \r is translated; any other backslash goes through as it is, also one at the end. A doubled
// backslash is no escape: \\r gives one backslash and then Enter.
std::string unescape(std::string_view keys) {
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == '\\' && i + 1 < keys.size() && keys[i + 1] == 'r') {
      out += '\r';
      ++i;
    } else {
      out += keys[i];
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  PtyOptions options;
  std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  int size = 16;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const std::string a = argv[i];
    // Every option takes a value, so this one check covers them all before argv[++i] is read.
    if (i + 1 >= argc) fail("option " + a + " needs a value");
    const std::string v = argv[++i];
    if (a == "-C") {
      options.cwd = v;
    } else if (a == "-e") {
      // Splits at the first '=', so the value may itself contain one. A name given twice keeps the
      // last value.
      const auto eq = v.find('=');
      if (eq == std::string::npos) fail("-e takes NAME=VALUE, not " + v);
      options.env[v.substr(0, eq)] = v.substr(eq + 1);
    } else if (a == "--font") {
      font = v;
    } else if (a == "--size") {
      size = std::atoi(v.c_str());
      // atoi gives 0 for text that is no number, and the lower bound refuses that too.
      if (size < 6 || size > 64) fail("--size takes 6 to 64 pixels");
    } else {
      fail("unknown option " + a);
    }
  }
  if (i >= argc) fail("usage: hri-screenshot [-C DIR] [-e NAME=VALUE]... PROGRAM STEP...");
  const std::string program = argv[i++];
  // The font is loaded before the program starts, so a bad font file ends the run with nothing
  // launched.
  Painter painter(font, size);
  PtySession s(program, options);
  if (!s.running()) fail("cannot start " + program + ": " + s.error());
  for (; i < argc; ++i) {
    const std::string step = argv[i];
    const auto eq = step.find('=');
    const std::string kind = step.substr(0, eq);
    // Without '=', eq is npos and eq + 1 would wrap to 0, making the whole step its own argument;
    // such a step gets an empty one instead.
    const std::string arg = eq == std::string::npos ? "" : step.substr(eq + 1);
    if (kind == "wait") {
      if (!s.wait_for_text(arg, 10s)) fail("\"" + arg + "\" never came; the screen:\n" + s.dump());
      // The awaited text can arrive before the rest of the screen, so the next step waits for the
      // output to go quiet. No such wait follows send; a script puts a wait step between send and
      // shot.
      settle(s);
    } else if (kind == "send") {
      s.send(unescape(arg));
    } else if (kind == "shot") {
      painter.shoot(s, arg);
    } else {
      fail("unknown step " + step);
    }
  }
  return 0;
}
