// An effect that only computes.
int effect_clean(int x) { return 3 * x + 1; }
