// SPDX-License-Identifier: GPL-2.0-or-later
// The port trace: one flushed line per access, in the fixed format.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "rotorio/backends.h"
#include "rotorio/rotor_port.h"
#include "rotorio/trace_line.h"
#include "support/fakes.h"

namespace hri {
namespace {

// Checks the text form of the port trace. TracingPortIo stands between the caller (a RotorPort or
// the test itself) and a fake back end, forwards each access and writes a line for it to a stdio
// stream. A FakeClock gives the times, so whole lines can be compared, while RecordingPort keeps
// what reached the back end; the tests hold one against the other. The FullTrace tests put
// /dev/full in place of the file and show that a failed write surfaces at flush(), or through a
// callback, and leaves a strobed write whole.
struct TmpFile {
  std::FILE* f = std::tmpfile();
  ~TmpFile() {
    if (f) std::fclose(f);
  }
  // What has reached the file (read through the file, not the stream buffer).
  std::string text() const {
    std::string s;
    char buf[4096];
    // Opening the /proc entry gives a second open file with its own offset at 0, so reading does
    // not move the writer's position. Text still in the stdio buffer of f stays unseen, which is
    // what lets the tests tell kept lines from written ones.
    std::FILE* r = std::fopen(("/proc/self/fd/" + std::to_string(fileno(f))).c_str(), "r");
    if (!r) return "<cannot reopen>";
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, r)) > 0) s.append(buf, n);
    std::fclose(r);
    return s;
  }
};

TEST(TraceTest, OneStrobedWriteLineForLine) {
  TmpFile file;
  ASSERT_NE(file.f, nullptr);
  test::FakeClock clock;
  clock.advance_ms(1234);  // 1.234 s since the start
  test::RecordingPort rec;
  rec.reads(0x37A, {0x04, 0x0C});
  // Time moves 1 ms inside each access. The first line still reads 1.234000, so the stamp is taken
  // before the back end is called; the sixth access then falls at 1.239000.
  rec.on_access = [&](const test::Access&) { clock.advance_ms(1); };
  TracingPortIo trace(rec, file.f, clock, "trace.txt");
  RotorPort port(trace, [](unsigned) {});
  port.choose_port_set(1);

  port.strobed_write(kDirectionCard, 0x41);
  // The first read, 0x04, gets bit 3 set to select the card (0x0c). After the data byte, control
  // is read again, and bit 0 goes up (0x0d) and down (0x0c) for the strobe.
  EXPECT_EQ(file.text(),
            "1.234000 in 0x37a 0x04\n"
            "1.235000 out 0x37a 0x0c\n"
            "1.236000 out 0x378 0x41\n"
            "1.237000 in 0x37a 0x0c\n"
            "1.238000 out 0x37a 0x0d\n"
            "1.239000 out 0x37a 0x0c\n");
  // Passed on unchanged.
  EXPECT_EQ(to_string(rec.log),
            "in 0x37a 0x04\nout 0x37a 0x0c\nout 0x378 0x41\n"
            "in 0x37a 0x0c\nout 0x37a 0x0d\nout 0x37a 0x0c\n");
}

TEST(TraceTest, SmallTimesAddressesAndValuesArePadded) {
  TmpFile file;
  test::FakeClock clock;
  test::RecordingPort rec;
  rec.always(0x279, 0x08);
  TracingPortIo trace(rec, file.f, clock);
  trace.out(0x278, 0x05);
  // 61 s must print as 61.000000: seconds run on past a minute, and the fraction keeps its six
  // digits.
  clock.advance_ms(61 * 1000);
  EXPECT_EQ(trace.in(0x279), 0x08);
  EXPECT_EQ(file.text(), "0.000000 out 0x278 0x05\n61.000000 in 0x279 0x08\n");
}

