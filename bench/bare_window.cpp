// The baseline of the windowed figures: a bare SDL2 program (libpng decodes
// the pictures) that opens the window the game or the editor opens, draws
// the same frame with bare SDL calls and presents it at the same pace.
//   bare_window play DATADIR DRAWLIST    draw, sleep 60 ms, present (the game's pass)
//   bare_window editor DATADIR DRAWLIST  draw, present (the editor's pass)
// Presents are paced to 60 Hz as the game paces them. Like both programs it
// keeps an audio device open (44100 Hz, 16-bit stereo, 1024 frames).
// Runs until the window is closed or the process is asked to end.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/bare_canvas.h"

namespace {

int fail(const std::string& text) {
    std::fprintf(stderr, "bare_window: %s\n", text.c_str());
    return 1;
}

void silence(void*, Uint8* stream, int len) { std::memset(stream, 0, size_t(len)); }

}  // namespace

int main(int argc, char** argv) {
    const bool play = argc == 4 && std::strcmp(argv[1], "play") == 0;
    if (argc != 4 || (!play && std::strcmp(argv[1], "editor") != 0))
        return fail("usage: bare_window play|editor DATADIR DRAWLIST");
    std::ifstream in(argv[3]);
    if (!in) return fail(std::string(argv[3]) + " cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    bench::DrawList list;
    std::string error;
    if (!bench::readDrawList(text.str(), list, error)) return fail(error);

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER | SDL_INIT_AUDIO) != 0)
        return fail(SDL_GetError());
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = silence;
    SDL_AudioDeviceID audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio) SDL_PauseAudioDevice(audio, 0);

    SDL_Window* window = SDL_CreateWindow(play ? "Wrackholm - 8-bit-Adventure" : "", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, 640, 480, SDL_WINDOW_SHOWN);
    if (!window) return fail(SDL_GetError());
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return fail(SDL_GetError());
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_RenderSetLogicalSize(renderer, 640, 480);
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 640, 480);
    if (!texture) return fail(SDL_GetError());
    if (play) SDL_ShowCursor(SDL_DISABLE);

    bench::BareCanvas canvas(argv[2], list);
    if (!canvas.ok()) return fail(canvas.error());

    const Uint32 period = 1000 / 60;
    Uint32 lastPresent = 0;
    for (bool running = true; running;) {
        canvas.drawFrame(list);
        if (play) SDL_Delay(60);
        SDL_UpdateTexture(texture, nullptr, canvas.frame()->pixels, canvas.frame()->pitch);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        const Uint32 spent = SDL_GetTicks() - lastPresent;
        if (spent < period) SDL_Delay(period - spent);
        lastPresent = SDL_GetTicks();
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) running = false;
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    if (audio) SDL_CloseAudioDevice(audio);
    SDL_Quit();
    return 0;
}
