// The error of a query given an invalid argument or matching more rows than it may.
//
// Its texts are Japanese in code page 932 (the two constants below): what() returns those bytes, as the
// companion programs and their tools expect. A plain value, like the rest of the family.
#pragma once

#include <TorvikDB/SqliteException.h>

namespace Torvik {
namespace DB {

class SelectException : public sqlitepp::SqliteException {
public:
    explicit SelectException(const std::string& message);
    ~SelectException() override;
};

// "The argument is invalid." in code page 932.
extern const char* const SELECT_ERROR_INVALID_ARGUMENT;
// "Two or more rows were fetched" in code page 932.
extern const char* const SELECT_ERROR_TOO_MANY_ROWS;

}  // namespace DB
}  // namespace Torvik
