// SPDX-License-Identifier: GPL-2.0-or-later
// `hri-trace check` on hand-made traces: a clean strobed write, a table of
// traces with one fault each, and the edges of the rules; and `hri-trace
// vcd` on hand-made traces of two runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "durations.h"
#include "support/port_lines.h"
#include "trace_check.h"
#include "trace_reader.h"
#include "trace_vcd.h"

namespace hri {
namespace {

// The trace text of (microseconds, direction, address, value) rows.
struct Row {
  long micros;
  const char* dir;
  unsigned address;
  unsigned value;
};

std::string trace_text(const std::vector<Row>& rows) {
  std::string s;
  char buf[64];
  for (const Row& r : rows) {
    std::snprintf(buf, sizeof buf, "%ld.%06ld %s 0x%03x 0x%02x\n", r.micros / 1000000,
                  r.micros % 1000000, r.dir, r.address, r.value);
    s += buf;
  }
  return s;
}

struct Checked {
  std::uint64_t violations = 0;
  std::string out;
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The check of text, its output caught; the streams are closed (and the
// output's buffer freed) also when the check throws.
Checked check(const std::string& text) {
  File in(::fmemopen(const_cast<char*>(text.data()), text.size(), "r"));
  char* raw = nullptr;
  std::size_t size = 0;
  struct FreeAtEnd {  // after the stream is closed, which sets raw
    char*& p;
    ~FreeAtEnd() { std::free(p); }
  } free_at_end{raw};
  File out(::open_memstream(&raw, &size));
  trace::Reader reader(in.get(), "trace.txt");
  Checked c;
  c.violations = trace::check_trace(reader, out.get());
  out.reset();  // the buffer and its size are set on close
  c.out.assign(raw, size);
  return c;
}

// One strobed write of value to the direction card on LPT1, from t on, as
// the port layer makes it: select (read, write), data, strobe up and down.
std::vector<Row> strobed_write(long t, unsigned value, unsigned card_bit = 0x08) {
  return {{t, "in", 0x37a, 0x04},
          {t + 1, "out", 0x37a, 0x04 | card_bit},
          {t + 2, "out", 0x378, value},
          {t + 3, "in", 0x37a, 0x04 | card_bit},
          {t + 4, "out", 0x37a, 0x05 | card_bit},
          {t + 7, "out", 0x37a, 0x04 | card_bit}};
}

std::vector<Row> joined(std::vector<std::vector<Row>> parts) {
  std::vector<Row> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(TraceCheck, CleanWritesAndASweepGiveTheLatchedValuesAndTheTiming) {
  // A sweep of 0, 1, 2 into the direction card 5 ms apart with a ready read
  // after each, then 0x80 into the elevation card.
  std::vector<Row> rows;
  for (unsigned v = 0; v < 3; ++v) {
    const auto w = strobed_write(1000000 + 5000 * v, v);
    rows.insert(rows.end(), w.begin(), w.end());
    rows.push_back({1000000 + 5000 * static_cast<long>(v) + 4900, "in", 0x379, 0x80});
  }
  const auto last = strobed_write(2000000, 0x80, 0x00);
  rows.insert(rows.end(), last.begin(), last.end());

  const Checked c = check(trace_text(rows));
  EXPECT_EQ(c.violations, 0u);
  EXPECT_EQ(c.out,
            "1.000004 LPT1 direction card latched 0x00 (0)\n"
            "1.005004 LPT1 direction card latched 0x01 (1)\n"
            "1.010004 LPT1 direction card latched 0x02 (2)\n"
            "2.000004 LPT1 elevation card latched 0x80 (128)\n"
            "latched values: 4, violations: 0\n"
            "strobe high: min 3 us, median 3 us, max 3 us (4)\n"
            "detection sweep intervals: min 5000 us, median 5000 us, max 5000 us (2)\n"
            "waits between status reads: min 5000 us, median 5000 us, max 5000 us (2)\n");
}

struct Fault {
  const char* name;
  std::vector<Row> rows;
  const char* violation;  // the one violation line, from the time on
};

class TraceCheckFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(TraceCheckFaults, GivesOneViolationWithItsLine) {
  const Fault& f = GetParam();
  const Checked c = check(trace_text(f.rows));
  EXPECT_EQ(c.violations, 1u) << c.out;
  std::vector<std::string> violations;
  std::size_t at = 0;
  while ((at = c.out.find(" violation at line ", at)) != std::string::npos) {
    const std::size_t start =
        c.out.rfind('\n', at) == std::string::npos ? 0 : c.out.rfind('\n', at) + 1;
    violations.push_back(c.out.substr(start, c.out.find('\n', at) - start));
    ++at;
  }
  ASSERT_EQ(violations.size(), 1u) << c.out;
  EXPECT_EQ(violations[0], f.violation);
  EXPECT_NE(c.out.find("violations: 1\n"), std::string::npos) << c.out;
}

INSTANTIATE_TEST_SUITE_P(
    OneEach, TraceCheckFaults,
    ::testing::Values(
        Fault{"StrobeMissing",
              joined({{{10, "in", 0x37a, 0x04}, {11, "out", 0x37a, 0x0c}, {12, "out", 0x378, 0x41}},
                      {{20, "out", 0x378, 0x42},
                       {21, "in", 0x37a, 0x0c},
                       {22, "out", 0x37a, 0x0d},
                       {23, "out", 0x37a, 0x0c}}}),
              "0.000020 LPT1 violation at line 4: strobe missing: 0x41 written at line 3 was "
              "never latched"},
        Fault{"DataChangedWhileStrobeHigh",
              {{10, "in", 0x37a, 0x04},
               {11, "out", 0x37a, 0x0c},
               {12, "out", 0x378, 0x41},
               {13, "out", 0x37a, 0x0d},
               {14, "out", 0x378, 0x42},
               {15, "out", 0x37a, 0x0c},
               {16, "out", 0x37a, 0x0d},
               {17, "out", 0x37a, 0x0c}},
              "0.000014 LPT1 violation at line 5: data changed from 0x41 to 0x42 while the "
              "strobe was high (up at line 4)"},
        Fault{"SelectAfterData",
              joined({strobed_write(10, 0x41),
                      {{30, "out", 0x378, 0x42},
                       {31, "in", 0x37a, 0x0c},
                       {32, "out", 0x37a, 0x04},
                       {33, "out", 0x37a, 0x05},
                       {34, "out", 0x37a, 0x04}}}),
              "0.000033 LPT1 violation at line 10: card selected at line 9, after the data "
              "(line 7)"},
        // Told once, at the first strobe.
        Fault{"CardNeverSelected",
              {{10, "out", 0x278, 0x41},
               {11, "in", 0x27a, 0x00},
               {12, "out", 0x27a, 0x01},
               {13, "out", 0x27a, 0x00},
               {20, "out", 0x278, 0x42},
               {21, "in", 0x27a, 0x00},
               {22, "out", 0x27a, 0x01},
               {23, "out", 0x27a, 0x00}},
              "0.000012 LPT2 violation at line 3: strobe up with no card selected before it "
              "(elevation card by control bit 3)"},
        Fault{"CardChangedWithTheStrobe",
              {{10, "in", 0x37a, 0x04},
               {11, "out", 0x37a, 0x04},
               {12, "out", 0x378, 0x41},
               {13, "out", 0x37a, 0x0d},
               {14, "out", 0x37a, 0x0c}},
              "0.000013 LPT1 violation at line 4: card select changed with the strobe"},
        Fault{"StrobeLeftHigh",
              {{10, "in", 0x37a, 0x04},
               {11, "out", 0x37a, 0x0c},
               {12, "out", 0x378, 0x41},
               {13, "out", 0x37a, 0x0d}},
              "0.000013 LPT1 violation at line 4: the strobe raised here is still high at the "
              "end"},
        Fault{
            "StrobeWithoutNewData",
            joined({strobed_write(10, 0x41), {{30, "out", 0x37a, 0x0d}, {31, "out", 0x37a, 0x0c}}}),
            "0.000030 LPT1 violation at line 7: strobe up with no data written since the last "
            "one"},
        // A card select with no data after it is no select after the data.
        Fault{"SelectWithoutNewData",
              joined({strobed_write(10, 0x41),
                      {{30, "in", 0x37a, 0x0c},
                       {31, "out", 0x37a, 0x0c},
                       {32, "out", 0x37a, 0x0d},
                       {33, "out", 0x37a, 0x0c}}}),
              "0.000032 LPT1 violation at line 9: strobe up with no data written since the last "
              "one"}),
    [](const auto& info) { return std::string(info.param.name); });

// Traces at the edges of the rules that break none: the whole report.
TEST(TraceCheck, WhatIsNoViolation) {
  const std::string no_sweep_no_status =
      "detection sweep intervals: none\nwaits between status reads: none\n";
  const struct {
    const char* name;
    std::vector<Row> rows;
    std::string report;
  } cases[] = {
      // Accesses at one time are one run: the select holds for the strobe.
      {"one time",
       {{10, "in", 0x37a, 0x04},
        {10, "out", 0x37a, 0x0c},
        {10, "out", 0x378, 0x41},
        {10, "in", 0x37a, 0x0c},
        {10, "out", 0x37a, 0x0d},
        {10, "out", 0x37a, 0x0c}},
       "0.000010 LPT1 direction card latched 0x41 (65)\nlatched values: 1, violations: 0\n"
       "strobe high: min 0 us, median 0 us, max 0 us (1)\n" +
           no_sweep_no_status},
      // The same data written again while the strobe is high, then latched.
      {"same data",
       {{10, "in", 0x37a, 0x04},
        {11, "out", 0x37a, 0x0c},
        {12, "out", 0x378, 0x41},
        {13, "out", 0x37a, 0x0d},
        {14, "out", 0x378, 0x41},
        {15, "out", 0x37a, 0x0c},
        {16, "out", 0x37a, 0x0d},
        {18, "out", 0x37a, 0x0c}},
       "0.000013 LPT1 direction card latched 0x41 (65)\n"
       "0.000016 LPT1 direction card latched 0x41 (65)\nlatched values: 2, violations: 0\n"
       "strobe high: min 2 us, median 2 us, max 2 us (2)\n" +
           no_sweep_no_status},
      // A strobe seen going down that was never seen going up has no width.
      {"no rise",
       {{10, "in", 0x37a, 0x0d}, {20, "out", 0x37a, 0x0c}},
       "latched values: 0, violations: 0\nstrobe high: none\n" + no_sweep_no_status},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Checked checked = check(trace_text(c.rows));
    EXPECT_EQ(checked.violations, 0u);
    EXPECT_EQ(checked.out, c.report);
  }
}

TEST(Durations, TheMedianOfAnEvenCountIsTheLowerOne) {
  trace::Durations d;
  for (std::int64_t v : {40, 10, 30, 20}) d.add(v);
  EXPECT_EQ(d.median(), 20);
  EXPECT_EQ(d.summary(), "min 10 us, median 20 us, max 40 us (4)");
  d.add(50);
  EXPECT_EQ(d.median(), 30);
  trace::Durations two;
  two.add(7);
  two.add(7);
  two.add(9);
  two.add(9);
  EXPECT_EQ(two.median(), 7);
}

TEST(TraceCheck, ANewRunStartsAfresh) {
  // The second run (time back at 0) selects its card again: no violation,
  // and a run that ends with data never strobed tells so at its end.
  const std::vector<Row> rows =
      joined({strobed_write(500, 0x10), {{600, "out", 0x378, 0x11}}, strobed_write(20, 0x12)});
  const Checked c = check(trace_text(rows));
  EXPECT_EQ(c.violations, 1u) << c.out;
  EXPECT_NE(c.out.find("0.000600 LPT1 violation at line 7: strobe missing: 0x11 written here was "
                       "never latched\nrun 2 of a program from line 8\n"
                       "0.000024 LPT1 direction card latched 0x12 (18)\n"),
            std::string::npos)
      << c.out;
}

TEST(TraceCheck, AMalformedLineOrAStrangeAddressIsRefusedWithItsLine) {
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"0.000001 in 0x379 0x80\n0.000002 out 0x37a\n", "trace.txt:2: not a trace line"},
      {"0.000001 in 0x379 0x80\n0.00002 in 0x379 0x80\n", "trace.txt:2: not a trace line"},
      {"-0.000001 in 0x379 0x80\n", "trace.txt:1: not a trace line"},
      {"0.000001 in 0x379 0x80 \n", "trace.txt:1: not a trace line"},
      {"\n", "trace.txt:1: not a trace line"},
      {"0.000001 in 0x3bc 0x80\n", "trace.txt:1: address 0x3bc is in neither port set"},
  };
  for (const auto& c : cases) {
    try {
      check(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const trace::TraceError& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message) << e.what();
    }
  }
}

// A line with no end (the bytes of /dev/zero) is refused once it is longer
// than any trace line, not read to an end that never comes.
TEST(TraceReader, AnEndlessLineIsRefusedOnceTooLong) {
  const File zero(std::fopen("/dev/zero", "re"));
  ASSERT_TRUE(zero);
  trace::Reader reader(zero.get(), "/dev/zero");
  trace::Access a;
  try {
    reader.next(a);
    ADD_FAILURE() << "accepted";
  } catch (const trace::TraceError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("/dev/zero:1: not a trace line", 0), 0u) << e.what();
  }
  EXPECT_LE(std::ftell(zero.get()), 4096L) << "read on past the longest line";
}

// The VCD that `hri-trace vcd` makes of text.
std::string vcd_of(const std::string& text) {
  File in(::fmemopen(const_cast<char*>(text.data()), text.size(), "r"));
  char* raw = nullptr;
  std::size_t size = 0;
  File out(::open_memstream(&raw, &size));
  trace::Reader reader(in.get(), "trace.txt");
  trace::write_vcd(reader, out.get(), "test");
  out.reset();
  std::string vcd(raw, size);
  std::free(raw);
  return vcd;
}

// A second run (the time back at 0) starts with every line unknown, and
// every line its accesses show gets its level again, the same values as at
// the end of the run before included.
TEST(TraceVcd, EveryLineHasItsLevelAgainAfterARestart) {
  const std::vector<Row> run = {
      {300000, "out", 0x378, 0x41}, {300001, "in", 0x379, 0x90}, {300002, "out", 0x37a, 0x0c}};
  std::vector<Row> rows = run;
  for (Row r : run) {
    r.micros -= 300000;
    rows.push_back(r);
  }
  const std::string vcd = vcd_of(trace_text(rows));
  std::string error;
  const std::vector<test::LineState> states = test::vcd_states(vcd, error);
  ASSERT_EQ(error, "");
  ASSERT_GE(states.size(), 3u);
  const std::vector<std::string> names = test::port_line_names();
  // The last state: every LPT1 line known, every LPT2 line not.
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::string& v = states.back()[i];
    if (names[i].rfind("LPT1.", 0) == 0)
      EXPECT_TRUE(v == "0" || v == "1" || (names[i] == "LPT1.data" && v == "65")) << v;
    else
      EXPECT_TRUE(v == "x" || v == "") << v;
  }
  // 0.3 s is 300000000 ticks of 1 ns; the second run starts 1 us after the
  // first ends.
  EXPECT_NE(vcd.find("\n#300000000\n"), std::string::npos) << vcd;
  EXPECT_NE(vcd.find("\n#300003000\n"), std::string::npos) << vcd;
}

}  // namespace
}  // namespace hri
