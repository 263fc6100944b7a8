#include <TorvikDB/AbstractBaseEntity.h>

namespace Torvik {
namespace DB {

AbstractBaseEntity::~AbstractBaseEntity() = default;

}  // namespace DB
}  // namespace Torvik
