// On Linux the platform library is one shared object per process: nothing to publish.
#include "platform/ui_process_service.h"

namespace qv::platform::ui {

Service* FindProcessService() { return nullptr; }
void PublishProcessService(Service*) {}

}  // namespace qv::platform::ui
