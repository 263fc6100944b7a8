/*
 * A users row record whose constructor and destructor both reset five numbers to zero and empty
 * both dates.
 */
#include <TorvikDB/Users.h>

namespace Torvik {
namespace DB {

Users::Users() { clear(); }

Users::~Users() { clear(); }

void Users::clear() {
    id = 0;
    status = 0;
    trigger = 0;
    hv_user_id = 0;
    version_no = 0;
    register_datetime.clear();
    update_datetime.clear();
}

}  // namespace DB
}  // namespace Torvik
