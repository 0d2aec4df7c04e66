// The processor features that choose between the portable code and the
// accelerated versions. Read once, at start-up, before main runs.
#pragma once

struct CpuFeatures {
    bool has_sha;     // SHA extensions (SHA1RNDS4 and friends), with SSE4.1
    bool has_pclmul;  // carry-less multiplication (PCLMULQDQ), with SSE4.1
};

extern const CpuFeatures CPU_FEATURES;
