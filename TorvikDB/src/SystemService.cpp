#include "TorvikDB/SystemService.h"

namespace Torvik {
namespace Service {

SystemService::SystemService() = default;
SystemService::~SystemService() = default;

}  // namespace Service
}  // namespace Torvik
