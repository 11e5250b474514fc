// The scan view's picture without a display: Mesa's EGL on its surfaceless platform gives a
// desktop OpenGL context with the compatibility profile, drawn into a pbuffer by the view's
// own painter and read back. The surfaceless platform needs neither an X server nor a GPU:
// without a render node (and always with LIBGL_ALWAYS_SOFTWARE=1) it draws with llvmpipe,
// the same rasteriser as the widget under a virtual X server, so the pixels are the same.

#include "view/offscreen_render.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "view/scan_painter.h"

namespace {

std::string eglErrorText() {
  char text[32];
  std::snprintf(text, sizeof text, "EGL error 0x%04x", static_cast<unsigned>(eglGetError()));
  return text;
}

bool hasExtension(const char* extensions, const char* name) {
  if (extensions == nullptr) return false;
  const std::size_t length = std::strlen(name);
  for (const char* at = std::strstr(extensions, name); at != nullptr;
       at = std::strstr(at + length, name)) {
    const bool starts = at == extensions || at[-1] == ' ';
    const bool ends = at[length] == ' ' || at[length] == '\0';
    if (starts && ends) return true;
  }
  return false;
}

// EGL hands out one display per platform and process, and eglTerminate ends it for every
// user at once: the renderers of a process share it, and the last one to go terminates it.
// Never destroyed, so that a renderer that outlives the statics can still let go of it.
struct SharedDisplay {
  std::mutex lock;
  EGLDisplay display = EGL_NO_DISPLAY;
  int users = 0;
};

SharedDisplay& sharedDisplay() {
  static SharedDisplay* shared = new SharedDisplay;
  return *shared;
}

EGLDisplay acquireDisplay(std::string& error) {
  SharedDisplay& shared = sharedDisplay();
  std::lock_guard<std::mutex> hold(shared.lock);
  if (shared.users == 0) {
    if (!hasExtension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS),
                      "EGL_MESA_platform_surfaceless")) {
      error = "this system's EGL has no surfaceless platform (Mesa's libegl-mesa0 has one)";
      return EGL_NO_DISPLAY;
    }
    const EGLDisplay display =
        eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE) {
      error = "EGL could not start its surfaceless platform: " + eglErrorText();
      return EGL_NO_DISPLAY;
    }
    shared.display = display;
  }
  ++shared.users;
  return shared.display;
}

void releaseDisplay() {
  SharedDisplay& shared = sharedDisplay();
  std::lock_guard<std::mutex> hold(shared.lock);
  if (--shared.users > 0) return;
  eglTerminate(shared.display);
  eglReleaseThread();
  shared.display = EGL_NO_DISPLAY;
}

EGLint configAttribute(EGLDisplay display, EGLConfig config, EGLint attribute) {
  EGLint value = 0;
  eglGetConfigAttrib(display, config, attribute, &value);
  return value;
}

// 8 bits per colour channel exactly, as the widget's window has: EGL sorts deeper
// configurations first, and a 10-bit one would round every blended grid line differently.
bool findConfig(EGLDisplay display, EGLConfig& found) {
  const EGLint wanted[] = {EGL_SURFACE_TYPE,
                           EGL_PBUFFER_BIT,
                           EGL_RENDERABLE_TYPE,
                           EGL_OPENGL_BIT,
                           EGL_RED_SIZE,
                           8,
                           EGL_GREEN_SIZE,
                           8,
                           EGL_BLUE_SIZE,
                           8,
                           EGL_SAMPLES,
                           0,
                           EGL_COLOR_BUFFER_TYPE,
                           EGL_RGB_BUFFER,
                           EGL_NONE};
  EGLint count = 0;
  if (eglChooseConfig(display, wanted, nullptr, 0, &count) != EGL_TRUE || count <= 0) return false;
  std::vector<EGLConfig> configs(static_cast<std::size_t>(count));
  if (eglChooseConfig(display, wanted, configs.data(), count, &count) != EGL_TRUE) return false;
  configs.resize(static_cast<std::size_t>(count));
  for (EGLConfig config : configs) {
    if (configAttribute(display, config, EGL_RED_SIZE) == 8 &&
        configAttribute(display, config, EGL_GREEN_SIZE) == 8 &&
        configAttribute(display, config, EGL_BLUE_SIZE) == 8 &&
        configAttribute(display, config, EGL_SAMPLES) == 0) {
      found = config;
      return true;
    }
  }
  return false;
}

std::string sizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

