#include "TorvikDB/SessionService.h"

namespace Torvik {
namespace Service {

SessionService::SessionService() = default;
SessionService::~SessionService() = default;

}  // namespace Service
}  // namespace Torvik
