/*
 * Keeps the build's job handle in the progress record: createBuildJob stores it, and closeBuildJob
 * closes it and sets it to null, so closing twice does no harm.
 */
#include "job_object.h"

#include "progress_state.h"

#include <windows.h>

void createBuildJob() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  progressState().job = job;
}

void closeBuildJob() {
  ProgressState& state = progressState();
  if (state.job) CloseHandle(static_cast<HANDLE>(state.job));
  state.job = nullptr;
}
