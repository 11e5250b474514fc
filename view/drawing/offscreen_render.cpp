// The scan view's picture without a display: Mesa's EGL on its surfaceless platform gives a
// desktop OpenGL context with the compatibility profile and no window at all; the view's own
// painter draws into a framebuffer object of it, which is read back. The surfaceless platform
// needs neither an X server nor a GPU: without a render node (and always with
// LIBGL_ALWAYS_SOFTWARE=1) it draws with llvmpipe, the rasteriser of the widget under a
// virtual X server.

#include <lumo/view/offscreen_render.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include <lumo/view/scan_painter.h>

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

// The surfaceless display of the process, started by the first renderer and kept until the
// process ends, when EGL lets go of it itself. EGL hands out one display per platform and
// process, and eglTerminate would end it for every renderer at once; it would also unload
// the driver, so that the next renderer paid its start again and a leak checker at exit
// found the driver's blocks with no library to name.
EGLDisplay surfacelessDisplay(std::string& error) {
  static std::mutex lock;
  static EGLDisplay started = EGL_NO_DISPLAY;
  std::lock_guard<std::mutex> hold(lock);
  if (started != EGL_NO_DISPLAY) return started;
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
  started = display;
  return started;
}

std::string sizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// The framebuffer-object entry points (OpenGL 3.0), looked up in the driver.
struct FramebufferFunctions {
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
  PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;

  template <typename Function>
  static bool load(Function& function, const char* name) {
    function = reinterpret_cast<Function>(eglGetProcAddress(name));
    return function != nullptr;
  }

  bool load() {
    return load(genFramebuffers, "glGenFramebuffers") &&
           load(deleteFramebuffers, "glDeleteFramebuffers") &&
           load(bindFramebuffer, "glBindFramebuffer") &&
           load(genRenderbuffers, "glGenRenderbuffers") &&
           load(deleteRenderbuffers, "glDeleteRenderbuffers") &&
           load(bindRenderbuffer, "glBindRenderbuffer") &&
           load(renderbufferStorage, "glRenderbufferStorage") &&
           load(framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
           load(checkFramebufferStatus, "glCheckFramebufferStatus");
  }
};

}  // namespace

struct OffscreenRenderer::pImpl {
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  bool ready_ = false;  // the context is set up for painting
  FramebufferFunctions gl_;
  GLuint framebuffer_ = 0;
  GLuint renderbuffer_ = 0;
  int buffer_width_ = 0;  // of the renderbuffer's storage
  int buffer_height_ = 0;
  int max_width_ = 0;  // the largest picture the driver draws
  int max_height_ = 0;
  std::string error_ = "no error.";

  ~pImpl();
  QImage fail(std::string reason) {
    error_ = std::move(reason);
    return QImage();
  }
  bool open();
  bool createContext();
  bool makeCurrent();
  void releaseCurrent() {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  bool setUpContext();
  bool fitBuffer(int width, int height);
};

OffscreenRenderer::pImpl::~pImpl() {
  // The context's framebuffer object goes with it; no need to make it current for that.
  if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
}

// The display and a desktop OpenGL context set up for painting, once; what fails is tried
// again by the next render.
bool OffscreenRenderer::pImpl::open() {
  if (ready_) return true;
  if (display_ == EGL_NO_DISPLAY) {
    display_ = surfacelessDisplay(error_);
    if (display_ == EGL_NO_DISPLAY) return false;
  }
  if (context_ == EGL_NO_CONTEXT && !createContext()) return false;
  if (!makeCurrent()) return false;
  ready_ = setUpContext();
  releaseCurrent();
  return ready_;
}

bool OffscreenRenderer::pImpl::createContext() {
  // A context without a window or pbuffer to draw to: it draws into its own framebuffer
  // object, which OpenGL rasterises as it does a widget's window here.
  const char* extensions = eglQueryString(display_, EGL_EXTENSIONS);
  if (!hasExtension(extensions, "EGL_KHR_surfaceless_context") ||
      !hasExtension(extensions, "EGL_KHR_no_config_context")) {
    error_ = "this system's EGL cannot make a context without a window";
    return false;
  }
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
    error_ = "EGL offers no desktop OpenGL: " + eglErrorText();
    return false;
  }
  // The painter is fixed-function OpenGL 1.x: the compatibility profile keeps it.
  const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  context_ = eglCreateContext(display_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context_ == EGL_NO_CONTEXT) {
    error_ = "EGL could not make an OpenGL context: " + eglErrorText();
    return false;
  }
  return true;
}

// With the context current: the framebuffer object, the size limits and the painter's
// once-per-context state.
bool OffscreenRenderer::pImpl::setUpContext() {
  if (!gl_.load()) {
    error_ = "the OpenGL driver has no framebuffer objects";
    return false;
  }
  GLint renderbuffer_size = 0;
  GLint viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer_size);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  max_width_ = std::min(renderbuffer_size, viewport[0]);
  max_height_ = std::min(renderbuffer_size, viewport[1]);
  gl_.genFramebuffers(1, &framebuffer_);
  gl_.genRenderbuffers(1, &renderbuffer_);
  gl_.bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl_.bindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
  // The painter's settings that the widget makes once in initializeGL; the clear colour is
  // set again by every paint.
  initializeScanGL(ViewState());
  return true;
}

// Storage for a picture of width x height: 8 bits per colour, as the widget's window has.
bool OffscreenRenderer::pImpl::fitBuffer(int width, int height) {
  if (buffer_width_ == width && buffer_height_ == height) return true;
  gl_.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
  if (glGetError() != GL_NO_ERROR ||
      gl_.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    buffer_width_ = buffer_height_ = 0;
    error_ = "OpenGL could not make a picture of " + sizeText(width, height) + " pixels";
    return false;
  }
  buffer_width_ = width;
  buffer_height_ = height;
  return true;
}

bool OffscreenRenderer::pImpl::makeCurrent() {
  if (eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE) return true;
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
  if (!p.makeCurrent()) return QImage();
  if (!p.fitBuffer(width, height)) {
    p.releaseCurrent();
    return QImage();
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
  p.error_ = "no error.";
  // Opaque, as the widget's window is.
  return shownPicture(std::move(image));
}

const char* OffscreenRenderer::what() const { return pimpl_->error_.c_str(); }
