// The subcommands of qvhost. Each lives in its own file and is listed in main.cc.
#pragma once

#include <string>
#include <vector>

namespace qv::tools {

struct Command {
  const char* name;
  const char* synopsis;  // arguments, for the help text
  const char* summary;   // one line
  // Runs with the arguments after the subcommand's name; returns the exit code. Errors are
  // thrown as UsageError (bad arguments) or any std::exception, and printed as one line.
  int (*run)(const std::vector<std::string>& args);
};

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

Command AsHostCommand();
Command CodesCommand();
Command ConvertCommand();
Command InspectCommand();
Command GridFileCommand();
Command PackProjectCommand();
Command UnpackProjectCommand();
Command ExportCommand();
Command MakeTqkCommand();
Command PackTenderCommand();
Command UnpackTenderCommand();
Command PackPlainCommand();
Command UnpackPlainCommand();
Command ZipCommand();
Command UnzipCommand();
Command ListCommand();

}  // namespace qv::tools
