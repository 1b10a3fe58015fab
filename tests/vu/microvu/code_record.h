// The identical-code record: what a build of the VU engines makes of a fixed
// set of programs, written so that two builds can be compared line by line.
//
// For every run of the shared runners (runVu0, runVu1) one line gives the
// end state (data memory, GS bytes, registers, flags, TPC, VPU_STAT) and the
// cycles the run took; for a recompiled run, one line per block it compiled
// gives the block's start, the digest of its entry state and the digest of
// its machine code. Addresses inside that code are written by what they
// reach, not by their value: host data by symbol and offset, other blocks
// and the dispatcher routines by block and instruction number, blocks and
// jump caches on the heap by the block they belong to. Two builds whose data
// and code cache lie elsewhere then give the same record, while any other
// change of an instruction changes it.
#pragma once

#include <cstdio>
#include <string>

namespace vurecord {

// Starts recording into `out`: installs the block compiler that notes every
// block and the observer of the runners, and has every run compile for the
// given encoding (VEX or legacy SSE). With `listings`, every block's code is
// also written out as the canonical text its digest is taken of.
void start(std::FILE* out, bool avx, bool listings);

// The name of what runs next; runs are numbered within it.
void setLabel(const std::string& label);

// Writes out what is still open and uninstalls the hooks.
void finish();

}  // namespace vurecord