TEST(TraceLine, EveryLineWrittenReadsBackAsItsAccess) {
  const trace::Access cases[] = {
      {0, false, 0x379, 0x00},
      {123, true, 0x37A, 0x0C},
      {61'000'000, false, 0x278, 0xFF},
      {trace::kLongestRunMicros, true, 0x27A, 0x80},
  };
  for (const trace::Access& a : cases) {
    std::string line;
    trace::append_line(line, a);
    SCOPED_TRACE(line);
    ASSERT_EQ(line.back(), '\n');
    // kLongestLine leaves out the newline, as does the length given to parse_line. The case at
    // kLongestRunMicros tries the limit with the longest time.
    ASSERT_LE(line.size() - 1, trace::kLongestLine);
    trace::Access back;
    ASSERT_TRUE(trace::parse_line(line.data(), line.size() - 1, back));
    EXPECT_EQ(back.micros, a.micros);
    EXPECT_EQ(back.is_out, a.is_out);
    EXPECT_EQ(back.address, a.address);
    EXPECT_EQ(back.value, a.value);
  }
  std::string first;
  trace::append_line(first, cases[1]);
  EXPECT_EQ(first, "0.000123 out 0x37a 0x0c\n");
  EXPECT_EQ(trace::format_micros(61'000'005), "61.000005");
}

TEST(TraceTest, KeptLinesReachTheFileAtFlushAndAtTheEnd) {
  TmpFile file;
  test::FakeClock clock;
  test::RecordingPort rec;
  {
    // The inner scope ends the trace before the last comparison: its destructor must write the
    // line of the read at 0x379, which no flush() followed.
    TracingPortIo trace(rec, file.f, clock, "t", TracingPortIo::Flush::kOnFlush);
    trace.out(0x378, 0x01);
    trace.out(0x37A, 0x02);
    EXPECT_EQ(file.text(), "");
    trace.flush();
    EXPECT_EQ(file.text(), "0.000000 out 0x378 0x01\n0.000000 out 0x37a 0x02\n");
    trace.in(0x379);
  }
  EXPECT_EQ(file.text(),
            "0.000000 out 0x378 0x01\n0.000000 out 0x37a 0x02\n0.000000 in 0x379 0x00\n");
}

// A back end that fails every access.
struct FailingPort : PortIo {
  int calls = 0;
  std::uint8_t in(std::uint16_t) override {
    ++calls;
    throw PortFailure("gone");
  }
  void out(std::uint16_t, std::uint8_t) override {
    ++calls;
    throw PortFailure("gone");
  }
};

TEST(TraceTest, AnAccessTheBackEndRefusesIsNotTraced) {
  TmpFile file;
  test::FakeClock clock;
  FailingPort failing;
  TracingPortIo trace(failing, file.f, clock);
  // The line may be written only once the back end has returned: a refused access did not happen,
  // and a read has no value until then.
  EXPECT_THROW(trace.out(0x378, 1), PortFailure);
  EXPECT_THROW(trace.in(0x379), PortFailure);
  EXPECT_EQ(file.text(), "");
}

// A trace on a full device: every write of its text fails.
struct FullTrace : ::testing::Test {
  // Opening /dev/full succeeds; the error, ENOSPC, comes only when buffered text is written out.
  // So the flush mode decides when a test sees it.
  std::FILE* full = std::fopen("/dev/full", "w");
  test::FakeClock clock;
  test::RecordingPort rec;
  void SetUp() override {
    if (!full) GTEST_SKIP() << "no /dev/full";
    rec.always(0x37A, 0x04);
  }
  void TearDown() override {
    // TearDown runs even when SetUp has skipped the test, so full can be null here.
    if (full) std::fclose(full);
  }
  // The accesses of one strobed write to the direction card on LPT1.
  static std::vector<test::Access> strobed_write_of(std::uint8_t value) {
    // Control reads as 0x04 each time, so the strobe bytes 0x05 and 0x04 come from the second read
    // and not from the 0x0C written before it.
    return {test::In(0x37A, 0x04), test::Out(0x37A, 0x0C), test::Out(0x378, value),
            test::In(0x37A, 0x04), test::Out(0x37A, 0x05), test::Out(0x37A, 0x04)};
  }
};

