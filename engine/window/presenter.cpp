#include "engine/window/presenter.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstring>

#if defined(__linux__)
#include <pthread.h>
#endif
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

#ifndef GL_PACK_INVERT_MESA
#define GL_PACK_INVERT_MESA 0x8758
#endif

namespace hl::window {

namespace {

// Whether the context current on this thread draws on the processor (Mesa's software rasterisers), so
// that its pictures are in memory already and can go to the X server from there.
bool draws_in_memory() {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!renderer) return false;
    bool software = std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe");
    bool inverts = false;  // rows read top first, as the X server takes them
    GLint extensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    for (GLint i = 0; i < extensions && !inverts; ++i) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        inverts = e && std::strcmp(e, "GL_MESA_pack_invert") == 0;
    }
    return software && inverts;
}

}  // namespace

#if defined(SDL_VIDEO_DRIVER_X11)
// The picture put straight into the window through shared memory, on a connection to the X server of
// the presenting thread's own. Only for a window whose pixels are blue, green, red and a spare byte in
// memory (32 bits, the usual true-colour visual on a little-endian server), which is what a frame read
// as GL_BGRA gives.
class ServerImage {
public:
    ~ServerImage() { close(); }

    // Connects to the window's server; false (nothing held) when it cannot be done.
    bool open(SDL_Window* window) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
        display_ = XOpenDisplay(XDisplayString(info.info.x11.display));
        if (!display_) return false;
        window_ = info.info.x11.window;
        XWindowAttributes a;
        if (!XShmQueryExtension(display_) || !XGetWindowAttributes(display_, window_, &a) || !a.visual ||
            a.visual->red_mask != 0xff0000 || a.visual->green_mask != 0xff00 || a.visual->blue_mask != 0xff ||
            ImageByteOrder(display_) != LSBFirst) {
            close();
            return false;
        }
        visual_ = a.visual;
        depth_ = a.depth;
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        return true;
    }

    void close() {
        drop_image();
        if (gc_) XFreeGC(display_, gc_);
        gc_ = nullptr;
        if (display_) XCloseDisplay(display_);
        display_ = nullptr;
    }

    // Memory for a width x height picture, top row first, `bytes_per_line` apart; null when the
    // server cannot share it.
    char* pixels(int width, int height) {
        if (image_ && image_->width == width && image_->height == height) return image_->data;
        drop_image();
        image_ = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &shm_,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (!image_) return nullptr;
        if (image_->bits_per_pixel != 32) {
            drop_image();
            return nullptr;
        }
        shm_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * image_->height,
                            IPC_CREAT | 0600);
        void* memory = shm_.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(shm_.shmid, nullptr, 0);
        if (memory == reinterpret_cast<void*>(-1)) {
            if (shm_.shmid >= 0) shmctl(shm_.shmid, IPC_RMID, nullptr);
            XDestroyImage(image_);
            image_ = nullptr;
            return nullptr;
        }
        shm_.shmaddr = image_->data = static_cast<char*>(memory);
        shm_.readOnly = False;
        // A server elsewhere cannot attach the memory: it answers with an error, caught here.
        attach_failed() = false;
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) {
            attach_failed() = true;
            return 0;
        });
        XShmAttach(display_, &shm_);
        XSync(display_, False);
        XSetErrorHandler(previous);
        shmctl(shm_.shmid, IPC_RMID, nullptr);  // gone once both sides let go
        attached_ = !attach_failed();
        if (!attached_) {
            drop_image();
            return nullptr;
        }
        return image_->data;
    }
    int bytes_per_line() const { return image_ ? image_->bytes_per_line : 0; }

    // Shows the picture and returns once the server has copied it.
    void put() {
        XShmPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(image_->width),
                     static_cast<unsigned>(image_->height), False);
        XSync(display_, False);
    }

private:
    static bool& attach_failed() {
        static bool failed = false;
        return failed;
    }
    void drop_image() {
        if (!image_) return;
        if (attached_) {
            XShmDetach(display_, &shm_);
            XSync(display_, False);
        }
        attached_ = false;
        shmdt(shm_.shmaddr);
        image_->data = nullptr;
        XDestroyImage(image_);
        image_ = nullptr;
    }

    Display* display_ = nullptr;
    ::Window window_ = 0;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    GC gc_ = nullptr;
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
    bool attached_ = false;
};
#else
class ServerImage {
public:
    bool open(SDL_Window*) { return false; }
    char* pixels(int, int) { return nullptr; }
    int bytes_per_line() const { return 0; }
    void put() {}
};
#endif

Presenter::~Presenter() {
    stop();
}

