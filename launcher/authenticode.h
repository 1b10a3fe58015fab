// Who signed a program: the system's Authenticode check of a file and the
// name of its signer.
#pragma once

#include <string>

// True when the file's signature is valid and its signer's name (the
// certificate's simple display name) is exactly `signer` (UTF-8). `file`
// is an open handle of the same file, kept open by the caller so that the
// file cannot change between the check and its use. False with an English
// reason in `error` otherwise.
bool verifySigner(void* file, const std::wstring& path, const std::string& signer, std::string& error);
