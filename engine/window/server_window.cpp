/*
 * Goes past SDL to Xlib: each function takes the X display and window handle from
 * SDL_GetWindowWMInfo and puts its question or request to the server with them. For a null window,
 * on another video subsystem or in a build without the X11 driver, they return false and leave
 * their output arguments alone.
 */
#include "engine/window/server_window.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xutil.h>
#endif

namespace hl::window {

bool server_window_size(SDL_Window* window, int& width, int& height) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL reads this version to learn which struct layout the caller has; the query fails when it
    // is not filled in.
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
        // Sends the buffered request and waits until the server has processed it, so that a size
        // query made next comes after it.
        XSync(info.info.x11.display, False);
        return true;
    }
#endif
    (void)window, (void)place;
    return false;
}

bool server_window_pixels(SDL_Window* window, int& width, int& height, std::vector<uint8_t>& rgb) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, info.info.x11.window, &a) || !a.visual) return false;
    XImage* image = XGetImage(display, info.info.x11.window, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image) return false;
    // Each channel's bits where the visual keeps them, scaled to 0..255.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        // A visual without this mask gives 0; the loop below would otherwise never find a set bit.
        if (!mask) return uint8_t{0};
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        // With mask 0xF800 the shift is 11 and top is 31, so channel bits of 16 become 16 * 255 /
        // 31 = 131, and 31 becomes 255.
        unsigned long top = mask >> shift;
        return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / top);
    };
    width = a.width;
    height = a.height;
    rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            uint8_t* out = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            out[0] = channel(p, a.visual->red_mask);
            out[1] = channel(p, a.visual->green_mask);
            out[2] = channel(p, a.visual->blue_mask);
        }
    // XGetImage allocated the image, so it is freed once the last pixel is read.
    XDestroyImage(image);
    return true;
#else
    (void)window, (void)width, (void)height, (void)rgb;
    return false;
#endif
}

}  // namespace hl::window
