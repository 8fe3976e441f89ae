#include "notifier/polling.h"

#include "notifier/ini_file.h"
#include "notifier/msg_list.h"
#include "notifier/stamp.h"
#include "platform/files.h"

namespace qv::notifier {
namespace {

// Downloads the server's message file into NewMsg.xml. Only a body that came whole is
// written, and only then is the download marked as done: a transfer that broke off, passed
// its time or size limit or was refused leaves the empty file and "state" 0, so the next
// cycle downloads again.
void Download(Environment& env, const NotifierPaths& paths, const std::string& server_base,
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
    return;
  }
  platform::WriteWholeFile(paths.new_msg_xml, body);
  if (transfer_ended) HttpWorkEnd(paths, server_time);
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

  platform::RemoveFile(paths.new_msg_xml);
  // The server time is kept only once the file it belongs to has come whole.
  cfg.WriteStrings(kMsgSection, {{kBuildTimeKey, ""}, {kStateKey, "0"}, {kRemnantKey, "1"}});
  try {
    platform::WriteWholeFile(paths.new_msg_xml, "");
    Download(env, paths, server_base, server_time);
    PruneMsgList(MsgListPaths{paths.new_msg_xml, paths.msg_list_xml});
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace qv::notifier
