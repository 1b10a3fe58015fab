/*
 * Asks Windows whether a file's Authenticode signature holds, then compares the signer's display
 * name with the required one. verifySigner makes two WinVerifyTrust calls on the same data: the
 * first verifies and leaves state behind, the second releases it. signerName has to run between
 * them, because it reads the certificate chain out of that state.
 */
#include "authenticode.h"

#include "text_utf.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>

namespace {

std::string hexCode(LONG code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
  return text;
}

// The signer's name from the verified state, or empty.
std::wstring signerName(HANDLE state) {
  CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state);
  if (!provider) return {};
  CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
  // Element 0 of the chain is the signer's own certificate; the issuers follow it.
  if (!signer || signer->csCertChain == 0 || !signer->pasCertChain || !signer->pasCertChain[0].pCert) return {};
  wchar_t name[256] = {};
  CertGetNameStringW(signer->pasCertChain[0].pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 256);
  return name;
}

}  // namespace

bool verifySigner(void* file, const std::wstring& path, const std::string& signer, std::string& error) {
  WINTRUST_FILE_INFO fileInfo{};
  fileInfo.cbStruct = sizeof fileInfo;
  fileInfo.pcwszFilePath = path.c_str();
  fileInfo.hFile = static_cast<HANDLE>(file);

  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  // No dialog may appear: the caller gets the outcome through the return value and the error text
  // alone.
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &fileInfo;
  data.dwStateAction = WTD_STATEACTION_VERIFY;

  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG result = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  // The name is read only after a successful check; otherwise it stays empty and the result code
  // picks the message.
  const std::wstring name = result == ERROR_SUCCESS ? signerName(data.hWVTStateData) : std::wstring();
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  // The closing call also runs after a failed check, since the verify action can leave state to
  // free in either case.
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

  if (result == static_cast<LONG>(TRUST_E_NOSIGNATURE)) {
    error = "the new installer is not signed";
    return false;
  }
  if (result != ERROR_SUCCESS) {
    error = "the new installer's signature is not valid (error " + hexCode(result) + ")";
    return false;
  }
  if (name != fromUtf8(signer)) {
    error = "the new installer is signed by " + toUtf8(name) + ", not by " + signer;
    return false;
  }
  return true;
}
