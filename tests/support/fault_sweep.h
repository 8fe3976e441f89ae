// Runs one save through every point where the platform's file operations can fail, and
// judges what each failure left on disk. A sweep first runs the save once to warm it up, then
// unarmed to learn its fault points (how many creates, writes, syncs and renames it makes) and
// the folder as a successful save leaves it; then, for each point, it restores the folder,
// arms that point and runs the save again.
//
// Every run is checked for what no save may leave: an entry that is there neither before nor
// after a successful save (a temporary file). Each run also records whether every file that
// was there is as it was, and whether each file is either as before or as a successful save
// leaves it (never half-written); the result and what was shown are the test's to judge.
// With QV_FAULT_TABLE set to a file name, one line per run is appended to that file.
#pragma once

#include <errno.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/qv_platform.h"

namespace qv::testing {

// Every entry below a folder: relative path -> "file:" + bytes, "folder" or "link:" + target.
using TreeImage = std::map<std::string, std::string>;

inline void AddToImage(const std::string& folder, const std::string& prefix, TreeImage* image) {
  for (const platform::DirectoryEntry& e : platform::ListDirectory(folder)) {
    const std::string path = platform::JoinPath(folder, e.name);
    const std::string relative = prefix + e.name;
    if (e.link) {
      (*image)[relative] = "link";
    } else if (e.directory) {
      (*image)[relative] = "folder";
      AddToImage(path, relative + "/", image);
    } else {
      (*image)[relative] = "file:" + platform::ReadWholeFile(path);
    }
  }
}

inline TreeImage ImageOf(const std::string& folder) {
  TreeImage image;
  if (platform::DirectoryExists(folder)) AddToImage(folder, "", &image);
  return image;
}

// Puts the folder back as `image` holds it (files and folders; links are not restored).
inline void RestoreImage(const std::string& folder, const TreeImage& image) {
  platform::DeleteTree(folder);
  platform::CreateDirectories(folder);
  for (const auto& [relative, value] : image) {
    const std::string path = platform::JoinPath(folder, relative);
    if (value == "folder") {
      platform::CreateDirectories(path);
    } else if (value.rfind("file:", 0) == 0) {
      platform::WriteWholeFile(path, value.substr(5));
    }
  }
}

struct FaultPoint {
  std::string operation;  // "create", "write", "sync", "rename"
  int nth = 0;
  int error = 0;
};

inline std::string ErrorName(int error) {
  switch (error) {
    case ENOSPC: return "ENOSPC";
    case EIO: return "EIO";
    case EACCES: return "EACCES";
    default: return std::to_string(error);
  }
}

// What one run of the save under one fault came to.
struct FaultRun {
  FaultPoint point;
  bool fired = false;          // the armed operation was reached
  std::string result;          // as the test's save reports it
  std::string shown;           // what the user was shown ("" for nothing)
  bool files_kept = false;     // every file that was there is as it was
  bool old_or_new = false;     // every file is as before or as after a successful save
  std::vector<std::string> stray;  // entries neither before nor after success (temporary files)
  TreeImage after;                 // the folder as the run left it
};

// The outcome the save reports for the sweep: its result and what it showed.
struct SaveOutcome {
  std::string result;
  std::string shown;
};

// Sweeps `save` over `folder` (the folder every file of the save lives in). `prepare` sets up
// the folder before each run (the files that exist before the save).
struct Sweep {
  SaveOutcome clean;  // the unarmed run
  std::vector<FaultRun> runs;
};

inline Sweep SweepFaults(const std::string& label, const std::string& folder,
                                         const std::function<void()>& prepare,
                                         const std::function<SaveOutcome()>& save) {
  static const char* const kOperations[] = {"create", "write", "sync", "rename"};
  static const int kErrors[] = {ENOSPC, EIO, EACCES};
  // One run first, unarmed and unjudged: what a library does once when it is first used (such
  // as finding its folder for temporary files) is not a point of every save.
  const TreeImage start = ImageOf(folder);
  prepare();
  save();
  RestoreImage(folder, start);
  prepare();
  const TreeImage before = ImageOf(folder);
  qv_fault_reset();
  const SaveOutcome clean = save();
  std::vector<FaultPoint> points;
  int rotation = 0;
  for (const char* operation : kOperations) {
    const int count = qv_fault_count(operation);
    for (int nth = 1; nth <= count; ++nth) {
      points.push_back({operation, nth, kErrors[rotation++ % 3]});
    }
  }
  const TreeImage success = ImageOf(folder);

  Sweep sweep;
  sweep.clean = clean;
  const char* table = std::getenv("QV_FAULT_TABLE");
  if (table != nullptr) {
    if (std::FILE* f = std::fopen(table, "a")) {
      std::fprintf(f, "%s | no fault | %s | %s | - | none\n", label.c_str(), clean.result.c_str(),
                   clean.shown.empty() ? "-" : clean.shown.c_str());
      std::fclose(f);
    }
  }
  for (const FaultPoint& point : points) {
    RestoreImage(folder, before);
    prepare();
    EXPECT_EQ(ImageOf(folder), before) << label << ": the folder could not be set up again";
    qv_fault_arm(point.operation.c_str(), point.nth, point.error);
    const SaveOutcome outcome = save();
    FaultRun run;
    run.point = point;
    run.fired = qv_fault_fired() == 1;
    qv_fault_reset();
    run.result = outcome.result;
    run.shown = outcome.shown;
    const TreeImage after = ImageOf(folder);
    run.files_kept = true;
    for (const auto& [path, value] : before) {
      auto it = after.find(path);
      if (it == after.end() || it->second != value) run.files_kept = false;
    }
    run.old_or_new = true;
    for (const auto& [path, value] : after) {
      const auto was = before.find(path);
      const auto will = success.find(path);
      const bool old = was != before.end() && was->second == value;
      const bool fresh = will != success.end() && will->second == value;
      if (!old && !fresh) run.old_or_new = false;
      if (was == before.end() && will == success.end()) run.stray.push_back(path);
    }
    for (const auto& [path, value] : before) {
      // A file that a failed save removed must be one a successful save removes too.
      if (after.count(path) == 0 && success.count(path) != 0) run.old_or_new = false;
    }
    if (table != nullptr) {
      if (std::FILE* f = std::fopen(table, "a")) {
        std::fprintf(f, "%s | %s #%d %s | %s | %s | %s | %s\n", label.c_str(),
                     point.operation.c_str(), point.nth, ErrorName(point.error).c_str(),
                     run.result.c_str(), run.shown.empty() ? "-" : run.shown.c_str(),
                     run.files_kept ? "all kept" : (run.old_or_new ? "old or new" : "DAMAGED"),
                     run.stray.empty() ? "none" : run.stray.front().c_str());
        std::fclose(f);
      }
    }
    EXPECT_TRUE(run.fired) << label << ": " << point.operation << " #" << point.nth;
    EXPECT_TRUE(run.stray.empty()) << label << ": " << point.operation << " #" << point.nth
                                   << " left " << run.stray.front();
    run.after = after;
    sweep.runs.push_back(std::move(run));
  }
  EXPECT_FALSE(points.empty()) << label << ": the save touched no file";
  return sweep;
}

}  // namespace qv::testing
