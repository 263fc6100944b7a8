// clx::md5: the MD5 message digest (RFC 1321), used to make generated UIDs unique. Feed
// bytes with update, close with finish, read the 16-byte digest or its hexadecimal text.
// A plain object; not synchronised.
#ifndef CICALENDAR_CLX_MD5_H
#define CICALENDAR_CLX_MD5_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace clx {

class md5 {
 public:
  md5();
  virtual ~md5() = default;
  md5(const md5&) = default;
  md5& operator=(const md5&) = default;

  // Adds `count` bytes; a count of 0 does nothing.
  // REQUIRES: finish has not run yet.
  void update(const void* data, std::size_t count);
  void update(const std::string& text) { update(text.data(), text.size()); }
  // Appends the trailer and fixes the digest. REQUIRES: called once.
  void finish();
  // The 16 digest bytes; all zero until finish.
  const uint8_t* digest() const { return mDigest; }
  // 32 lower-case hexadecimal digits, in digest byte order.
  std::string hexdigest() const;

 private:
  void transform(const uint8_t block[64]);

  uint32_t mState[4];
  uint64_t mCount = 0;  // bytes added so far
  uint8_t mBuffer[64];
  uint8_t mDigest[16];
};

}  // namespace clx

#endif
