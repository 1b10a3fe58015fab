#include "vu/vu_providers.h"

namespace {
// Constant-initialised, so registrations made by other files' static
// initialisers are never overwritten.
VuProviderRegistry registry;
}  // namespace

void registerVuInterpreter(BaseVUmicroCPU* vu0, BaseVUmicroCPU* vu1) {
  registry.interp[0] = vu0;
  registry.interp[1] = vu1;
}

void registerVuRecompiler(const VuRecompilerHooks& hooks) { registry.rec = hooks; }

const VuProviderRegistry& vuProviders() { return registry; }
