// Handlers whose instructions the interpreter does not run yet: the FDIV and
// EFU units. Their table slots are wired; reaching one is a broken invariant
// of this build and goes to the assertion handler rather than silently doing
// nothing.
#include "common/assertion.h"
#include "vu/interp_handlers.h"

#define VU_NOT_YET(m)                                                          \
  void vu0Op##m() {                                                            \
    reportAssertionFailure(__FILE__, __LINE__, "vu0Op" #m,                     \
                           "interpreter handler not implemented");             \
  }                                                                            \
  void vu1Op##m() {                                                            \
    reportAssertionFailure(__FILE__, __LINE__, "vu1Op" #m,                     \
                           "interpreter handler not implemented");             \
  }

VU_NOT_YET(DIV)
VU_NOT_YET(SQRT)
VU_NOT_YET(RSQRT)
VU_NOT_YET(ESADD)
VU_NOT_YET(ERSADD)
VU_NOT_YET(ELENG)
VU_NOT_YET(ERLENG)
VU_NOT_YET(ESUM)
VU_NOT_YET(ERCPR)
VU_NOT_YET(ESQRT)
VU_NOT_YET(ERSQRT)
VU_NOT_YET(ESIN)
VU_NOT_YET(EATAN)
VU_NOT_YET(EATANxy)
VU_NOT_YET(EATANxz)
VU_NOT_YET(EEXP)