struct OffscreenRenderer::pImpl {
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLConfig config_ = nullptr;
  EGLContext context_ = EGL_NO_CONTEXT;
  bool context_initialized_ = false;  // initializeScanGL has run in it
  EGLSurface surface_ = EGL_NO_SURFACE;
  int surface_width_ = 0;
  int surface_height_ = 0;
  EGLint max_width_ = 0;  // of a pbuffer
  EGLint max_height_ = 0;
  std::string error_ = "no error.";

  ~pImpl();
  QImage fail(std::string reason) {
    error_ = std::move(reason);
    return QImage();
  }
  bool open();
  bool fitSurface(int width, int height);
  bool makeCurrent();
  void releaseCurrent() {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
};

OffscreenRenderer::pImpl::~pImpl() {
  if (display_ == EGL_NO_DISPLAY) return;
  if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
  if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
  releaseDisplay();
}

// The display, an 8-bit configuration and a desktop OpenGL context, once.
bool OffscreenRenderer::pImpl::open() {
  if (context_ != EGL_NO_CONTEXT) return true;
  if (display_ == EGL_NO_DISPLAY) {
    display_ = acquireDisplay(error_);
    if (display_ == EGL_NO_DISPLAY) return false;
  }
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
    error_ = "EGL offers no desktop OpenGL: " + eglErrorText();
    return false;
  }
  if (!findConfig(display_, config_)) {
    error_ = "EGL has no offscreen configuration with 8 bits per colour";
    return false;
  }
  max_width_ = configAttribute(display_, config_, EGL_MAX_PBUFFER_WIDTH);
  max_height_ = configAttribute(display_, config_, EGL_MAX_PBUFFER_HEIGHT);
  // The painter is fixed-function OpenGL 1.x: the compatibility profile keeps it.
  const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  context_ = eglCreateContext(display_, config_, EGL_NO_CONTEXT, attributes);
  if (context_ == EGL_NO_CONTEXT) {
    error_ = "EGL could not make an OpenGL context: " + eglErrorText();
    return false;
  }
  return true;
}

bool OffscreenRenderer::pImpl::fitSurface(int width, int height) {
  if (surface_ != EGL_NO_SURFACE && surface_width_ == width && surface_height_ == height) {
    return true;
  }
  if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
  const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  surface_ = eglCreatePbufferSurface(display_, config_, attributes);
  if (surface_ == EGL_NO_SURFACE) {
    error_ = "EGL could not make a " + sizeText(width, height) + " picture: " + eglErrorText();
    return false;
  }
  surface_width_ = width;
  surface_height_ = height;
  return true;
}

bool OffscreenRenderer::pImpl::makeCurrent() {
  if (eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE) return true;
  const EGLint code = eglGetError();
  error_ = code == EGL_BAD_ACCESS
               ? "another OpenGL context is current on this thread; release it first"
               : "EGL could not make its context current: EGL error " + std::to_string(code);
  return false;
}

OffscreenRenderer::OffscreenRenderer() : pimpl_(std::make_unique<pImpl>()) {}
OffscreenRenderer::~OffscreenRenderer() = default;

QImage OffscreenRenderer::render(const ViewState& state, const std::deque<ScanFrame>& frames) {
  pImpl& p = *pimpl_;
  if (!std::isfinite(state.zoom_ratio) || state.zoom_ratio <= 0.0) {
    return p.fail("the zoom ratio must be a finite number of millimetres per pixel above 0");
  }
  if (!p.open()) return QImage();
  const int width = state.width;
  const int height = state.height;
  if (width < 1 || height < 1 || width > p.max_width_ || height > p.max_height_) {
    return p.fail("a picture of " + sizeText(width, height) +
                  " pixels is beyond what can be drawn offscreen (1x1 to " +
                  sizeText(p.max_width_, p.max_height_) + ")");
  }
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return p.fail("no memory for a picture of " + sizeText(width, height));
  if (!p.fitSurface(width, height) || !p.makeCurrent()) return QImage();
  if (!p.context_initialized_) {
    initializeScanGL(state);
    p.context_initialized_ = true;
  }
  resizeScanGL(width, height);
  paintScanGL(state, frames);
  // Rows of whole 32-bit pixels: any pack alignment fits, 4 is the default.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, image.bits());
  const GLenum read_error = glGetError();
  p.releaseCurrent();
  if (read_error != GL_NO_ERROR) {
    return p.fail("the picture could not be read back: OpenGL error " + std::to_string(read_error));
  }
  // The buffer's alpha is whatever blending left there; the picture is opaque, as the
  // widget's window is.
  for (int y = 0; y < height; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) line[x] |= 0xff000000u;
  }
  p.error_ = "no error.";
  // OpenGL's rows run bottom-up, an image's top-down.
  return std::move(image).mirrored(false, true);
}

const char* OffscreenRenderer::what() const { return pimpl_->error_.c_str(); }
