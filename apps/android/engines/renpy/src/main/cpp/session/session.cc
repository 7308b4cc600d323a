#include "session/session.h"

namespace ov_bridge {

// The members go in reverse order after this, pendingWindow's deleter releasing its reference.
// The runtime is not destroyed here: SDL_main destroys it before it lets the Session go.
Session::~Session() {
  if (window != nullptr) {
    ANativeWindow_release(window);
  }
}

}  // namespace ov_bridge
