// A hook for the tests to run each of the line drawer's kernels; the show never calls it.
#pragma once

enum class LineKernel {
    best,    // what the processor runs fastest (the show's choice)
    scalar,  // one pixel at a time
    sse2,    // four pixels, two doubles to a register
    avx2,    // eight pixels in fixed point for short segments, else four doubles to a register
    avx2_double,  // the same without fixed point
};

// Uses `kernel` from now on. False (and nothing changed) where this build or processor lacks it.
bool line_kernel_for_tests(LineKernel kernel);
