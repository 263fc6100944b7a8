#pragma once
// Torvik::Service::SystemService: holds the system settings table (PATH_SYSTEM_DB). It offers no operation of
// its own; a user of systemDAO takes `mutex` around every use.

#include "TorvikDB/AbstractBaseService.h"
#include "TorvikDB/SystemDAO.h"

namespace Torvik {
namespace Service {

class SystemService : public AbstractBaseService {
public:
    SystemService();
    ~SystemService() override;

    DB::SystemDAO systemDAO;
};

}  // namespace Service
}  // namespace Torvik
