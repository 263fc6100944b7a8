// Every text the launcher holds, against its Unicode form: converting the stored code page 932 bytes
// to UTF-8 must give that form, and converting back must give the stored bytes unchanged.
#include "setup/LauncherTexts.h"

#include <gtest/gtest.h>

#include <string>

#include "CodePage932.h"

namespace Torvik::Setup {
namespace {

struct TextCase {
  const char* name;
  const char* stored;
  const char* unicode;  // UTF-8
};

std::ostream& operator<<(std::ostream& out, const TextCase& c) { return out << c.name; }

class LauncherText : public ::testing::TestWithParam<TextCase> {};

TEST_P(LauncherText, ConvertsToItsUnicodeFormAndBack) {
  const TextCase& c = GetParam();
  const std::optional<std::string> utf8 = Cp932ToUtf8(c.stored);
  ASSERT_TRUE(utf8.has_value());
  EXPECT_EQ(*utf8, c.unicode);
  const std::optional<std::string> back = Utf8ToCp932(*utf8);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LauncherText,
    ::testing::Values(
        TextCase{"ServiceName", Texts::kServiceName, u8"quarn_qyx_srv"},
        TextCase{"FirstPackage", Texts::kFirstPackage, u8"msi\\setup1.msi"},
        TextCase{"SecondPackage", Texts::kSecondPackage, u8"msi\\setup2.msi"},
        TextCase{"InstallerProgram", Texts::kInstallerProgram, u8"msiexec"},
        TextCase{"InstallerParameters", Texts::kInstallerParameters, u8"/I \"%s\""},
        TextCase{"Caption", Texts::kCaption, u8"hovanta's Roza ruz ideriraroro"},
        TextCase{"CaptionAfterFoundService", Texts::kCaptionAfterFoundService,
                 u8"hovanta's Sync for smartphone"},
        TextCase{"WarningServiceFound", Texts::kWarningServiceFound,
                 u8"すでにインストール済みの hovanta's Roza ruz ideriraroro をアップデートする場合は\r\n"
                 u8"[コントールパネル] - [管理ツール] - [サービス] - "
                 u8"[hovanta's Roza ruz ideriraroro service (qyx)] \r\n"
                 u8"を停止したのち、アップデートを行ってください。"},
        TextCase{"InformationAfterFirstPackage", Texts::kInformationAfterFirstPackage,
                 u8"hovanta's Roza ruz ideriraroro をインストール頂きまして、ありがとうございます。\r\n"
                 u8"引き続き hovanta's Roza ruz ideriraroro で利用する画像ファイルをインストール致します。"},
        TextCase{"FinalServiceFound", Texts::kFinalServiceFound,
                 u8"これでインストールは完了です。\r\n"
                 u8"停止した hovanta's Roza ruz ideriraroro service を開始してください。"},
        TextCase{"FinalNoService", Texts::kFinalNoService,
                 u8"これでインストールは完了です。\r\n"
                 u8"引き続き hoavnta's Roza ruz ideriraroro の初期設定及びサービスの登録、起動を行ってください。\r\n"
                 u8"\r\n"
                 u8"詳細は「管理者マニュアル」の「3.1.1.2 初期設定」「3.1.1.3 サービスのインストール」をご覧ください。"},
        TextCase{"DebugServiceName", Texts::kDebugServiceName, u8"lpServiceName:"},
        TextCase{"DebugDisplayName", Texts::kDebugDisplayName, u8"lpDisplayName:"},
        TextCase{"DebugLineEnd", Texts::kDebugLineEnd, u8"\n"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(CodePage932, RefusesBytesItDoesNotDefine) {
  // A lead byte with nothing after it, and a lead byte followed by a byte no character uses.
  EXPECT_FALSE(Cp932ToUtf8("abc\x82").has_value());
  EXPECT_FALSE(Cp932ToUtf8("\x82\x20").has_value());
  EXPECT_FALSE(Utf8ToCp932("\xe2\x82").has_value());
}

TEST(CodePage932, KeepsTrailBytesThatLookLikeBackslashes) {
  // "ソ" is 0x83 0x5C: its second byte is the code of '\' and must not be read as one.
  const std::optional<std::string> utf8 = Cp932ToUtf8("\x83\x5c\\");
  ASSERT_TRUE(utf8.has_value());
  EXPECT_EQ(*utf8, u8"ソ\\");
}

TEST(CodePage932, LongTextCrossesConversionChunks) {
  std::string stored;
  std::string expected;
  for (int i = 0; i < 500; ++i) {
    stored += Texts::kFinalServiceFound;
    expected += u8"これでインストールは完了です。\r\n停止した hovanta's Roza ruz ideriraroro service を開始してください。";
  }
  EXPECT_EQ(Cp932ToUtf8(stored), expected);
}

}  // namespace
}  // namespace Torvik::Setup
