// qvhost pack-project / unpack-project: header-prefixed project files through Packwell's
// zipqvgcFile and unzipqvgcFile, as the estimating program calls them.
#include <cstdio>
#include <functional>
#include <string>

#include "platform/code_page.h"
#include "platform/files.h"
#include "tests/host_emulator/packwell_host.h"
#include "tools/qvhost/command.h"

namespace qv::tools {
namespace {

constexpr host::OwnerWindow kHostWindow = 1;

struct Options {
  std::vector<std::string> positional;
  std::string header, header_file, message, header_length, entries;
  bool hidden = false, flat = false;
};

Options Parse(const std::vector<std::string>& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      *out = args[++i];
    };
    if (a == "--header") {
      value(&o.header);
    } else if (a == "--header-file") {
      value(&o.header_file);
    } else if (a == "--message") {
      value(&o.message);
    } else if (a == "--header-length") {
      value(&o.header_length);
    } else if (a == "--entries") {
      value(&o.entries);
    } else if (a == "--hidden") {
      o.hidden = true;
    } else if (a == "--flat") {
      o.flat = true;
    } else if (a.rfind("--", 0) == 0) {
      throw UsageError("unknown option " + a);
    } else {
      o.positional.push_back(a);
    }
  }
  return o;
}

// Command-line texts are UTF-8; the library takes ANSI.
std::string Ansi(const std::string& utf8) { return platform::Utf8ToAnsi(utf8); }

// Every file below the folder, not entering hidden folders: the files that must be packed.
std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> out;
  std::function<void(const std::string&)> walk = [&](const std::string& dir) {
    for (const auto& e : platform::ListDirectory(dir)) {
      const std::string path = platform::JoinPath(dir, e.name);
      if (!e.directory) {
        out.push_back(path);
      } else if (!e.hidden) {
        walk(path);
      }
    }
  };
  walk(folder);
  return out;
}

int Report(const char* what, int32_t result) {
  if (result != 0) std::fprintf(stderr, "%s returned %d\n", what, result);
  return result;
}

int RunPackProject(const std::vector<std::string>& args) {
  const Options o = Parse(args);
  if (o.positional.size() != 2) throw UsageError("expected FOLDER and OUTPUT");
  if (!o.header.empty() && !o.header_file.empty()) {
    throw UsageError("give --header or --header-file, not both");
  }
  const std::string header =
      o.header_file.empty() ? Ansi(o.header) : platform::ReadWholeFile(Ansi(o.header_file));
  const std::string folder = Ansi(o.positional[0]);
  if (!platform::DirectoryExists(folder)) throw UsageError("no folder " + o.positional[0]);
  const std::vector<std::string> expected = FilesBelow(folder);
  host::Deliverable packwell("Packwell");
  host::PackwellHost host(packwell);
  return Report("zipqvgcFile",
                host.ZipqvgcFile(kHostWindow, header, Ansi(o.positional[1]), folder,
                                 Ansi(o.message), expected, !o.hidden, true));
}

int RunUnpackProject(const std::vector<std::string>& args) {
  const Options o = Parse(args);
  if (o.positional.size() != 2) throw UsageError("expected PROJECT and TARGET");
  if (o.header_length.empty()) throw UsageError("--header-length is needed");
  int32_t length = 0;
  try {
    length = std::stoi(o.header_length);
  } catch (const std::exception&) {
    throw UsageError("--header-length takes a number");
  }
  host::Texts entries;
  if (!o.entries.empty()) {
    entries.emplace();
    size_t start = 0;
    for (size_t comma; (comma = o.entries.find(',', start)) != std::string::npos;
         start = comma + 1) {
      entries->push_back(Ansi(o.entries.substr(start, comma - start)));
    }
    entries->push_back(Ansi(o.entries.substr(start)));
  }
  host::Deliverable packwell("Packwell");
  host::PackwellHost host(packwell);
  const int32_t result =
      host.UnzipqvgcFile(kHostWindow, Ansi(o.positional[0]), Ansi(o.positional[1]),
                         Ansi(o.message), length, !o.hidden, entries, true, !o.flat);
  if (result == 2) std::fprintf(stderr, "target folder %s does not exist\n", o.positional[1].c_str());
  return Report("unzipqvgcFile", result);
}

}  // namespace

Command PackProjectCommand() {
  return {"pack-project",
          "[--header TEXT | --header-file FILE] [--message TEXT] [--hidden] FOLDER OUTPUT",
          "pack every file below FOLDER into the project file OUTPUT behind the header "
          "(zipqvgcFile); shows the progress bar unless --hidden; exit code is the result",
          RunPackProject};
}

Command UnpackProjectCommand() {
  return {"unpack-project",
          "--header-length N [--entries A,B,...] [--flat] [--message TEXT] [--hidden] PROJECT "
          "TARGET",
          "unpack the project file PROJECT, whose header is N bytes long, into the existing "
          "folder TARGET (unzipqvgcFile); --flat drops the stored folders; exit code is the "
          "result (2: no target folder)",
          RunUnpackProject};
}

}  // namespace qv::tools
