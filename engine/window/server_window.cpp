/*
 * Asks the X server itself for a window's size, or tells it to move and resize the window. Both
 * functions check at run time that the window belongs to X11; otherwise they return false and
 * change nothing.
 */
#include "engine/window/server_window.h"

#include <SDL_syswm.h>

namespace hl::window {

bool server_window_size(SDL_Window* window, int& width, int& height) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo requires the version to be filled in before the call.
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes)) {
            width = attributes.width;
            height = attributes.height;
            return true;
        }
    }
#endif
    (void)window, (void)width, (void)height;
    return false;
}

bool server_place_window(SDL_Window* window, const SDL_Rect& place) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        XMoveResizeWindow(info.info.x11.display, info.info.x11.window, place.x, place.y,
                          static_cast<unsigned>(place.w), static_cast<unsigned>(place.h));
        // Waits until the server has handled the request, so that a size query right afterwards
        // sees its effect.
        XSync(info.info.x11.display, False);
        return true;
    }
#endif
    (void)window, (void)place;
    return false;
}

}  // namespace hl::window
