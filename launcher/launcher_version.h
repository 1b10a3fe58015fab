#pragma once

// The launcher's own version: the install log's run header and the update
// check's comparison use it.
constexpr char kLauncherVersion[] = "0.1.1";
