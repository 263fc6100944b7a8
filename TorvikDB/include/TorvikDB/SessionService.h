#pragma once
// Torvik::Service::SessionService: holds the session table (PATH_SESSION_DB). It offers no operation of its
// own; a user of sessionDAO takes `mutex` around every use.

#include "TorvikDB/AbstractBaseService.h"
#include "TorvikDB/SessionDAO.h"

namespace Torvik {
namespace Service {

class SessionService : public AbstractBaseService {
public:
    SessionService();
    ~SessionService() override;

    DB::SessionDAO sessionDAO;
};

}  // namespace Service
}  // namespace Torvik