void Presenter::start(SDL_Window* window, SDL_GLContext shown, bool vsync) {
    stop();
    stopping_ = false;
    thread_ = std::thread([this, window, shown, vsync] { show_frames(window, shown, vsync); });
}

void Presenter::stop() {
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    for (Target& t : targets_) {
        if (t.framebuffer) glDeleteFramebuffers(1, &t.framebuffer);
        if (t.texture) glDeleteTextures(1, &t.texture);
        t = Target{};
    }
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    depth_ = 0;
    width_ = height_ = 0;
    current_ = -1;
}

void Presenter::wait_until_shown(std::unique_lock<std::mutex>& lock, int target) {
    changed_.wait(lock, [&] { return !targets_[target].on_screen; });
}

void Presenter::make_targets(int width, int height) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        wait_until_shown(lock, 0);
        wait_until_shown(lock, 1);
        ++generation_;
    }
    if (!depth_) glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    for (Target& t : targets_) {
        if (!t.texture) glGenTextures(1, &t.texture);
        glBindTexture(GL_TEXTURE_2D, t.texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // Blue, green, red, alpha in memory: the window's own layout, so that the copy into it is a
        // plain copy of memory rather than a conversion of every pixel.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        if (!t.framebuffer) glGenFramebuffers(1, &t.framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    }
    width_ = width;
    height_ = height;
    // The presenting thread reads the textures from its own context: they must be complete before it does.
    glFlush();
}

void Presenter::begin_frame(int width, int height) {
    width = std::max(width, 1), height = std::max(height, 1);
    if (current_ < 0 || width != width_ || height != height_) {
        make_targets(width, height);
        if (current_ < 0) current_ = 0;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, targets_[current_].framebuffer);
}

unsigned Presenter::framebuffer() const {
    return current_ < 0 ? 0 : targets_[current_].framebuffer;
}

void Presenter::end_frame() {
    if (current_ < 0) return;
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();  // the frame's last draws start being filled in now
    int next = current_ ^ 1;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        targets_[current_].on_screen = true;
        jobs_.push_back({current_, fence, width_, height_, generation_});
        changed_.notify_all();
        wait_until_shown(lock, next);
    }
    current_ = next;
    glBindFramebuffer(GL_FRAMEBUFFER, targets_[current_].framebuffer);
}

void Presenter::wait_shown() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return jobs_.empty() && !targets_[0].on_screen && !targets_[1].on_screen; });
}

void Presenter::show_frames(SDL_Window* window, SDL_GLContext shown, bool vsync) {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), "presenter");
#endif
    SDL_GL_MakeCurrent(window, shown);
    SDL_GL_SetSwapInterval(vsync ? 1 : 0);
    // A software rasteriser's picture is read into memory the X server shares and put into the window
    // from there: one plain copy, where drawing it into the window's back buffer would shade every pixel
    // again. Elsewhere (a graphics card), it is drawn into the back buffer and swapped.
    ServerImage server;
    const bool from_memory = draws_in_memory() && server.open(window);
    GLuint read[2] = {0, 0};  // this context's framebuffers over the game's two textures
    glGenFramebuffers(2, read);
    int attached = -1;  // the generation of the textures attached to them
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) break;  // stopping, with every frame handed over shown
        Job job = jobs_.front();
        jobs_.pop_front();
        const GLuint textures[2] = {targets_[0].texture, targets_[1].texture};
        lock.unlock();
        auto fence = static_cast<GLsync>(job.fence);
        while (glClientWaitSync(fence, 0, 1000000000) == GL_TIMEOUT_EXPIRED) {
        }
        glDeleteSync(fence);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, read[job.target]);
        if (attached != job.generation) {
            for (int i = 0; i < 2; ++i) {
                glBindFramebuffer(GL_READ_FRAMEBUFFER, read[i]);
                glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[i],
                                       0);
            }
            attached = job.generation;
            glBindFramebuffer(GL_READ_FRAMEBUFFER, read[job.target]);
        }
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        if (char* pixels = from_memory ? server.pixels(job.width, job.height) : nullptr) {
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glPixelStorei(GL_PACK_ROW_LENGTH, server.bytes_per_line() / 4);
            glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
            glReadPixels(0, 0, job.width, job.height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
            server.put();
        } else {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glBlitFramebuffer(0, 0, job.width, job.height, 0, 0, job.width, job.height, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
            SDL_GL_SwapWindow(window);
        }
        lock.lock();
        targets_[job.target].on_screen = false;
        changed_.notify_all();
    }
    lock.unlock();
    glDeleteFramebuffers(2, read);
    SDL_GL_MakeCurrent(window, nullptr);
}

}  // namespace hl::window
