// The library's version, alone in its file so that a test build can link a copy that reports
// another number (compile it with -DVESMARIN_GBM_VERSION=N ahead of the library).
#include "platform/gbm/gbm.h"

#ifndef VESMARIN_GBM_VERSION
#define VESMARIN_GBM_VERSION 100
#endif

int Gbm_version() { return VESMARIN_GBM_VERSION; }