TEST_F(FullTrace, TheStrobedWriteIsFinishedAndTheFailureComesAtTheNextFlush) {
  for (const auto flush : {TracingPortIo::Flush::kEveryLine, TracingPortIo::Flush::kOnFlush}) {
    SCOPED_TRACE(flush == TracingPortIo::Flush::kEveryLine ? "every line" : "on flush");
    rec.clear();
    TracingPortIo trace(rec, full, clock, "/some/trace", flush);
    RotorPort port(trace, [](unsigned) {});
    port.choose_port_set(1);
    // Brings the failure on before the strobed write. With kEveryLine this call meets it but does
    // not throw; with kOnFlush the line is only kept, and the flush below fails.
    trace.out(0x37A, 0x04);  // the kept text fails at once or at the flush
    if (flush == TracingPortIo::Flush::kOnFlush) {
      EXPECT_THROW(trace.flush(), PortFailure);
    }
    EXPECT_TRUE(trace.failed());
    // Empties the log, so that it holds the strobed write alone; the answer set by always() stays
    // in force.
    rec.clear();
    // An exception from the trace here could cut the sequence after the 0x05 and leave the strobe
    // bit set.
    EXPECT_NO_THROW(port.strobed_write(kDirectionCard, 0x41));
    EXPECT_EQ(rec.log, strobed_write_of(0x41));  // whole: the strobe ends low
    // Flushed twice because the first throw must not use the failure up: each later flush reports
    // it again.
    for (int i = 0; i < 2; ++i) {
      try {
        trace.flush();
        ADD_FAILURE() << "no failure";
      } catch (const PortFailure& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("cannot write the port trace /some/trace"), std::string::npos) << m;
        EXPECT_NE(m.find("No space left"), std::string::npos) << m;
        EXPECT_NE(m.find("free space there"), std::string::npos) << m;
        EXPECT_NE(m.find("HRI_TRACE"), std::string::npos) << m;
      }
    }
  }
}

TEST_F(FullTrace, DroppedOnFailureItIsToldOnceAndThePortWorkGoesOn) {
  TracingPortIo trace(rec, full, clock, "/some/trace");
  std::vector<std::string> told;
  // With this callback set, the failure goes to it as a message and flush() no longer throws.
  trace.drop_on_failure([&](const std::string& m) { told.push_back(m); });
  RotorPort port(trace, [](unsigned) {});
  port.choose_port_set(1);
  port.strobed_write(kDirectionCard, 0x41);
  port.strobed_write(kDirectionCard, 0x42);
  EXPECT_NO_THROW(trace.flush());
  auto both = strobed_write_of(0x41);
  for (const auto& a : strobed_write_of(0x42)) both.push_back(a);
  EXPECT_EQ(rec.log, both);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("cannot write the port trace /some/trace: No space left"),
            std::string::npos)
      << told[0];
  EXPECT_NE(told[0].find("the trace is dropped"), std::string::npos) << told[0];
}

TEST(TraceTest, ATimeBeyondWhatTheLineHoldsStopsTheTraceWithNoLineForIt) {
  TmpFile file;
  test::FakeClock clock;
  test::RecordingPort rec;
  TracingPortIo trace(rec, file.f, clock, "t");
  // kLongestRun is in seconds and is itself out of range: one millisecond less gives
  // 999999999.999, the last time that fits here. The product is about 10^12, hence the 64-bit
  // cast.
  clock.advance_ms(static_cast<std::uint64_t>(trace::kLongestRun) * 1000 - 1);
  trace.out(0x378, 0x01);
  clock.advance_ms(1);
  trace.out(0x378, 0x02);
  // The second access has no line but still reached the port: the time limit stops the trace, not
  // the port work.
  EXPECT_EQ(rec.log.size(), 2u);
  EXPECT_EQ(file.text(), "999999999.999000 out 0x378 0x01\n");
  try {
    trace.flush();
    ADD_FAILURE() << "no failure";
  } catch (const PortFailure& e) {
    EXPECT_NE(std::string(e.what()).find("the longest a trace line holds"), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace hri
