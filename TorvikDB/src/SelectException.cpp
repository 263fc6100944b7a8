#include <TorvikDB/SelectException.h>

namespace Torvik {
namespace DB {

SelectException::SelectException(const std::string& message) : sqlitepp::SqliteException(message) {}
SelectException::~SelectException() = default;

// The readers of these texts expect code page 932, not UTF-8.
const char* const SELECT_ERROR_INVALID_ARGUMENT =
    "\x88\xf8\x90\x94\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7\x81\x42";
const char* const SELECT_ERROR_TOO_MANY_ROWS =
    "2\x82\xc2\x88\xc8\x8f\xe3\x82\xcc\x83\x66\x81\x5b\x83\x5e\x82\xf0\x8e\xe6\x93\xbe\x82\xb5\x82\xdc\x82\xb5\x82\xbd";

}  // namespace DB
}  // namespace Torvik
