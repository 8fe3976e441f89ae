// The process's UI service on Windows, published as its address in an environment variable
// named after the process id (a child process inherits the variable but never matches the
// name). The module that holds the service is pinned, so the service outlives the unloading
// of the library that happened to choose it.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/ui_process_service.h"

namespace qv::platform::ui {
namespace {

std::wstring VariableName() {
  return L"QV_UI_SERVICE_" + std::to_wstring(::GetCurrentProcessId());
}

}  // namespace

Service* FindProcessService() {
  wchar_t value[32];
  const DWORD n = ::GetEnvironmentVariableW(VariableName().c_str(), value, 32);
  if (n == 0 || n >= 32) return nullptr;
  return reinterpret_cast<Service*>(static_cast<uintptr_t>(std::wcstoull(value, nullptr, 16)));
}

void PublishProcessService(Service* service) {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&PublishProcessService), &module);
  wchar_t value[32];
  std::swprintf(value, 32, L"%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(service)));
  ::SetEnvironmentVariableW(VariableName().c_str(), value);
}

}  // namespace qv::platform::ui
