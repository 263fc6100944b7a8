/*
 * A system row record; construction and destruction both reset every field through clear.
 */
#include <TorvikDB/System.h>

namespace Torvik {
namespace DB {

System::System() { clear(); }

System::~System() { clear(); }

void System::clear() {
    id = 0;
    status = 0;
    version_no = 0;
    code.clear();
    value.clear();
}

}  // namespace DB
}  // namespace Torvik
