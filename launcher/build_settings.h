// Values that belong to a build rather than to the code: the expected digest
// of the supported disc's boot program, the four build tools' download
// addresses and digests, where releases are looked up and who must have
// signed an update's installer. The program and
// the tests are linked against different sets (release placeholders, or
// fixtures on 127.0.0.1).
#pragma once

struct ToolSource {
  const char* url;     // HTTPS download address of the archive
  const char* sha256;  // 64 lower-case hex digits
};

struct BuildSettings {
  const char* bootProgramSha256;
  ToolSource llvmMingw;
  ToolSource cmake;
  ToolSource ninja;
  ToolSource python;
  const char* releasesHost;  // host of the releases query
  const char* releasesOwner;
  const char* releasesRepository;
  const char* downloadPrefix;   // installers must come from here; ends in "/releases/download/"
  const char* releasePage;      // shown after a failed update: host and path, no scheme
  const char* installerSigner;  // the update installer's required signer; empty: not checked
};

const BuildSettings& buildSettings();
