// clx::md5 against the published test vectors and against Python's hashlib on inputs of
// every length around the block and padding boundaries, fed in pieces of several sizes.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CICalendar/clx/md5.h"
#include "CICalendarTestSupport.h"

namespace {

// Hashes in one update when piece is 0, otherwise in consecutive chunks of piece bytes with a
// shorter last one; e.g. 10 bytes by 7 gives updates of 7 and 3.
std::string Digest(const std::string& data, std::size_t piece = 0) {
  clx::md5 md;
  if (piece == 0) {
    md.update(data.data(), data.size());
  } else {
    // Empty data makes no update at all, so finish alone must yield the empty-input digest.
    for (std::size_t at = 0; at < data.size(); at += piece)
      md.update(data.data() + at, std::min(piece, data.size() - at));
  }
  md.finish();
  return md.hexdigest();
}

}  // namespace

TEST(Md5Test, PublishedVectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& tc : cases) EXPECT_EQ(tc.second, Digest(tc.first)) << tc.first;
}

TEST(Md5Test, DigestIsZeroUntilFinishAndZeroCountDoesNothing) {
  clx::md5 md;
  // Before finish the digest reads as 32 zero characters.
  EXPECT_EQ(std::string(32, '0'), md.hexdigest());
  md.update("abc", 0);
  md.update(nullptr, 0);
  md.finish();
  EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", md.hexdigest());
}

TEST(Md5Test, AgreesWithHashlib) {
  std::mt19937 rng(20240105);
  std::vector<std::string> inputs;
  // MD5 padding adds at least 9 bytes, so 55 is the longest input finishing in one 64-byte block
  // and 56 spills into a second; the other lengths probe the same edge one block later.
  for (std::size_t length : {0u, 1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 127u, 128u, 129u, 1000u, 4097u}) {
    std::string data(length, '\0');
    for (auto& c : data) c = static_cast<char>(rng() & 0xff);
    inputs.push_back(data);
  }
  std::ostringstream script;
  script << "import hashlib\n";
  for (const auto& data : inputs) {
    script << "print(hashlib.md5(bytes([";
    // Bytes go out as decimal Python list items; the trailing comma is valid Python.
    for (unsigned char c : data) script << static_cast<int>(c) << ',';
    script << "])).hexdigest())\n";
  }
  bool ok = false;
  const std::string output = iCalTest::RunPython(script.str(), ok);
  if (!ok) GTEST_SKIP() << "no /usr/bin/python3";
  std::istringstream lines(output);
  // The script prints one digest a line, in the order of inputs.
  for (const auto& data : inputs) {
    std::string expected;
    std::getline(lines, expected);
    SCOPED_TRACE(data.size());
    EXPECT_EQ(expected, Digest(data));
    // Pieces of 1, 7 and 64 cross block boundaries at different offsets within the buffer.
    EXPECT_EQ(expected, Digest(data, 1));
    EXPECT_EQ(expected, Digest(data, 7));
    EXPECT_EQ(expected, Digest(data, 64));
  }
}
