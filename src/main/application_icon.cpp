// The tray icon's PNG, built into the program.
#include <cstddef>
#include <string>

__asm__(".section .rodata\n"
        ".balign 16\n"
        "corvane_tray_png: .incbin \"" CORVANE_TRAY_PNG "\"\n"
        "corvane_tray_png_end:\n"
        ".previous\n");
extern "C" const unsigned char corvane_tray_png[];
extern "C" const unsigned char corvane_tray_png_end[];

namespace corvane {
std::string tray_icon_png() {
  return std::string(reinterpret_cast<const char*>(corvane_tray_png),
                     static_cast<std::size_t>(corvane_tray_png_end - corvane_tray_png));
}
}  // namespace corvane
