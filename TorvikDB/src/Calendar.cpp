/*
 * Constructor and destructor both reset the record through clear(), so a new Calendar holds zeros
 * and empty texts.
 */
#include <TorvikDB/Calendar.h>

namespace Torvik {
namespace DB {

Calendar::Calendar() { clear(); }

Calendar::~Calendar() { clear(); }

void Calendar::clear() {
    id = 0;
    status = 0;
    users_id = 0;
    version_no = 0;
    data.clear();
    cache.clear();
    register_datetime.clear();
    update_datetime.clear();
}

}  // namespace DB
}  // namespace Torvik
