#pragma once
// Service records: the rows the service writes into the monthly log databases. Every record has level and
// type 30 and the code "10" "00" followed by a four-digit message code; user 0 stands for the system and
// lands in the system's database, any other id in that user's.
//
// Safe from any thread: the log service serialises its callers.

#include <string>

namespace Torvik {

// The eight-digit code of a service record, e.g. "10000201" for the message code "0201".
std::string serviceLogCode(const std::string& messageCode);

// Writes one record through the log service. REQUIRES: the environment (home directory, process name) is
// set. Throws what the storage library throws (sqlitepp exceptions, boost::filesystem::filesystem_error).
void writeServiceRecord(int userId, const std::string& messageCode, const std::string& message);

}  // namespace Torvik
