#pragma once

// Prepares the process heap for a run that builds a large, long-lived image
// of the guest program (decoded bodies, names, texts): tens of megabytes
// allocated once and kept to the end. On virtual machines where a page fault
// costs microseconds, faulting that in 4 KiB at a time is a large part of the
// run, so where the platform allows it the heap asks for huge pages. Only
// speed changes; a platform without the means leaves the heap as it is.
// Call once, first thing in main, before other threads exist.
void tuneHeapForLargeRun();
