#include "notifier/polling.h"

#include "notifier/ini_file.h"
#include "notifier/msg_list.h"
#include "notifier/stamp.h"
#include "platform/files.h"

namespace qv::notifier {
namespace {

// Downloads the server's message file and, only when its body came whole, puts it in place of
// NewMsg.xml in one step (through a temporary file beside it, renamed over it) and marks the
// download as done. Until then NewMsg.xml keeps the last whole list, so whatever reads it
// while the transfer runs (the list page on a hand-over, the pop-up's next unseen message)
// sees that list, never a part or an empty file. A transfer that broke off, passed its time
// or size limit or was refused changes nothing but leaves "state" 0, so the next cycle
// downloads again. Returns whether the list was replaced.
bool Download(Environment& env, const NotifierPaths& paths, const std::string& server_base,
              const std::string& server_time) {
  const std::string address = DownloadAddress(server_base);
  std::string body;
  bool transfer_ended = false;
  try {
    auto client = env.NewHttpClient();
    client->SetWorkEndHandler([&transfer_ended] { transfer_ended = true; });
    client->Head(address);
    client->Get(address, &body);
  } catch (const platform::HttpError&) {
    return false;
  }
  if (!transfer_ended) return false;
  platform::WriteWholeFile(paths.new_msg_xml, body);
  HttpWorkEnd(paths, server_time);
  // Messages that arrived are to be shown, also when a pop-up closed during the transfer and
  // found none left in the old list.
  IniFile(paths.cfg_ini).WriteBool(kMsgSection, kRemnantKey, true);
  return true;
}

}  // namespace

std::string ChangeCheckAddress(const std::string& server_base) {
  return server_base + "Msg/NewMsg.xml";
}

std::string DownloadAddress(const std::string& server_base) {
  return server_base + "msg/newmsg.xml";
}

bool CheckOnline(Environment& env, int mode, const std::string& server_base) {
  try {
    if (mode == 0) {
      for (int attempt = 0; attempt < 3; ++attempt) {
        if (env.NetworkConnected()) return true;
      }
      return false;
    }
    return env.ServerReachable(server_base);
  } catch (const std::exception&) {
    return false;
  }
}

void HttpWorkEnd(const NotifierPaths& paths, const std::string& server_time) {
  IniFile(paths.cfg_ini).WriteStrings(kMsgSection,
                                      {{kBuildTimeKey, server_time}, {kStateKey, "1"}});
}

std::string FetchServerTime(Environment& env, const std::string& server_base) {
  try {
    auto client = env.NewHttpClient();
    client->SetWorkEndHandler([] {});
    const platform::HttpResponse response = client->Head(ChangeCheckAddress(server_base));
    return FormatStamp(response.last_modified ? env.LocalTimeOf(*response.last_modified)
                                              : kZeroDateTime);
  } catch (const platform::HttpError&) {
    return "";
  }
}

bool RefreshFetchedList(Environment& env, const NotifierPaths& paths,
                        const std::string& server_base) {
  IniFile cfg(paths.cfg_ini);
  std::string server_time;
  bool download =
      !platform::FileExists(paths.new_msg_xml) || !cfg.ReadBool(kMsgSection, kStateKey, false);
  if (!download) {
    server_time = FetchServerTime(env, server_base);
    download = StoredStamp(cfg.ReadString(kMsgSection, kBuildTimeKey, "")) != server_time;
  }
  if (!download) return true;

  // The server time is kept only once the file it belongs to has come whole.
  cfg.WriteStrings(kMsgSection, {{kBuildTimeKey, ""}, {kStateKey, "0"}, {kRemnantKey, "1"}});
  try {
    if (!platform::FileExists(paths.new_msg_xml)) CreateEmptyMsgList(paths.new_msg_xml);
    // The kept list is pruned only against a list that came whole: pruning against the old
    // or an empty one would forget messages already shown.
    if (Download(env, paths, server_base, server_time)) {
      PruneMsgList(MsgListPaths{paths.new_msg_xml, paths.msg_list_xml});
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace qv::notifier
