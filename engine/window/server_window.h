// The display server's own view of a window. Under a plain X server, with no window manager to carry out
// SDL's requests, SDL reports the size it asked for (full screen, say) while the window keeps its old one;
// these ask the server itself. Elsewhere they do nothing and return false.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace hl::window {

// The window's size in the server's pixels; false when there is no such server to ask.
bool server_window_size(SDL_Window* window, int& width, int& height);
// Moves and sizes the window through the server itself; false when there is no such server.
bool server_place_window(SDL_Window* window, const SDL_Rect& place);
// What the window shows, as the server holds it: `rgb` gets width x height pixels, top row first, three
// bytes each; false when there is no such server to ask.
bool server_window_pixels(SDL_Window* window, int& width, int& height, std::vector<uint8_t>& rgb);

}  // namespace hl::window
