#pragma once
// The application icon's PNG bytes as a pixbuf.
#include <string>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "core/result.hpp"

namespace corvane::platform {

// A new reference the caller releases with g_object_unref, always with an
// alpha channel; or the decoder's message.
Result<GdkPixbuf*> decode_png_icon(const std::string& png);

}  // namespace corvane::platform
