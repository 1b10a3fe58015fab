// The job object that holds every child process of a build: closing its
// last handle ends them all.
#pragma once

// Creates the job with only the kill-on-close limit and stores it in the
// progress record; a job that cannot be made leaves it null (a stop then
// cannot end the children).
void createBuildJob();
void closeBuildJob();
