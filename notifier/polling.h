// The polling cycle's work apart from its timer: the online tests, the download decision over
// the polling state in cfg.ini, the change check and the download of the server's message
// file, and the end-of-transfer mark.
#pragma once

#include <string>

#include "notifier/environment.h"
#include "notifier/global.h"

namespace qv::notifier {

// Section and keys of the polling state in cfg.ini.
inline constexpr const char* kMsgSection = "Msg";
inline constexpr const char* kBuildTimeKey = "BuildTime";
inline constexpr const char* kStateKey = "state";
inline constexpr const char* kRemnantKey = "RemnantMsg";

// Where the message server's files are, below its base address (which ends in "/").
std::string ChangeCheckAddress(const std::string& server_base);
std::string DownloadAddress(const std::string& server_base);

// Mode 0: the computer's connection state, asked up to three times. Mode 1: the server at
// `server_base` accepts a connection. Any failure gives false.
bool CheckOnline(Environment& env, int mode, const std::string& server_base);

// Marks in cfg.ini that the download that began last came whole: "state" := "1" and
// "BuildTime" := `server_time`, the server's time of the file as the change check saw it.
void HttpWorkEnd(const NotifierPaths& paths, const std::string& server_time);

// The server time of the change check: the Last-Modified time of the server's message file
// in local time, rendered as a stamp (the zero date-time without that header); empty when the
// request failed.
std::string FetchServerTime(Environment& env, const std::string& server_base);

// Decides from the polling state whether the fetched list must be downloaded again and does
// so. A download replaces NewMsg.xml only once it came whole (until then the last whole list
// stays for every reader), and only then is the kept list pruned against it. Returns false
// when the cycle ends here: NewMsg.xml could not be created or written, or pruning failed.
// Failed requests are absorbed.
bool RefreshFetchedList(Environment& env, const NotifierPaths& paths,
                        const std::string& server_base);

}  // namespace qv::notifier
