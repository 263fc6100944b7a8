/*
 * A log row record; the constructor and the destructor both call clear, which sets numbers to zero
 * and texts to empty.
 */
#include <TorvikDB/Log.h>

namespace Torvik {
namespace DB {

Log::Log() { clear(); }

Log::~Log() { clear(); }

void Log::clear() {
    id = 0;
    status = 0;
    user_id = 0;
    type = 0;
    level = 0;
    line = 0;
    version_no = 0;
    code.clear();
    message.clear();
    register_datetime.clear();
    update_datetime.clear();
    process.clear();
    file.clear();
    function.clear();
}

}  // namespace DB
}  // namespace Torvik
