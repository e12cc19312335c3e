// An effect that calls SDL's clock, declared by hand.
extern "C" unsigned SDL_GetTicks(void);
unsigned effect_sdl() { return SDL_GetTicks(); }
