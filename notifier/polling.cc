#include "notifier/polling.h"

#include "notifier/ini_file.h"
#include "notifier/msg_list.h"
#include "notifier/stamp.h"
#include "platform/files.h"

namespace qv::notifier {
namespace {

// Downloads the server's message file into NewMsg.xml. The end-of-transfer mark is written
// once the received bytes are in the file, so that "state" never claims more than it holds.
void Download(Environment& env, const NotifierPaths& paths, const std::string& server_base) {
  const std::string address = DownloadAddress(server_base);
  std::string body;
  bool transfer_ended = false;
  try {
    auto client = env.NewHttpClient();
    client->SetWorkEndHandler([&transfer_ended] { transfer_ended = true; });
    client->Head(address);
    client->Get(address, &body);
  } catch (const platform::HttpError&) {
    // A failed request leaves the file as far as it came; the state tells the next cycle.
  }
  if (!body.empty()) platform::WriteWholeFile(paths.new_msg_xml, body);
  if (transfer_ended) HttpWorkEnd(paths);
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

void HttpWorkEnd(const NotifierPaths& paths) {
  IniFile(paths.cfg_ini).WriteBool(kMsgSection, kStateKey, true);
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
  cfg.WriteString(kMsgSection, kBuildTimeKey, server_time);
  cfg.WriteBool(kMsgSection, kStateKey, false);
  cfg.WriteBool(kMsgSection, kRemnantKey, true);
  try {
    platform::WriteWholeFile(paths.new_msg_xml, "");
    Download(env, paths, server_base);
    PruneMsgList(MsgListPaths{paths.new_msg_xml, paths.msg_list_xml});
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace qv::notifier
