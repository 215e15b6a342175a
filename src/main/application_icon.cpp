// The application icon's PNG, built into the program (window and tray).
#include <cstddef>
#include <string>

__asm__(".section .rodata\n"
        ".balign 16\n"
        "corvane_icon_png: .incbin \"" CORVANE_ICON_PNG "\"\n"
        "corvane_icon_png_end:\n"
        ".previous\n");
extern "C" const unsigned char corvane_icon_png[];
extern "C" const unsigned char corvane_icon_png_end[];

namespace corvane {
std::string application_icon_png() {
  return std::string(reinterpret_cast<const char*>(corvane_icon_png),
                     static_cast<std::size_t>(corvane_icon_png_end - corvane_icon_png));
}
}  // namespace corvane
