#pragma once
// --cloud-save and --cloud-load: the cloud save from the shell, without starting the game.
#include <string>

// Exit codes: 0 done, 1 the server or the network failed, 2 bad arguments or not a record.
// The local store changes only when a load succeeded.
// The password comes from the environment (taken out of it at start), never the command line,
// which every user of the machine can read.
int RunCloudCommand(bool save, const std::string& url, const std::string& user, const std::string& password);
