// The port trace: one flushed line per access, in the fixed format.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "rotorio/backends.h"
#include "rotorio/rotor_port.h"
#include "rotorio/trace_line.h"
#include "support/fakes.h"

namespace hri {
namespace {

struct TmpFile {
  std::FILE* f = std::tmpfile();
  ~TmpFile() {
    if (f) std::fclose(f);
  }
  // What has reached the file (read through the file, not the stream buffer).
  std::string text() const {
    std::string s;
    char buf[4096];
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
  rec.on_access = [&](const test::Access&) { clock.advance_ms(1); };
  TracingPortIo trace(rec, file.f, clock, "trace.txt");
  RotorPort port(trace, [](unsigned) {});
  port.choose_port_set(1);

  port.strobed_write(kDirectionCard, 0x41);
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
  EXPECT_THROW(trace.out(0x378, 1), PortFailure);
  EXPECT_THROW(trace.in(0x379), PortFailure);
  EXPECT_EQ(file.text(), "");
}

TEST(TraceTest, ATraceThatCannotBeWrittenStopsAllFurtherAccess) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full";
  test::FakeClock clock;
  test::RecordingPort rec;
  TracingPortIo trace(rec, full, clock, "/some/trace");
  try {
    trace.out(0x378, 1);
    ADD_FAILURE() << "no failure";
  } catch (const PortFailure& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find("/some/trace"), std::string::npos) << m;
    EXPECT_NE(m.find("No space left"), std::string::npos) << m;
    EXPECT_NE(m.find("free space there"), std::string::npos) << m;
    EXPECT_NE(m.find("HRI_TRACE"), std::string::npos) << m;
  }
  EXPECT_THROW(trace.out(0x37A, 1), PortFailure);
  EXPECT_THROW(trace.in(0x379), PortFailure);
  EXPECT_EQ(rec.log.size(), 1u);  // only the write whose line could not be kept

  TracingPortIo kept(rec, full, clock, "/some/trace", TracingPortIo::Flush::kOnFlush);
  kept.out(0x378, 2);
  EXPECT_THROW(kept.flush(), PortFailure);
  EXPECT_THROW(kept.out(0x378, 3), PortFailure);
  EXPECT_EQ(rec.log.size(), 2u);
  std::fclose(full);
}

}  // namespace
}  // namespace hri
