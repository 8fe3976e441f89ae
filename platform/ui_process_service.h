// One UI service for the whole process. Where the platform code is a shared library (Linux)
// that holds already; where each library carries its own copy (Windows), the first copy to
// choose a backend publishes its service to the process and the other copies use it, so a
// test's scripted backend also records what the libraries show.
#pragma once

#include "platform/ui.h"

namespace qv::platform::ui {

// The service another copy of the platform code published in this process, or null.
Service* FindProcessService();
// Makes `service` (which lives until the process ends) the process's service.
void PublishProcessService(Service* service);

}  // namespace qv::platform::ui
