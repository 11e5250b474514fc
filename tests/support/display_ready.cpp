/*
 * Tries to connect to the X server until one try succeeds or the time is up.
 */
#include "display_ready.h"

#include <xcb/xcb.h>

#include <chrono>
#include <thread>

bool waitForDisplay(int milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool connected = xcb_connection_has_error(connection) == 0;
    // A failed connection is an object too and has to be freed.
    xcb_disconnect(connection);
    if (connected) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
