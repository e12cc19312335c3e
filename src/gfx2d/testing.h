// A hook for the tests to run each build of the glow ball's loop; the show never calls it.
#pragma once

// The loop's form from now on: -1 the processor's best (the show's), 0 the plain build, 1 the
// AVX2 build. False (nothing changed) where this build or processor has no AVX2.
bool glow_ball_avx2_for_tests(int form);
