/*
 * Composes the progress window's sentences from plain values, with no window calls and no locking.
 * UTF-8 text from the worker and the log is widened here; a caller that passes the shared log ring
 * holds its lock.
 */
#include "progress_text.h"

#include "text_utf.h"

std::string windowLogLine(const std::string& entry) {
  // 300 bytes pass unchanged; 301 become the first 300 and three dots.
  if (entry.size() <= kWindowLineBytes) return entry;
  return entry.substr(0, kWindowLineBytes) + "...";
}

std::wstring windowLogText(const std::deque<std::string>& ring) {
  std::wstring text;
  for (const std::string& entry : ring) {
    // The break goes in front of an entry once there is text, which leaves none at the end.
    if (!text.empty()) text += L"\r\n";
    text += fromUtf8(windowLogLine(entry));
  }
  return text;
}

std::wstring timeLabelText(bool updateMode, double seconds) {
  if (updateMode) return L"The game is rebuilt after this, a few minutes. Saves and settings are kept.";
  return L"Time so far " + formatMinutes(seconds) +
         L".  The first build takes 5 to 30 minutes, depending on the PC and the downloads.";
}

std::wstring builtStatusText(double seconds) {
  return L"Built in " + formatMinutes(seconds) + L". Starting the game...";
}

std::wstring buildFailedText(const std::string& error, const std::wstring& logPath, const std::string& failedStep) {
  // The id "disc" is tested by retry() in the progress window too; the two have to agree, or the
  // text promises a choice that is not offered.
  return fromUtf8(error) + L"\n\nThe full log is in\n" + logPath +
         (failedStep == "disc" ? L"\n\nRetry lets you choose the disc image again."
                               : L"\n\nRetry carries on from this step; the finished steps are kept.");
}

std::wstring updateFailedText(const std::string& error, const std::string& releasePage) {
  return L"The update did not work: " + fromUtf8(error) +
         L".\n\nNothing was changed; the game stays as it is. The same file is on the release page:\n" +
         fromUtf8(releasePage);
}

std::wstring stopQuestionText(bool updateMode) {
  if (updateMode) return L"Stop the update?\n\nThe game stays as it is.";
  return L"Stop building the game?\n\nThe steps already finished are kept: the next start carries on "
         L"from the step that was stopped.";
}
